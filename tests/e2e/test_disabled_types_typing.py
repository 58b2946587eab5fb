"""With Task switched off in Settings ▸ Markup, the open note's task line is drawn as plain text,
and a task line typed afterwards in the editor is a plain paragraph in the rendered pane too, as
the same text reads when the note is opened afresh."""

from kestrow_e2e import wait_until

NOTE = "# Errands\n* milk\n+ buy stamps\n"


def test_a_task_typed_with_tasks_switched_off_is_a_plain_paragraph(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)

    settings = app.open_settings_tab("Markup", "CONTENT TYPES")
    app.click(app.wait_for(root=settings, role="push button", name="Disable Task"))
    app.wait_for(root=settings, role="push button", name="Enable Task", timeout=10)
    app.close_settings(settings)

    # The open note is read again: its task line is a plain paragraph now.
    pane = app.wait_for(name="Rendered note", timeout=30)
    wait_until(lambda: app.find(root=pane, name="Task: buy stamps", showing=False) is None,
               timeout=15, message="the task row gone")
    # A plain paragraph's text row reads the whole line, prefix included.
    app.wait_for(root=pane, role="filler", name="+ buy stamps", timeout=15)

    # The note ends with a line feed: the caret lands on the empty last line.
    app.click_editor()
    app.type_text("+ buy milk")
    app.wait_until(lambda: "+ buy milk" in app.read_note("Errands"), timeout=10,
                   message="the typed line in the file")

    app.wait_for(root=pane, role="filler", name="+ buy milk", timeout=15)
    assert app.find(root=pane, contains="Task:", showing=False) is None
    app.wait_for(root=pane, role="panel", name="milk")
