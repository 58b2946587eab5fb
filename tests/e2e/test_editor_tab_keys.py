"""Tab indents the line under the caret and Shift+Tab takes the indentation back, as often as they
are pressed: the keyboard focus stays in the note's text all along, and what is typed between and
after the keys reaches the note, on a task line as on a plain line."""

import pyatspi
import pytest

NOTE = "# Plan\n+ buy milk\n+ call the bank\nplain words\n"


def _wait_for_line(app, line_number, expected):
    def line():
        lines = app.read_note("Plan").split("\n")
        return lines[line_number] if line_number < len(lines) else None

    app.wait_until(lambda: line() == expected, timeout=15,
                   message=f"line {line_number + 1} of the note's file reads {expected!r}; "
                           f"the file reads {app.read_note('Plan')!r}")


@pytest.mark.parametrize("line_number,line", [(2, "+ call the bank"), (3, "plain words")],
                         ids=["task line", "plain line"])
def test_tab_twice_then_shift_tab_twice_keep_the_typing_in_the_note(kestrow, line_number, line):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Plan", timeout=30)
    app.click_editor()
    # From the empty line at the note's end up to the end of the line under test.
    app.key(*["Up"] * (4 - line_number), "End")

    app.key("Tab")
    app.key("Tab")
    app.type_text(" x")
    _wait_for_line(app, line_number, f"    {line} x")

    app.key("shift+Tab")
    app.key("shift+Tab")
    app.type_text("y")
    _wait_for_line(app, line_number, f"{line} xy")

    assert app.editor().getState().contains(pyatspi.STATE_FOCUSED), \
        "the keyboard focus stays in the editor"
