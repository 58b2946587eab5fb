"""A note changed by another program while Kestrow runs reaches the open note; with unsaved
typing the banner asks instead, above the editor's title, and neither version is lost."""

import os
import time


def rename_over(path, text):
    """Writes `text` as another editor saves: a temporary file renamed over the note."""
    temporary = path.with_name(f".{path.name}.outside")
    temporary.write_text(text, encoding="utf-8")
    os.replace(temporary, path)


def test_an_outside_edit_reaches_the_pane_and_the_editor(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n"})
    app.wait_for(role="panel", name="Task: buy stamps")

    rename_over(app.note_path("Errands"), app.read_note("Errands") + "+ from outside\n")
    app.wait_for(role="panel", name="Task: from outside", timeout=2)

    # The editor holds the outside line: what is typed after it is saved with it.
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("+ typed after")
    app.wait_until(lambda: "+ typed after" in app.read_note("Errands"), timeout=10,
                   message="the typed line in the file")
    text = app.read_note("Errands")
    assert "+ from outside" in text and "+ buy stamps" in text, text


def test_with_unsaved_typing_the_banner_keeps_both_versions(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n"})
    app.wait_for(role="panel", name="Task: buy stamps")

    app.click_editor()
    app.key("ctrl+End")
    app.type_text("+ mine")
    # Before the editor's save (1.5 s after the last key) another program saves.
    outside = app.read_note("Errands") + "+ from outside\n"
    rename_over(app.note_path("Errands"), outside)

    # The pending save does not write over the other program's version.
    time.sleep(3)
    assert app.read_note("Errands") == outside

    # The banner stands above the editor page, whose note title is drawn at its top edge.
    banner = app.settled_box(app.wait_for(role="label", name="File changed on disk"))
    page = app.settled_box(app.editor())
    assert banner.y + banner.height <= page.y, (banner, page)

    # Dismiss keeps the editor's text in the note and the other version as a conflict copy.
    app.click(app.wait_for(role="push button", name="Dismiss"))
    app.wait_until(lambda: "+ mine" in app.read_note("Errands"), timeout=10,
                   message="the editor's text written after Dismiss")
    app.wait_until(lambda: app.read_note("Errands 2") == outside, timeout=5,
                   message="the outside version kept as 'Errands 2'")
