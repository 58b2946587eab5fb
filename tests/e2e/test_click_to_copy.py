"""Click-to-copy in the rendered pane: a Ctrl-click on a task copies its line to the clipboard and
leaves the task unticked in the note's file; a plain click on it ticks it."""

import subprocess

from kestrow_e2e import clipboard_text, move_pointer, wait_until

NOTE = "# Errands\n+ buy stamps\n"


def ctrl_click(app, accessible):
    x, y = app.box(accessible).centre
    move_pointer(x, y)
    subprocess.run(["xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"], check=True)


def test_a_ctrl_click_on_a_task_copies_it_and_a_plain_click_ticks_it(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": NOTE}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note")
    task = app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)

    ctrl_click(app, task)
    copied = wait_until(lambda: clipboard_text(), timeout=10,
                        message="the task's copy on the clipboard")
    assert copied == "- [ ] buy stamps", repr(copied)
    # One click either copies or ticks: the copy came, so the file keeps the task open.
    assert app.read_note("Errands") == NOTE

    move_pointer(1, 1)
    app.click(task)
    wait_until(lambda: "+ buy stamps\n- buy stamps" in app.read_note("Errands"), timeout=10,
               message="the completion line in the file")
