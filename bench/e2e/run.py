#!/usr/bin/env python3
"""Speed of the kestrow program as a user feels it, measured from outside the running program.

    run.py --kestrow build/bench/bin/kestrow --bare build/bench/bench/e2e/bare-window [--runs 3]

Run under a display and a session bus (scripts/bench e2e starts both). Notes come from
tests/data/corpus/generate.py (seed 7). Each vault the program opens (for the opens, the switch
and the typing) also holds the notes the generated notes link to, each a short note from the
same generator and seed, a day older than the measured notes, so that the program still shows
those first and the bare window the same text: the links resolve, as in a real vault, and the
program does the work that takes (link rows, the note-link pass, the link index). Every figure
is taken in rounds: each round starts the bare GTK 4 + WebKit window and the program on the
same notes one after the other, so the two share the machine's state of the moment, and the
ratios are taken within a round. The report gives medians and ranges (min-max) over the
rounds, and each ratio beside its goal.

How the program is timed: with KESTROW_SIGNPOSTS=1 it logs "signpost event EditorDocumentDrawn"
when the editor page has painted a loaded note (two animation frames after the text is in) and
"signpost event RenderedRowsDrawn" at the rendered pane's first frame with rows after a reload.
A note is "drawn" when both have arrived. The bare window prints "drawn" on the same test as
the editor page. Times count from the moment the process is started.

Typing (one launch a round on the 50,000-line note, in a new copy of the warm home once the
open's work has settled): main-thread CPU time a key for letters, Returns and pastes at the top
level and inside a block, to the rows in the rendered pane and after them until idle, and the
longest turns of the main loop; see keystrokes.py. Each typing round then types the same keys
at the same places in the bare window holding the program's own editor page and nothing behind
it (bare-window --edit): the toolkit floor, what a key costs the main thread before any of the
program's work, reported beside the program's figures (--no-floor leaves it out).
"""
import argparse
import collections
import math
import os
import pathlib
import queue
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import keystrokes

ROOT = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "tests" / "data" / "corpus" / "generate.py"
# A note link's target: the title or vault path before any "#heading" or "|label".
LINK_TARGET = re.compile(r"\[\[([^\]#|]*)")
# How much older than the measured notes the linked notes are made, in seconds: the program
# opens the note changed last, and Go's Previous and Next step through the list by that date.
LINKED_AGE_S = 24 * 3600
EDITOR_DRAWN = "signpost event EditorDocumentDrawn"
ROWS_DRAWN = "signpost event RenderedRowsDrawn"
ONE_PAGE_LINES = 40
# Where the window's Go menu and its items are, on the 1400x900 screen the window opens on.
# Go ▸ Previous Note and Go ▸ Next Note by their shortcuts: the menus' places move as they grow.
GO_PREVIOUS = "ctrl+bracketleft"
GO_NEXT = "ctrl+bracketright"

