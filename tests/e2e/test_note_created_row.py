"""Every note in the main window offers its metadata row, which shows when the note was
created, though the note has no metadata lines of its own."""


def test_a_note_without_metadata_shows_its_creation_date_in_the_metadata_row(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n* one step\n"})
    pane = app.wait_for(name="Rendered note", timeout=60)
    app.wait_for(root=pane, role="heading", name="Section: Plan")
    assert app.find(root=pane, contains="Created") is None
    app.click(app.wait_for(root=pane, role="push button", name="Expand metadata"))
    app.wait_for(root=pane, contains="Created", timeout=20)
    app.wait_for(root=pane, role="push button", name="Collapse metadata")
