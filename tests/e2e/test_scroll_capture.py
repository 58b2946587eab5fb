"""Where the user scrolls the rendered pane to is saved as they scroll: a relaunch after the
program was killed opens the pane there, and so does the pane hidden and shown again."""

import json
import os
import signal
import subprocess
import time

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


def _top_section(app, pane):
    """The number of the section at the pane's top edge: the first one whose box reaches below
    that edge."""
    top = app.box(pane).y
    shown = []
    for heading in app.find_all(root=pane, contains="Section: Section "):
        box = app.box(heading)
        if box.height > 0 and box.y + box.height > top:
            shown.append((box.y, int(heading.name.rsplit(" ", 1)[1])))
    assert shown, "no section in the pane"
    return min(shown)[1]


def _saved_line(app):
    """The source line the session file holds for the note's rendered pane, or None."""
    for path in app.home.rglob("note-session-state.json"):
        data = json.loads(path.read_text(encoding="utf-8"))
        for entry in data.get("renderedScrollPositions", []):
            if entry["vaultPath"] == "Long":
                return entry["lineNumber"]
    return None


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
    _wheel_down(app, pane, 40)
    scrolled_to = _settled_top_section(app, pane)
    assert scrolled_to > 0, "the wheel scrolled the pane"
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
