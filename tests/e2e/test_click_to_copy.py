"""Click-to-copy in the rendered pane: a Ctrl-click on a task copies its line to the clipboard and
leaves the task unticked in the note's file; a plain click on it ticks it. The task is its
checkbox and its words: a click on the blank rest of its row, far right of a short text, neither
ticks nor copies it."""

import subprocess

import pytest

from kestrow_e2e import clipboard_text, move_pointer, wait_until

NOTE = "# Errands\n+ buy stamps\n"


def on_words(app, task) -> tuple[int, int]:
    """A point on the first letters of the task's words, which begin 8 points after its
    checkbox (their box spans the row, and a rich row has no name to find it by)."""
    checkbox = app.box(app.wait_for(root=task, contains="ItemMarker"))
    row = app.box(task)
    return checkbox.x + checkbox.width + 8 + 6, row.centre[1]


def ctrl_click(app, point: tuple[int, int]):
    move_pointer(*point)
    subprocess.run(["xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"], check=True)


def test_a_ctrl_click_on_a_task_copies_it_and_a_plain_click_ticks_it(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": NOTE}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note")
    task = app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)

    ctrl_click(app, on_words(app, task))
    copied = wait_until(lambda: clipboard_text(), timeout=10,
                        message="the task's copy on the clipboard")
    assert copied == "- [ ] buy stamps", repr(copied)
    # One click either copies or ticks: the copy came, so the file keeps the task open.
    assert app.read_note("Errands") == NOTE

    move_pointer(1, 1)
    app.click_at(*on_words(app, task))
    wait_until(lambda: "+ buy stamps\n- buy stamps" in app.read_note("Errands"), timeout=10,
               message="the completion line in the file")


# A task drawn as one plain string, and one whose bold word has it drawn as a rich row.
TASKS = [("+ buy stamps", "buy stamps"), ("+ buy **two** stamps", "buy two stamps")]


@pytest.mark.parametrize("line,words", TASKS, ids=["plain", "formatted"])
def test_a_click_far_right_of_a_tasks_words_neither_ticks_nor_copies_it(kestrow, line, words):
    note = f"# Errands\n{line}\n"
    app = kestrow.start(notes={"Errands.kestrow": note}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note")
    task = app.wait_for(root=pane, role="panel", name=f"Task: {words}", timeout=30)
    row = app.box(task)
    words_end = on_words(app, task)[0] + 120
    assert row.x + row.width - 20 > words_end, (row, words_end)
    far_right = (row.x + row.width - 20, row.centre[1])

    # Clicks are handled in order: the tick that follows on the checkbox is the only one, so
    # the file shows it once the later click came through.
    app.click_at(*far_right)
    ctrl_click(app, far_right)
    move_pointer(1, 1)
    app.click_at(row.x + 6, row.centre[1])
    completion = "- " + line.removeprefix("+ ")
    done = f"{line}\n{completion}"
    wait_until(lambda: done in app.read_note("Errands"), timeout=10,
               message="the completion line in the file")
    assert app.read_note("Errands").count(completion) == 1, repr(app.read_note("Errands"))
    assert clipboard_text() == "", "a click beside the task copied it"
