"""A note changed by another program while Kestrow runs reaches the open note, its moves and
write-tos placed as on opening; with unsaved typing the banner asks instead, above the editor's
title, and neither version is lost. A checkout of the vault, which deletes the open note's file
and makes it again, is followed as a write in place is."""

import os
import time

from kestrow_e2e import start_with_newest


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


def test_a_checkout_that_deletes_and_remakes_the_open_note_reaches_the_editor(kestrow):
    others = {f"Other {i:02d}.kestrow": f"# Other {i:02d}\n- newer\n" for i in range(60)}
    app = start_with_newest(kestrow, "Errands",
                            {"Errands.kestrow": "# Errands\n+ buy stamps\n", **others})
    app.wait_for(role="panel", name="Task: buy stamps", timeout=30)
    app.click_editor()
    app.type_text("\n+ typed before the checkout")
    app.wait_until(lambda: "+ typed before the checkout" in app.read_note("Errands"), timeout=10,
                   message="the typing saved")

    # As a version control tool checks out an older commit: every file it changes is deleted,
    # then written anew.
    older = "# Errands\n+ buy stamps\n+ from the older commit\n"
    paths = [app.note_path("Errands")] + [app.note_path(name) for name in others]
    for path in paths:
        path.unlink()
    time.sleep(1)
    for path in paths:
        path.write_text(older if path.stem == "Errands" else f"# {path.stem}\n- older\n",
                        encoding="utf-8")
    app.wait_for(role="panel", name="Task: from the older commit", timeout=10)
    assert app.find(role="label", name="File changed on disk") is None

    # The editor holds the checked-out text: what is typed now is saved after it, and the
    # checkout is not undone.
    app.click_editor()
    app.type_text("\n+ typed after the checkout")
    app.wait_until(lambda: "+ typed after the checkout" in app.read_note("Errands"), timeout=10,
                   message="the typed line in the file")
    text = app.read_note("Errands")
    assert text.startswith(older) and "before the checkout" not in text, text
    assert app.find(role="panel", name="Task: typed before the checkout") is None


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
    # A screen reader announces it: the banner is an alert named by its sentence.
    app.wait_for(role=("notification", "alert"), name="File changed on disk")

    # Dismiss keeps the editor's text in the note and the other version as a conflict copy.
    app.click(app.wait_for(role="push button", name="Dismiss"))
    app.wait_until(lambda: "+ mine" in app.read_note("Errands"), timeout=10,
                   message="the editor's text written after Dismiss")
    app.wait_until(lambda: app.read_note("Errands 2") == outside, timeout=5,
                   message="the outside version kept as 'Errands 2'")
    # The user is told which note holds the other version; OK closes the notice.
    notice = "“Errands” changed on disk; that version was kept as the note “Errands 2”."
    shown = app.wait_for(role="label", name=notice, timeout=5)
    app.click(app.wait_for(root=shown.parent, role="push button", name="OK"))
    app.wait_until(lambda: app.find(role="label", name=notice) is None, timeout=5,
                   message="the notice closed")
    # The program made that copy itself: it is no sync conflict, neither when it appears nor at
    # a later change in the vault, when every name is looked at again.
    rename_over(app.note_path("Later"), "# Later\n")
    time.sleep(3)
    assert "Vault conflict detected" not in app.log_text()


