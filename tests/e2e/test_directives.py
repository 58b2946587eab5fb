"""Directives typed into a note and Squash Note, with the default prefixes: a removal line
("_ + post letters") takes its task out of the rendered pane, and a removal of the completion kind
("_ - post letters") takes a completion back, so its task is open again; a write-to line
(". + call Anna @ Today") writes its task into the Today section, and a completion line below it
("- call Anna") completes the written task. Note ▸ Squash Note, or Squash Note chosen in the
command palette, writes the directives' work into the note: the removed task and its removal
line are gone, the blank lines that met at them shrink to one, and a replacing find line
(", milk | oat milk") is written into the task and the completion above it and is gone."""

import pytest

from kestrow_e2e import Box, wait_until


def _opened(app, heading):
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name=f"Section: {heading}")
    return pane


def _task_state(app, pane, text):
    """A task row's accessible description: "Completed" or "Pending"; None while no row shows."""
    row = app.find(root=pane, role="panel", name=f"Task: {text}")
    return None if row is None else row.description


def _section(app, pane, heading):
    """The panel of a section: its heading and, beside it, its rows."""
    return app.wait_for(root=pane, role="heading", name=f"Section: {heading}").parent


def _type_directive(app, name, text):
    """Types a directive line and closes the completion list it may have opened, so that a
    Return typed next starts a new line."""
    app.type_text(text)
    app.wait_until(lambda: text in app.read_note(name), timeout=10,
                   message=f"{text!r} in the note's file")
    app.key("Escape")


def _wait_for_note(app, name, expected):
    app.wait_until(lambda: app.read_note(name) == expected, timeout=15,
                   message=f"the note's file reads {expected!r}; it reads "
                           f"{app.read_note(name)!r}")


def test_a_typed_removal_takes_its_task_out_and_a_removal_of_a_completion_reopens_its_task(
        kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy milk\n+ post letters\n"
                                                  "- post letters\n"})
    pane = _opened(app, "Errands")
    app.wait_until(lambda: _task_state(app, pane, "post letters") == "Completed", timeout=10,
                   message="the completed task shown as completed")
    assert _task_state(app, pane, "buy milk") == "Pending"

    app.click_editor()
    _type_directive(app, "Errands", "_ + buy milk")
    app.wait_until(lambda: _task_state(app, pane, "buy milk") is None and
                   _task_state(app, pane, "post letters") == "Completed", timeout=10,
                   message="the removed task gone from the pane, the completed one still there")

    _type_directive(app, "Errands", "\n_ - post letters")
    app.wait_until(lambda: _task_state(app, pane, "post letters") == "Pending", timeout=10,
                   message="the task open again once its completion is taken back")
    assert _task_state(app, pane, "buy milk") is None
    _wait_for_note(app, "Errands", "# Errands\n+ buy milk\n+ post letters\n- post letters\n"
                                   "_ + buy milk\n_ - post letters")


def test_a_write_to_line_writes_its_task_into_the_named_section_and_a_completion_completes_it(
        kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Today\n* plan the day\n# Inbox\n"
                                               "* read the mail\n"})
    pane = _opened(app, "Inbox")

    app.click_editor()
    _type_directive(app, "Plan", ". + call Anna @ Today")
    today = _section(app, pane, "Today")
    app.wait_until(lambda: _task_state(app, today, "call Anna") == "Pending", timeout=10,
                   message="the written task in the Today section")
    inbox = _section(app, pane, "Inbox")
    assert _task_state(app, inbox, "call Anna") is None

    _type_directive(app, "Plan", "\n- call Anna")
    app.wait_until(lambda: _task_state(app, today, "call Anna") == "Completed", timeout=10,
                   message="the written task completed by the line below it")
    _wait_for_note(app, "Plan", "# Today\n* plan the day\n# Inbox\n* read the mail\n"
                                ". + call Anna @ Today\n- call Anna")


