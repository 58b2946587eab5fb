"""Where the user scrolls the rendered pane to is saved as they scroll: a relaunch after the
program was killed or quit opens the pane there, to the pixel, whatever line the editor's caret
was left on, and so does the pane hidden and shown again."""

import json
import os
import signal
import subprocess
import time

import pytest

from kestrow_e2e import move_pointer

SECTIONS = 60


def _long_note():
    lines = []
    for s in range(SECTIONS):
        lines.append(f"# Section {s}")
        lines += [f"line {s}-{i} of the long note" for i in range(8)]
    return "\n".join(lines) + "\n"


def _wheel_down(app, pane, steps):
    move_pointer(*app.box(pane).centre)
    for _ in range(steps):
        subprocess.run(["xdotool", "click", "5"], check=True)
        time.sleep(0.03)


def _boxes(app, pane, contains):
    """The rows whose names contain `contains`, with their boxes; a row the pane took away
    between the search and the look at its box (while a restore lands) is left out."""
    rows = []
    for row in app.find_all(root=pane, contains=contains):
        try:
            rows.append((row.name, app.box(row)))
        except NotImplementedError:
            continue
    return rows


def _top_section(app, pane):
    """The number of the section at the pane's top edge: the first one whose box reaches below
    that edge."""
    top = app.box(pane).y
    shown = [(box.y, int(name.rsplit(" ", 1)[1]))
             for name, box in _boxes(app, pane, "Section: Section ")
             if box.height > 0 and box.y + box.height > top]
    assert shown, "no section in the pane"
    return min(shown)[1]


def _top_row(app, pane, contains):
    """The first row (its name contains `contains`) that starts inside the pane, with how far
    below the pane's top edge it starts."""
    top = app.box(pane).y
    shown = [(box.y - top, name) for name, box in _boxes(app, pane, contains)
             if box.height > 0 and box.y >= top]
    assert shown, "no row in the pane"
    return min(shown)[::-1]


def _assert_lands_at(app, pane, contains, left_at):
    name, offset = left_at
    boxes = [box for shown, box in _boxes(app, pane, contains) if shown == name]
    assert boxes, f"no row {name!r} in the pane after the relaunch"
    now = boxes[0].y - app.box(pane).y
    assert abs(now - offset) <= 4, f"{name!r} {now} px below the pane's top, left at {offset}"


def _saved_line(app, note="Long"):
    """The source line the session file holds for the note's rendered pane, or None."""
    for path in app.home.rglob("note-session-state.json"):
        data = json.loads(path.read_text(encoding="utf-8"))
        for entry in data.get("renderedScrollPositions", []):
            if entry["vaultPath"] == note:
                return entry["lineNumber"]
    return None


def _caret_down(app, lines):
    """Leaves the editor's caret `lines` lines down, where the session saves it."""
    app.click_editor(end=False)
    app.key("ctrl+Home", *(["Down"] * lines))
    time.sleep(0.5)


def _open_pane(app):
    pane = app.wait_for(name="Rendered note", timeout=60)
    app.wait_for(contains="Section: Section ", root=pane, timeout=60)
    return pane


def _settled_top_section(app, pane, timeout=20):
    """The top section once two looks a second apart agree: a restore lands over a few turns."""
    deadline = time.monotonic() + timeout
    last = _top_section(app, pane)
    while time.monotonic() < deadline:
        time.sleep(1)
        current = _top_section(app, pane)
        if current == last:
            return current
        last = current
    return last


def test_the_pane_opens_where_it_was_scrolled_to_after_a_kill_and_after_a_reshow(kestrow):
    app = kestrow.start(notes={"Long.kestrow": _long_note()})
    pane = _open_pane(app)
    time.sleep(2)
    # The editor opens the note again with its caret where it was left: placing it there is no
    # caret move of the user's for the pane to follow.
    _caret_down(app, 3)
    _wheel_down(app, pane, 40)
    scrolled_to = _settled_top_section(app, pane)
    assert scrolled_to > 0, "the wheel scrolled the pane"
    left_at = _top_row(app, pane, " of the long note")
    # Past the capture's quiet period and the session file's write delay.
    app.wait_until(lambda: (_saved_line(app) or 0) > 0, timeout=15,
                   message="the scrolled position in the session file")

    # Killed as a crash or a forced logout would: nothing is saved on the way out.
    os.kill(app.pid, signal.SIGKILL)
    app.wait_exit()
    app.stop()
    app.launch()
    pane = _open_pane(app)
    restored = _settled_top_section(app, pane)
    assert restored == scrolled_to, f"relaunch at section {restored}, left at {scrolled_to}"
    _assert_lands_at(app, pane, " of the long note", left_at)

    # Further down within the run, then the pane hidden and shown again.
    _wheel_down(app, pane, 60)
    scrolled_further = _settled_top_section(app, pane)
    assert scrolled_further > scrolled_to
    time.sleep(1)
    app.key("ctrl+r")
    app.wait_until(lambda: not app.find_all(name="Rendered note"), timeout=10,
                   message="the rendered pane hidden")
    app.key("ctrl+r")
    pane = _open_pane(app)
    reshown = _settled_top_section(app, pane)
    assert reshown == scrolled_further, f"shown again at {reshown}, left at {scrolled_further}"


@pytest.mark.parametrize("ending", ["kill", "quit"])
def test_the_tutorial_opens_where_its_pane_was_left_after_a_kill_or_a_quit(kestrow, ending):
    # The note a new user is given, its pane scrolled to its end: the pictures' heading near its
    # top, the first section's last bullet the anchor above it.
    app = kestrow.start(vault=None)
    pane = app.wait_for(name="Rendered note", timeout=60)
    app.wait_for(root=pane, name="Image: moss-river-stone.jpg", timeout=60)
    time.sleep(2)
    _caret_down(app, 5)
    _wheel_down(app, pane, 10)
    time.sleep(1.5)
    left_at = _top_row(app, pane, "Section: ")
    assert left_at[0] == "Section: Pictures live in the media folder", left_at
    app.wait_until(lambda: (_saved_line(app, "Welcome to Kestrow") or 0) > 0, timeout=15,
                   message="the scrolled position in the session file")

    if ending == "kill":
        os.kill(app.pid, signal.SIGKILL)
        app.wait_exit()
    app.stop()
    app.launch()
    pane = app.wait_for(name="Rendered note", timeout=60)
    app.wait_for(root=pane, name="Image: moss-river-stone.jpg", timeout=60)
    time.sleep(2)
    _assert_lands_at(app, pane, "Section: ", left_at)