class Launch:
    """One started program whose output lines are read as they arrive, each with its time."""

    def __init__(self, command, env, stream, commands=False):
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            command, env=env, stdin=subprocess.PIPE if commands else subprocess.DEVNULL,
            stdout=subprocess.PIPE if stream == "stdout" else subprocess.DEVNULL,
            stderr=subprocess.PIPE if stream == "stderr" else subprocess.DEVNULL,
            start_new_session=True)
        self.lines = queue.Queue()
        # Lines that hold one of `stamped[0]` are also stamped with `stamped[1]()` (the main
        # thread's CPU ms) as they are read: (time, CPU) in `stamps`.
        self.stamped = None
        self.stamps = queue.Queue()
        source = self.process.stdout if stream == "stdout" else self.process.stderr
        threading.Thread(target=self._read, args=(source,), daemon=True).start()

    def _read(self, source):
        for raw in source:
            when, line = time.monotonic(), raw.decode("utf-8", "replace")
            stamped = self.stamped
            if stamped and any(needle in line for needle in stamped[0]):
                try:
                    self.stamps.put((when, stamped[1]()))
                except OSError:
                    pass
            self.lines.put((when, line))
        self.lines.put((time.monotonic(), None))

    def wait_for(self, needles, timeout, after=None):
        """Seconds from `after` (default: the start) until every needle has been seen once."""
        after = self.started if after is None else after
        pending = set(needles)
        seen = 0.0
        deadline = time.monotonic() + timeout
        while pending:
            try:
                when, line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                raise TimeoutError(f"not seen within {timeout} s: {sorted(pending)}")
            if line is None:
                raise RuntimeError(f"the program ended before {sorted(pending)}")
            for needle in list(pending):
                if needle in line and when >= after:
                    pending.discard(needle)
                    seen = max(seen, when)
        return seen - after

    def drain(self):
        while not self.lines.empty():
            self.lines.get_nowait()

    def take(self):
        """The lines that came since the last wait, drain or take, each with its time."""
        taken = []
        while not self.lines.empty():
            taken.append(self.lines.get_nowait())
        return [(when, line) for when, line in taken if line is not None]

    def send(self, line):
        """Writes `line` to the program's standard input (a launch made with `commands`)."""
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def stamp(self, needles, sample):
        """From now on stamps each line holding one of `needles` with `sample()` as it is
        read."""
        self.stamped = (tuple(needles), sample)

    def take_stamps(self):
        """The (time, sample) stamps since the last take_stamps, in order."""
        taken = []
        while not self.stamps.empty():
            taken.append(self.stamps.get_nowait())
        return taken

    def rss_mb(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return float("nan")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


def generate(lines, seed, out):
    subprocess.run([sys.executable, str(GENERATOR), "--lines", str(lines), "--seed", str(seed),
                    "--out", str(out)], check=True)


def linked_notes(notes):
    """The targets the notes at `notes` link to, sorted: titles, and vault paths (folders and
    title joined by "/"), which are file paths in the vault less the extension. A title the
    notes also write in other cases (lowered, in comments) is one note, under the spelling
    they use most, as a vault holds it: the other spellings stay links to no note."""
    counts = collections.Counter()
    for note in notes:
        for target in LINK_TARGET.findall(note.read_text(encoding="utf-8")):
            target = target.strip()
            # An empty target names a heading of the note itself.
            if target:
                counts[target] += 1
    spellings = {}
    for target, count in sorted(counts.items()):
        kept = spellings.get(target.casefold())
        if kept is None or count > counts[kept]:
            spellings[target.casefold()] = target
    return sorted(spellings.values())


def vault_line(linked):
    return (f"Each vault also holds the {len(linked)} notes the generated notes link to"
            f" ({ONE_PAGE_LINES} lines each, seed 7): {', '.join(linked)}")


def environment(home):
    env = {key: value for key, value in os.environ.items() if not key.startswith("XDG_")}
    if "XDG_RUNTIME_DIR" in os.environ:
        env["XDG_RUNTIME_DIR"] = os.environ["XDG_RUNTIME_DIR"]
    env.update(HOME=str(home), KESTROW_SIGNPOSTS="1", G_MESSAGES_DEBUG="com.norv.Kestrow")
    return env


class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.notes = {}
        for name, lines, seed in (("one-page", ONE_PAGE_LINES, 7), ("5k", 5000, 7),
                                  ("50k", 50000, 7), ("5k-b", 5000, 8), ("5k-c", 5000, 9)):
            self.notes[name] = work / f"{name}.kestrow"
            generate(lines, seed, self.notes[name])
        (work / "empty.kestrow").write_text("")
        self.notes["empty"] = work / "empty.kestrow"
        self.linked = linked_notes(self.notes.values())
        self.warm_home = work / "home-warm"
        self.warm_home.mkdir()
        self.counter = 0

    def vault(self, *names):
        """A new vault of the notes `names` (as Note 1, Note 2...) and the notes they link
        to, the latter a day older."""
        self.counter += 1
        folder = self.work / f"vault-{self.counter}"
        folder.mkdir()
        older = time.time() - LINKED_AGE_S
        for target in self.linked:
            linked = folder / f"{target}.kestrow"
            linked.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(self.notes["one-page"], linked)
            os.utime(linked, (older, older))
        for index, name in enumerate(names):
            shutil.copy(self.notes[name], folder / f"Note {index + 1}.kestrow")
        return folder

    def fresh_home(self):
        self.counter += 1
        home = self.work / f"home-{self.counter}"
        home.mkdir()
        return home

    def kestrow(self, vault, home):
        # GLib writes debug messages, the signposts among them, to standard output.
        return Launch([str(self.args.kestrow), "--vault-path", str(vault)], environment(home),
                      stream="stdout")

    def open_kestrow(self, note, home=None, settle=0.0):
        """Seconds to the note drawn in both panes, and the main process's RSS in MB."""
        launch = self.kestrow(self.vault(note), home or self.warm_home)
        try:
            needles = [EDITOR_DRAWN] if note == "empty" else [EDITOR_DRAWN, ROWS_DRAWN]
            seconds = launch.wait_for(needles, self.args.timeout)
            time.sleep(settle)
            return seconds, launch.rss_mb()
        finally:
            launch.stop()

    def open_bare(self, note):
        launch = Launch([str(self.args.bare), str(self.notes[note])], environment(self.warm_home),
                        stream="stdout")
        try:
            return launch.wait_for(["drawn"], self.args.timeout)
        finally:
            launch.stop()

    def switch(self):
        """Seconds from Previous Note (a 5,000-line note not opened before) and then from Next
        Note (back to the first one) until that note is drawn in both panes. The items are
        chosen by their shortcuts, as a user would."""
        launch = self.kestrow(self.vault("5k", "5k-b", "5k-c"), self.warm_home)
        try:
            launch.wait_for([EDITOR_DRAWN, ROWS_DRAWN], self.args.timeout)
            figures = []
            for item in (GO_PREVIOUS, GO_NEXT):
                # A key the busy window missed is pressed once more; a switch that still shows
                # nothing counts as missing, not as a time.
                seconds = math.nan
                for _ in range(2):
                    time.sleep(1.5)
                    launch.drain()
                    pressed = time.monotonic()
                    subprocess.run(["xdotool", "key", item], check=True)
                    try:
                        seconds = launch.wait_for([EDITOR_DRAWN, ROWS_DRAWN], 20, after=pressed)
                        break
                    except TimeoutError:
                        pass
                figures.append(seconds)
            return figures
        finally:
            launch.stop()

    def typing(self, keys):
        """One launch on the 50k note in a new copy of the warm home: keystrokes.type_round."""
        vault = self.vault("50k")
        self.counter += 1
        home = keystrokes.typing_home(self.warm_home, self.work / f"home-typing-{self.counter}")
        launch = self.kestrow(vault, home)
        try:
            launch.wait_for([EDITOR_DRAWN, ROWS_DRAWN], self.args.timeout)
            return keystrokes.type_round(launch, self.notes["50k"], vault / "Note 1.kestrow",
                                         keys)
        finally:
            launch.stop()


    def typing_floor(self, keys):
        """The same typing in the bare window's editor page on the 50k note, in a new copy of the
        warm home: keystrokes.type_floor_round."""
        self.counter += 1
        home = keystrokes.typing_home(self.warm_home, self.work / f"home-floor-{self.counter}")
        launch = Launch([str(self.args.bare), str(self.notes["50k"]), "--edit",
                         str(self.args.editor_page)], environment(home), stream="stdout",
                        commands=True)
        try:
            launch.wait_for(["drawn"], self.args.timeout)
            return keystrokes.type_floor_round(launch, self.notes["50k"], keys)
        finally:
            launch.stop()


def summary(values, unit, scale=1.0):
    values = [v * scale for v in values if not math.isnan(v)]
    if not values:
        return "   (none measured)"
    return (f"{statistics.median(values):8.1f} {unit}  "
            f"[{min(values):.1f} - {max(values):.1f}]")


def print_goals(rows):
    """Each (name, values, goal, unit) as its median and range beside its goal."""
    print("Goals:")
    for name, values, goal, unit in rows:
        values = [v for v in values if not math.isnan(v)]
        if not values:
            print(f"  {name:34s} (none measured)   goal <= {goal:g} {unit}")
            continue
        median = statistics.median(values)
        verdict = "met" if median <= goal else "NOT met"
        print(f"  {name:34s} {median:8.2f} {unit:2s} [{min(values):.2f} - {max(values):.2f}]"
              f"   goal <= {goal:g} {unit}: {verdict}")


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.splitlines()[0],
        epilog="Each vault holds, beside the measured notes, the notes their links name (short"
               " generated notes, a day older), so that the links resolve as in a real vault.")
    parser.add_argument("--kestrow", type=pathlib.Path, required=True)
    parser.add_argument("--bare", type=pathlib.Path, required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=180)
    parser.add_argument("--keep", action="store_true", help="keep the generated vaults")
    parser.add_argument("--typing-keys", type=int, default=4,
                        help="keys of each edit, place and spacing typed a round (0: no typing)")
    parser.add_argument("--typing-only", action="store_true",
                        help="only the typing figures: no opens, memory or switching")
    parser.add_argument("--editor-page", type=pathlib.Path,
                        help="the editor page the toolkit floor types in (default: the one"
                             " installed beside --kestrow, share/kestrow/EditorWeb/editor.html)")
    parser.add_argument("--no-floor", action="store_true",
                        help="leave out the toolkit floor (the same typing in the bare window)")
    args = parser.parse_args()
    if args.editor_page is None:
        args.editor_page = (args.kestrow.resolve().parents[1] / "share" / "kestrow" / "EditorWeb"
                            / "editor.html")
    if args.typing_keys > 0 and not args.no_floor and not args.editor_page.is_file():
        parser.error(f"no editor page at {args.editor_page} for the toolkit floor"
                     " (--editor-page, or --no-floor)")

    work = pathlib.Path(tempfile.mkdtemp(prefix="kestrow-e2e-"))
    try:
        bench = Bench(args, work)
        print(vault_line(bench.linked), file=sys.stderr, flush=True)
        # A first launch in the warm home leaves it as a returning user's.
        bench.open_kestrow("one-page")
        figures = {key: [] for key in (
            "bare one-page", "one-page", "one-page fresh HOME", "5k", "bare 50k", "50k",
            "switch 5k", "switch back 5k", "rss empty", "rss 50k")}
        typing = {"idle": [], "rounds": [], "watched": False, "checks": [], "failed": 0,
                  "floor": []}
        for run in range(args.runs):
            def add(name, value):
                figures[name].append(value)
                print(f"  {name}: {value:.3f}", file=sys.stderr, flush=True)

            if not args.typing_only:
                add("bare one-page", bench.open_bare("one-page"))
                add("one-page", bench.open_kestrow("one-page")[0])
                add("one-page fresh HOME",
                    bench.open_kestrow("one-page", home=bench.fresh_home())[0])
                add("bare 50k", bench.open_bare("50k"))
                seconds, rss = bench.open_kestrow("50k", settle=3)
                add("50k", seconds)
                add("rss 50k", rss)
                add("rss empty", bench.open_kestrow("empty", settle=3)[1])
                add("5k", bench.open_kestrow("5k")[0])
                cold, back = bench.switch()
                add("switch 5k", cold)
                add("switch back 5k", back)
            if args.typing_keys > 0:
                # A round the program or the display let down is told and left out, not fatal.
                try:
                    idle, measured, watched, check = bench.typing(args.typing_keys)
                except (RuntimeError, TimeoutError, subprocess.SubprocessError, OSError) as error:
                    typing["failed"] += 1
                    print(f"  typing round failed: {error}", file=sys.stderr, flush=True)
                else:
                    typing["idle"].append(idle)
                    typing["rounds"].append(measured)
                    typing["watched"] = typing["watched"] or watched
                    typing["checks"].append(check)
                    print(f"  typing: idle {idle:.1f} ms/s, {check}", file=sys.stderr,
                          flush=True)
                if not args.no_floor:
                    try:
                        _, floor = bench.typing_floor(args.typing_keys)
                    except (RuntimeError, TimeoutError, subprocess.SubprocessError,
                            OSError) as error:
                        print(f"  floor typing round failed: {error}", file=sys.stderr,
                              flush=True)
                    else:
                        typing["floor"].append(floor)
            print(f"round {run + 1}/{args.runs} done", file=sys.stderr, flush=True)

        print(vault_line(bench.linked))
        if args.typing_only:
            if typing["rounds"]:
                keystrokes.report(typing, args.typing_keys)
                print_goals(keystrokes.goal_rows(typing, args.typing_keys))
            elif typing["failed"]:
                print(f"Typing: all {typing['failed']} rounds failed")
            return
        print(f"End-to-end, {args.runs} interleaved rounds (median [min - max]):")
        for key in ("bare one-page", "one-page", "one-page fresh HOME", "5k", "bare 50k", "50k",
                    "switch 5k", "switch back 5k"):
            label = key if key.startswith("switch") else f"open {key}"
            print(f"  {label:27s} {summary(figures[key], 'ms', 1000)}")
        for key in ("rss empty", "rss 50k"):
            print(f"  main process {key:14s} {summary(figures[key], 'MB')}")

        def ratio(top, bottom):
            return [a / b for a, b in zip(figures[top], figures[bottom])]

        rows = [
            ("one-page / bare one-page", ratio("one-page", "bare one-page"), 1.3, "x"),
            ("fresh HOME / bare one-page", ratio("one-page fresh HOME", "bare one-page"), 1.5, "x"),
            ("50k / Kestrow one-page", ratio("50k", "one-page"), 2.0, "x"),
            ("50k / bare 50k", ratio("50k", "bare 50k"), 1.0, "x"),
            ("memory 50k - empty", [a - b for a, b in zip(figures["rss 50k"], figures["rss empty"])],
             60.0, "MB"),
            ("switch to a new 5k note", [s * 1000 for s in figures["switch 5k"]], 150.0, "ms"),
            ("switch back to a 5k note", [s * 1000 for s in figures["switch back 5k"]], 150.0,
             "ms"),
        ]
        if typing["rounds"]:
            rows += keystrokes.goal_rows(typing, args.typing_keys)
        print_goals(rows)
        if typing["rounds"]:
            keystrokes.report(typing, args.typing_keys)
        elif typing["failed"]:
            print(f"Typing: all {typing['failed']} rounds failed")
    finally:
        if args.keep:
            print(f"vaults kept in {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