SQUASHED_NOTE = ("# Errands\n+ post letters\n+ buy milk\n- buy milk\n_ + post letters\n\n\n\n"
                 ", milk | oat milk\n* bread\n")
SQUASHED = "# Errands\n+ buy oat milk\n- buy oat milk\n\n* bread\n"


def _squash_from_the_menu(app):
    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name="Note"))
    item = app.wait_for(root=bar, role="menu item", name="Squash Note", timeout=5)
    app.click_popup_item(item, root=bar)


def _squash_from_the_palette(app):
    app.key("ctrl+p")
    app.wait_for(name="Search commands", timeout=10)
    app.type_text("Squash")
    app.wait_for(name="Squash Note", role="list item", timeout=10)
    app.key("Return")
    app.wait_until(lambda: app.find(name="Search commands") is None, timeout=10,
                   message="the palette closed")


@pytest.mark.parametrize("squash", [_squash_from_the_menu, _squash_from_the_palette],
                         ids=["menu", "palette"])
def test_squash_note_writes_the_directives_work_into_the_note(kestrow, squash):
    app = kestrow.start(notes={"Errands.kestrow": SQUASHED_NOTE})
    pane = _opened(app, "Errands")
    # Before: the removed task is not shown, the completed one is.
    app.wait_for(root=pane, name="bread")

    def task_states():
        return [task.description for task in app.find_all(root=pane, role="panel",
                                                           contains="Task: ")]

    app.wait_until(lambda: task_states() == ["Completed"], timeout=10,
                   message="one task row, completed")
    # The find line rewrites the words the row shows, and the row is named by them.
    assert _task_state(app, pane, "buy oat milk") == "Completed"
    assert _task_state(app, pane, "buy milk") is None

    squash(app)
    _wait_for_note(app, "Errands", SQUASHED)
    app.wait_until(lambda: _task_state(app, pane, "buy oat milk") == "Completed", timeout=10,
                   message="the baked task shown completed")
    assert _task_state(app, pane, "buy milk") is None
    assert _task_state(app, pane, "post letters") is None
    app.wait_for(root=pane, name="bread")


def test_squash_note_is_one_step_that_undo_takes_back(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": SQUASHED_NOTE})
    pane = _opened(app, "Errands")
    app.wait_for(root=pane, name="bread")

    _squash_from_the_menu(app)
    _wait_for_note(app, "Errands", SQUASHED)

    app.click_editor()
    app.key("ctrl+z")
    _wait_for_note(app, "Errands", SQUASHED_NOTE)



def _coloured(image, channel):
    """Pixels clearly of one hue, `channel` 0 red or 1 green (an orange is not red)."""
    other = [c for c in range(3) if c != channel]
    return sum(1 for pixel in image.getdata()
               if pixel[channel] - max(pixel[other[0]], pixel[other[1]]) > 130)


def test_a_completion_line_shows_whether_it_matched(kestrow):
    # A completion that finds its task is marked in the success colour; a completion typed
    # after it that finds nothing takes the failure colour as soon as it is typed.
    app = kestrow.start(notes={"Marks.kestrow": "# Today\n+ buy milk\n- milk\n"})
    editor = app.editor()
    _opened(app, "Today")
    box = app.box(editor)
    # The left edge of the text, where a directive line's outcome is drawn; clear of the words.
    strip = Box(box.x, box.y, 5, box.height // 2)

    def colours():
        image = app.screenshot(box=strip, name="bars")
        return _coloured(image, 0), _coloured(image, 1)

    app.wait_until(lambda: colours()[1] > 5, timeout=15, message="a green bar beside '- milk'")
    assert colours()[0] == 0
    app.click_editor()
    _type_directive(app, "Marks", "- zebra crossing")
    app.wait_until(lambda: colours()[0] > 5, timeout=15,
                   message="a red bar beside '- zebra crossing', which completes nothing")
    assert colours()[1] > 5