def test_reload_takes_the_outside_version_into_the_editor_and_the_pane(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n"})
    app.wait_for(role="panel", name="Task: buy stamps")

    app.click_editor()
    app.key("ctrl+End")
    app.type_text("+ mine")
    outside = "# Errands\n+ from outside\n"
    rename_over(app.note_path("Errands"), outside)
    app.settled_box(app.wait_for(role="label", name="File changed on disk", timeout=10))

    # Reload drops the unsaved typing: the pane and the editor hold the other program's text.
    reload = app.wait_for(role="push button", name="Reload")
    app.settled_box(reload)
    app.click(reload)
    app.wait_for(role="panel", name="Task: from outside", timeout=10)
    app.wait_until(lambda: app.find(role="label", name="File changed on disk") is None,
                   timeout=5, message="the banner gone")
    assert app.find(role="panel", name="Task: buy stamps") is None
    # Nothing saved later puts the dropped text back into the file.
    time.sleep(3)
    assert app.read_note("Errands") == outside
    assert app.find(role="label", name="File changed on disk") is None
    # The editor holds the file's text: what is typed now is saved after it.
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("+ typed after")
    app.wait_until(lambda: "+ typed after" in app.read_note("Errands"), timeout=10,
                   message="the typed line in the file")
    text = app.read_note("Errands")
    assert text.startswith(outside) and "mine" not in text, text


def test_leaving_the_note_while_the_banner_stands_keeps_the_outside_version_and_says_where(
        kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n",
                               "Journal.kestrow": "# Journal\ntoday\n"})
    window = app.window()
    # The newest note opens first: make sure it is Errands.
    app.wait_until(lambda: window.name.strip() != "", message="a note on the window")
    if "Errands" not in window.name:
        app.key("ctrl+o")
        app.wait_for(name="Search notes", timeout=10)
        time.sleep(0.3)
        app.type_text("errands")
        app.wait_for(name="Errands", role="list item", timeout=15)
        app.key("Return")
        app.wait_until(lambda: "Errands" in window.name, timeout=10, message="Errands shown")
    app.wait_for(role="panel", name="Task: buy stamps")

    app.click_editor()
    app.key("ctrl+End")
    app.type_text("+ mine")
    outside = app.read_note("Errands") + "+ from outside\n"
    rename_over(app.note_path("Errands"), outside)
    app.wait_for(role="label", name="File changed on disk", timeout=10)
    app.type_text("+ more of mine")
    time.sleep(2)
    assert app.read_note("Errands") == outside

    # Opening another note saves the editor's text: the outside version goes to a copy first,
    # and the user is told which.
    app.key("ctrl+o")
    app.wait_for(name="Search notes", timeout=10)
    time.sleep(0.3)
    app.type_text("journal")
    app.wait_for(name="Journal", role="list item", timeout=15)
    app.key("Return")
    app.wait_until(lambda: "Journal" in window.name, timeout=10, message="Journal shown")
    app.wait_for(role="label",
                 name="“Errands” changed on disk; that version was kept as the note “Errands 2”.",
                 timeout=10)
    assert app.read_note("Errands 2") == outside
    mine = app.read_note("Errands")
    assert "+ mine" in mine and "+ more of mine" in mine and "+ from outside" not in mine, mine


def test_an_outside_version_that_is_not_text_is_never_written_over(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n"})
    app.wait_for(role="panel", name="Task: buy stamps")

    # Another program leaves bytes that are not UTF-8: the editor cannot take them in, says so,
    # and asks which version to keep.
    theirs = b"\xff\xfe# Errands in another encoding\n"
    temporary = app.note_path("Errands").with_name(".Errands.kestrow.outside")
    temporary.write_bytes(theirs)
    os.replace(temporary, app.note_path("Errands"))
    app.wait_for(role="label", timeout=10,
                 name="The file of “Errands” changed on disk but could not be read as text.")
    app.wait_for(role="label", name="File changed on disk", timeout=5)

    # Typing is held: no save writes over their bytes.
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("+ mine")
    time.sleep(3)
    assert app.note_path("Errands").read_bytes() == theirs

    # Dismiss keeps the editor's text and their bytes, whole, in the copy it names.
    app.click(app.wait_for(role="push button", name="Dismiss"))
    app.wait_until(lambda: "+ mine" in app.read_note("Errands"), timeout=10,
                   message="the editor's text written after Dismiss")
    assert app.note_path("Errands 2").read_bytes() == theirs
    app.wait_for(role="label", timeout=5,
                 name="“Errands” changed on disk; that version was kept as the note “Errands 2”.")


def _section_of_task(app, pane, text, headings):
    """The heading of the section whose rows hold the task `text`; None while none does."""
    for heading in headings:
        section = app.find(root=pane, role="heading", name=f"Section: {heading}")
        if section is not None and app.find(root=section.parent, role="panel",
                                             name=f"Task: {text}") is not None:
            return heading
    return None


def test_an_outside_edit_places_moved_and_written_tasks_as_an_open_does(kestrow):
    app = kestrow.start(notes={"Directives.kestrow": "# Inbox\n+ write report\n+ email bob\n\n"
                                                     "# Work\n> + report @ Work\n"})
    pane = app.wait_for(name="Rendered note")
    headings = ("Inbox", "Work")

    def sections(*tasks):
        return tuple(_section_of_task(app, pane, task, headings) for task in tasks)

    app.wait_until(lambda: sections("write report", "email bob") == ("Work", "Inbox"),
                   timeout=10, message="the moved task under Work on opening")

    # Another program adds a task, its move and a write-to: the reload places all of them, and
    # keeps the move resolved before.
    rename_over(app.note_path("Directives"),
                "# Inbox\n+ write report\n+ email bob\n+ call alice\n\n# Work\n"
                "> + report @ Work\n> + alice @ Work\n. + new from write-to @ Work\n")
    expected = ("Work", "Inbox", "Work", "Work")
    tasks = ("write report", "email bob", "call alice", "new from write-to")
    app.wait_until(lambda: sections(*tasks) == expected, timeout=10,
                   message="each task in its section after the reload")
    # Nothing rebuilt later puts them back where they are written.
    time.sleep(2)
    assert sections(*tasks) == expected
