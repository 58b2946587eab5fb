"""A long note opened again at a place far down is built around that place first: the sections
above it follow on their own, so the reader who scrolls back up finds them drawn."""

import subprocess
import time

from kestrow_e2e import move_pointer

SECTIONS = 100


def _long_note():
    lines = []
    for s in range(SECTIONS):
        lines.append(f"# Chapter {s:04}")
        lines += [f"* entry {s:04}-{k}" for k in range(5)]
    return "\n".join(lines) + "\n"


def _wheel(app, pane, button, rounds):
    move_pointer(*app.box(pane).centre)
    for _ in range(rounds):
        subprocess.run(["xdotool", "click", "--repeat", "60", "--delay", "5", str(button)],
                       check=True)
        time.sleep(0.3)


def _shown_parts(app, pane):
    """The numbers of the sections drawn inside the pane's box, top to bottom."""
    box = app.box(pane)
    shown = []
    for heading in app.find_all(root=pane, contains="Section: Chapter "):
        if heading.getRoleName() != "heading":
            continue
        place = app.box(heading)
        if place.height > 0 and place.y + place.height > box.y and place.y < box.y + box.height:
            shown.append((place.y, int(heading.name.rsplit(" ", 1)[1])))
    return [number for _, number in sorted(shown)]


def test_the_sections_above_a_deep_restored_place_are_built_without_an_edit(kestrow):
    app = kestrow.start(notes={"Long.kestrow": _long_note()})
    pane = app.wait_for(name="Rendered note", timeout=60)
    app.wait_for(root=pane, role="heading", name="Section: Chapter 0000", timeout=60)
    _wheel(app, pane, 5, 10)
    app.wait_until(lambda: max(_shown_parts(app, pane), default=0) >= SECTIONS - 5, timeout=20,
                   message="the pane at the note's end")
    # The place is saved on the way out; the relaunch restores it deep inside the note.
    app.stop()
    app.launch()
    pane = app.wait_for(name="Rendered note", timeout=60)
    app.wait_until(lambda: min(_shown_parts(app, pane), default=0) >= SECTIONS - 20, timeout=30,
                   message="the relaunched pane at the saved place")

    _wheel(app, pane, 4, 20)
    app.wait_until(lambda: 0 in _shown_parts(app, pane), timeout=20,
                   message="the note's first section drawn at the top after scrolling up")
