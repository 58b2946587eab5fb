#!/usr/bin/env python3
"""Write a vault of generated notes in nested folders where one note in a hundred links the note
"Projects/Plan", for the rename benchmark."""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tests", "data", "corpus"))
import generate  # noqa: E402

WORDS = ["Notes", "Meeting", "Ideas", "Journal", "Recipe", "Trip", "Budget", "Review", "Draft",
         "Research", "Reading", "Café", "Überblick", "Garden", "Project", "Log", "Todo"]
FOLDERS = ["Work", "Home", "Archive", "Projects", "2024", "2025", "Clients", "Team", "Ideas",
           "Résumés", "Travel", "Reading"]
LINKS = ["+ Read [[Projects/Plan#Goals|the plan]] first", "see [[Plan]] and [[Projects/Plan]]",
         "* [[ Projects/Plan ]] before Friday"]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--notes", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    r = random.Random(a.seed)
    os.makedirs(os.path.join(a.out, ".kestrow"), exist_ok=True)
    os.makedirs(os.path.join(a.out, "kestrow-media"), exist_ok=True)
    os.makedirs(os.path.join(a.out, "Projects"), exist_ok=True)
    with open(os.path.join(a.out, "Projects", "Plan.kestrow"), "wb") as f:
        f.write(b"# Plan\n## Goals\n+ Ship it\n")
    for i in range(a.notes - 1):
        depth = r.choices([0, 1, 2, 3], [2, 4, 3, 1])[0]
        folder = os.path.join(a.out, *[r.choice(FOLDERS) for _ in range(depth)])
        os.makedirs(folder, exist_ok=True)
        title = "%s %s %d" % (r.choice(WORDS), r.choice(WORDS).lower(), i)
        lines = generate.Note(r.randint(5, 80), random.Random(a.seed * 100003 + i)).build()
        if i % 100 == 0:
            lines.insert(r.randint(0, len(lines)), LINKS[(i // 100) % len(LINKS)])
        with open(os.path.join(folder, title + ".kestrow"), "wb") as f:
            f.write(("\n".join(lines) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
