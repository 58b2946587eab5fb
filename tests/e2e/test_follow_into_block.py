"""The rendered pane follows the caret into a long block far below its view: the caret's own
line comes into the pane, not only the block's first lines, when words are put into a line of
a code block and when a line of a code or quote block is joined to the one above it; and it
stays in the pane when words are pasted at such a join in a quote block."""

import subprocess
import time

import pyatspi
import pytest

from kestrow_e2e import copy_text, move_pointer

# A full block is solid ink: a run of them is a mark no other line of the pane draws.
MARK = "\u2588" * 6

# The lines that open and close the block; plain lines have none.
FENCES = {"plain lines": None, "quote block": '""', "code block": "``"}


def _note(kind, marked=None):
    """A heading, 300 items, then 60 lines (a block's unless plain) and 20 items. The line
    `marked` of the 60 starts with the mark."""
    lines = ["# Long"] + [f"* item {i}" for i in range(300)]
    body = [f"value {i} said {i}, and then a few more words" for i in range(60)]
    if marked is not None:
        body[marked] = MARK + body[marked]
    fence = FENCES[kind]
    lines += body if fence is None else [fence, *body, fence]
    lines += [f"* tail {i}" for i in range(20)]
    return "\n".join(lines) + "\n"


def _marked_rows(image, width):
    """The rows of `image` crossed by a run of ink at least `width` pixels long: dark, or a
    code token's colour, never the pane's or a block's light background."""
    rows = []
    for y in range(image.height):
        run = 0
        for x in range(image.width):
            r, g, b = image.getpixel((x, y))[:3]
            run = run + 1 if r + g + b < 400 else 0
            if run >= width:
                rows.append(y)
                break
    return rows


def _top_in_view(app, pane):
    """Whether the pane shows the note's top: its one section's heading lies inside it."""
    heading = app.find(root=pane, role="heading", name="Section: Long")
    if heading is None:
        return False
    shown, held = app.box(heading), app.box(pane)
    return held.y <= shown.y and shown.y + shown.height <= held.y + held.height


def _caret_to(app, pane, words):
    """Puts the editor's caret at the start of the one line holding `words`, through the find
    bar. The pane follows the caret there; the wheel then takes it back to the note's top, so
    that the edit made next brings the line in from far below the view."""
    app.click_editor(end=False)
    app.key("ctrl+Home", "ctrl+f")
    app.type_text(words)
    app.wait_for(contains="1 of 1", timeout=10)
    app.key("Return", "Escape")
    editor = app.editor()
    app.wait_until(lambda: editor.getState().contains(pyatspi.STATE_FOCUSED),
                   message="the keyboard focus back in the editor")
    # The match is selected: Left puts the caret at its start.
    app.key("Left")
    app.wait_until(lambda: not _top_in_view(app, pane), timeout=15,
                   message="the pane following the caret down")
    # Over the pane's scroll bar, beside the rows: a code block's card takes the wheel itself.
    box = app.box(pane)
    move_pointer(box.x + box.width - 3, box.y + box.height // 2)
    for _ in range(40):
        if _top_in_view(app, pane):
            break
        subprocess.run(["xdotool", "click", "--repeat", "20", "--delay", "10", "4"], check=True)
        time.sleep(0.2)
    app.wait_until(lambda: _top_in_view(app, pane), timeout=5,
                   message="the pane back at the note's top")
    app.wait_until(lambda: editor.getState().contains(pyatspi.STATE_FOCUSED),
                   message="the keyboard focus still in the editor")


def _wait_for_the_mark_in_view(app, pane, held=0.0):
    """Waits for the whole mark inside the pane, then, for `held` seconds, checks that it stays
    there while the pane takes in the heights its cells measure late."""
    move_pointer(5, 5)
    box = app.box(pane)

    def in_view():
        rows = _marked_rows(app.screenshot(box=box, name="pane"), 30)
        # The whole mark, not a part the pane's edge cuts.
        return len(rows) >= 8 and rows[0] > 0 and rows[-1] < box.height - 1
    app.wait_until(in_view, timeout=15, message="the caret's line inside the pane")
    deadline = time.monotonic() + held
    while time.monotonic() < deadline:
        assert in_view(), "the caret's line left the pane after it came in"
        time.sleep(0.2)


def _open(kestrow, text):
    app = kestrow.start(notes={"Long.kestrow": text})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Long")
    return app, pane


def test_words_put_into_a_line_deep_inside_a_code_block_below_the_view_bring_it_into_the_pane(
        kestrow):
    app, pane = _open(kestrow, _note("code block"))
    _caret_to(app, pane, "value 46 said")
    # Typed, the mark's glyphs can lose a key on their way through the X keymap: it is pasted.
    copy_text(MARK)
    app.key("ctrl+v")
    app.wait_until(lambda: f"{MARK}value 46 said" in app.read_note("Long"), timeout=30,
                   message="the mark saved")
    _wait_for_the_mark_in_view(app, pane)


@pytest.mark.parametrize("kind", list(FENCES))
def test_a_line_joined_deep_inside_a_long_block_below_the_view_comes_into_the_pane(kestrow, kind):
    app, pane = _open(kestrow, _note(kind, marked=46))
    _caret_to(app, pane, "value 47 said")
    # Joins the line to the marked one above it.
    app.key("BackSpace")
    app.wait_until(lambda: f"{MARK}value 46 said 46, and then a few more wordsvalue 47 said"
                   in app.read_note("Long"), timeout=30, message="the joined line saved")
    _wait_for_the_mark_in_view(app, pane)


def test_words_pasted_at_a_join_deep_inside_a_long_quote_block_stay_in_the_pane(kestrow):
    app, pane = _open(kestrow, _note("quote block"))
    _caret_to(app, pane, "value 47 said")
    # Joins the line to the one above and pastes the mark where they meet, in one go: the paste
    # rewrites the joined line while the block's card is on screen, and the card must keep the
    # height it measures, or the document shrinks under the view and the line ends above it.
    copy_text(MARK)
    app.key("BackSpace", "ctrl+v")
    app.wait_until(lambda: f"a few more words{MARK}value 47 said" in app.read_note("Long"),
                   timeout=30, message="the joined line saved")
    _wait_for_the_mark_in_view(app, pane, held=3.0)
