"""The rendered pane keeps the editor's caret line in view as the caret moves without an edit:
Ctrl+End takes it to the note's end and Ctrl+Home back to its top, the find bar's match and a
run of Down or Page Down keys bring the caret's row in, a blank line (which has no row) brings in
the rows around it, and a caret moved within its line leaves the pane where the reader scrolled
it."""

import re
import subprocess
import time

import pyatspi

from kestrow_e2e import move_pointer

LINES = 1500
ENTRY = re.compile(r"entry (\d{4})$")


def _note(blank_every=None):
    """Line i reads "entry i" (four digits), under a heading every 100 lines: a row's name
    tells its line. With `blank_every`, each line that many lines apart (other than a heading's)
    is blank."""
    def line(i):
        if i % 100 == 0:
            return f"# Chapter {i:04}"
        return "" if blank_every and i % blank_every == 0 else f"* entry {i:04}"
    return "\n".join(line(i) for i in range(LINES)) + "\n"


def _open(kestrow, note=None):
    app = kestrow.start(notes={"Long.kestrow": note or _note()})
    pane = app.wait_for(name="Rendered note", timeout=60)
    app.wait_for(root=pane, role="heading", name="Section: Chapter 0000", timeout=60)
    app.click_editor(end=False)
    return app, pane


def _lines_in_view(app, pane):
    """The lines whose rows lie wholly inside the pane."""
    held = app.box(pane)
    lines = []
    for row in app.find_all(root=pane, contains="entry "):
        found = ENTRY.search(row.name or "")
        if not found:
            continue
        shown = app.box(row)
        if held.y <= shown.y and shown.y + shown.height <= held.y + held.height:
            lines.append(int(found.group(1)))
    return sorted(lines)


def _wait_for_line_in_view(app, pane, line, what):
    app.wait_until(lambda: line in _lines_in_view(app, pane), timeout=30,
                   message=f"the row of line {line} inside the pane after {what}")


def _wheel_over(app, pane, button, clicks):
    """Turns the wheel over the pane's scroll bar, beside the rows."""
    box = app.box(pane)
    move_pointer(box.x + box.width - 3, box.y + box.height // 2)
    for _ in range(clicks):
        subprocess.run(["xdotool", "click", button], check=True)
        time.sleep(0.05)


def test_the_pane_follows_the_caret_to_the_end_the_top_and_a_found_line(kestrow):
    app, pane = _open(kestrow)
    app.key("ctrl+End")
    _wait_for_line_in_view(app, pane, LINES - 1, "Ctrl+End")

    app.key("ctrl+Home")
    _wait_for_line_in_view(app, pane, 1, "Ctrl+Home")

    app.key("ctrl+f")
    app.type_text("entry 0901")
    app.wait_for(contains="1 of 1", timeout=10)
    app.key("Return", "Escape")
    _wait_for_line_in_view(app, pane, 901, "the find bar's match")


def _reaches_into(app, pane, row):
    held, shown = app.box(pane), app.box(row)
    return shown.height > 0 and held.y < shown.y + shown.height and shown.y < held.y + held.height


def test_ctrl_end_onto_the_blank_last_line_of_the_tutorial_brings_its_last_row_in(kestrow):
    # The note a new user is given ends with a line feed: its last line is blank, below the
    # pictures, and has no row of its own.
    app = kestrow.start(vault=None)
    pane = app.wait_for(name="Rendered note", timeout=60)
    last = app.wait_for(root=pane, name="Image: moss-river-stone.jpg", timeout=60)
    app.click_editor(end=False)
    time.sleep(1.0)
    assert not _reaches_into(app, pane, last), "the last picture already in the pane"

    app.key("ctrl+End")
    app.wait_until(lambda: _reaches_into(app, pane, last), timeout=10,
                   message="the last picture's row in the pane after Ctrl+End")


def test_a_blank_line_far_from_the_pane_brings_the_rows_around_it_in(kestrow):
    app, pane = _open(kestrow, _note(blank_every=50))
    app.key("ctrl+f")
    app.type_text("entry 0949")
    app.wait_for(contains="1 of 1", timeout=10)
    # End leaves the match's selection for a caret at the line's end, so Down moves the caret.
    app.key("Return", "Escape", "End")
    _wait_for_line_in_view(app, pane, 949, "the find bar's match")
    _wheel_over(app, pane, "4", 80)
    app.wait_until(lambda: 949 not in _lines_in_view(app, pane), timeout=10,
                   message="the pane scrolled away from the match")
    time.sleep(1.0)

    app.key("Down")
    app.wait_until(lambda: {949, 951} <= set(_lines_in_view(app, pane)), timeout=30,
                   message="the rows of lines 949 and 951 in the pane, around the blank 950")


def test_keys_that_move_the_caret_down_bring_its_row_in(kestrow):
    app, pane = _open(kestrow)
    app.key("ctrl+Home")
    _wait_for_line_in_view(app, pane, 1, "Ctrl+Home")
    # A run of Down keys, faster than the pane can follow each: it ends on the last line.
    subprocess.run(["xdotool", "key", "--delay", "15", *(["Down"] * 150)], check=True)
    _wait_for_line_in_view(app, pane, 150, "150 Down keys")

    before = min(_lines_in_view(app, pane))
    for _ in range(6):
        app.key("Page_Down")
    # Each page is more than ten lines: the pane went on down with the caret.
    app.wait_until(lambda: min(_lines_in_view(app, pane) or [0]) > before + 60, timeout=30,
                   message="the pane further down after six Page Down keys")


def test_a_caret_moved_within_its_line_leaves_the_pane_where_it_was_scrolled(kestrow):
    app, pane = _open(kestrow)
    app.key("ctrl+Home")
    _wait_for_line_in_view(app, pane, 1, "Ctrl+Home")
    # The reader scrolls the pane away from the caret's line with the wheel.
    _wheel_over(app, pane, "5", 15)
    app.wait_until(lambda: 1 not in _lines_in_view(app, pane), timeout=10,
                   message="the pane scrolled away from the first lines")
    time.sleep(1.0)
    scrolled = _lines_in_view(app, pane)
    assert scrolled

    editor = app.editor()
    app.wait_until(lambda: editor.getState().contains(pyatspi.STATE_FOCUSED),
                   message="the keyboard focus still in the editor")
    app.key("Right", "Right", "End", "Left", "Home")
    time.sleep(1.5)
    assert _lines_in_view(app, pane) == scrolled, "the pane moved for a caret kept on its line"

    # The next line is another line: the pane comes back to the caret.
    app.key("Down")
    _wait_for_line_in_view(app, pane, 1, "Down")
