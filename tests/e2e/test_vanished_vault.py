"""The vault folder renamed away while Kestrow runs: nothing is lost, the window says the vault
is unavailable, and renaming it back brings everything back. Meanwhile no note is made (New Note,
today's note, Duplicate Note and Restore Tutorial Note say so, and the folder is not made again),
Delete Note fails and says so, the vault is not switched while the open note's text waits to be
saved."""

import datetime
import time

from kestrow_e2e import wait_until
from test_vault_location import _choose_folder, _open_data_tab

UNAVAILABLE = "The vault folder is unavailable"
NOT_SAVED = "could not be saved: the vault folder is unavailable"


def files_below(folder):
    return {path.relative_to(folder): path.read_bytes()
            for path in sorted(folder.rglob("*")) if path.is_file()}


def metadata_paths(app):
    path = app.data / "Kestrow" / "note-metadata.json"
    if not path.exists():
        return set()
    text = path.read_text(encoding="utf-8")
    return {path for path in ("Errands", "Plan") if f'"{path}"' in text}


def test_a_vanished_vault_loses_nothing_and_comes_back(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n",
                               "Plan.kestrow": "# Plan\n+ draft\n"})
    app.wait_for(role="panel", contains="Task:")
    app.wait_until(lambda: metadata_paths(app) == {"Errands", "Plan"}, timeout=10,
                   message="the notes' metadata written")
    before = files_below(app.vault)

    away = app.vault.with_name(app.vault.name + ".away")
    app.vault.rename(away)
    app.wait_for(contains=UNAVAILABLE, timeout=5)
    # Past the 30 s grace of outside deletions: nothing of the notes is dropped meanwhile.
    time.sleep(32)
    assert not app.vault.exists(), "the program made the vault folder again"
    assert files_below(away) == before
    assert metadata_paths(app) == {"Errands", "Plan"}

    away.rename(app.vault)
    app.wait_until(lambda: not app.find(contains=UNAVAILABLE), timeout=5,
                   message="the unavailable notice gone")
    assert files_below(app.vault) == before
    assert metadata_paths(app) == {"Errands", "Plan"}
    # The vault is live again: an outside change reaches the pane (whichever note is open).
    for name in ("Errands", "Plan"):
        path = app.note_path(name)
        path.write_text(path.read_text(encoding="utf-8") + "+ back again\n", encoding="utf-8")
    app.wait_for(role="panel", name="Task: back again", timeout=5)


def test_a_vault_folder_made_again_from_its_notes_alone_is_the_vault_again(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ p1\n"})
    app.wait_for(role="panel", name="Task: p1")
    # Gone (moved off, so its folder is not given again to the new one), then made anew with
    # the notes only, as a sync client downloading the folder again leaves it.
    app.vault.rename(app.vault.with_name("vault.old"))
    app.wait_for(contains=UNAVAILABLE, timeout=5)
    app.vault.mkdir()
    theirs = "# Plan\n+ p1\n+ outside into the new folder\n"
    app.note_path("Plan").write_text(theirs, encoding="utf-8")
    app.note_path("Newcomer").write_text("# Newcomer\n", encoding="utf-8")

    app.wait_until(lambda: not app.find(contains=UNAVAILABLE), timeout=10,
                   message="the unavailable notice gone")
    assert (app.vault / ".kestrow").is_dir(), "the vault's state folder made again"
    # Their version of the open note reaches the panes; what is typed next is saved with it.
    app.wait_for(role="panel", name="Task: outside into the new folder", timeout=10)
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("\n+ mine")
    app.wait_until(lambda: "+ mine" in app.read_note("Plan"), timeout=10,
                   message="the typed line in the file")
    assert app.read_note("Plan").startswith(theirs)
    assert app.read_note("Newcomer") == "# Newcomer\n"


def test_an_empty_folder_in_the_vaults_place_takes_no_typing(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ p1\n"})
    app.wait_for(role="panel", name="Task: p1")
    away = app.vault.with_name("vault.away")
    app.vault.rename(away)
    app.wait_for(contains=UNAVAILABLE, timeout=5)
    # An empty folder of the vault's name (an unmounted drive's mount point) is no vault.
    app.vault.mkdir()
    time.sleep(2)
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("\n+ typed while away")
    time.sleep(3)
    assert app.find(contains=UNAVAILABLE), "the notice stays"
    assert list(app.vault.iterdir()) == [], "nothing written into the empty folder"
    assert (away / "Plan.kestrow").read_text(encoding="utf-8") == "# Plan\n+ p1\n"


def _menu(app, menu, item):
    app.click(app.wait_for(role="menu item", name=menu))
    app.click_popup_item(app.wait_for(role="menu item", name=item, timeout=5))


def test_new_notes_while_the_vault_is_away_say_so_and_make_no_folder(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ p1\n"})
    app.wait_for(role="panel", name="Task: p1")
    window = app.window()
    away = app.vault.with_name("vault.away")
    app.vault.rename(away)
    try:
        app.wait_for(contains=UNAVAILABLE, timeout=5)
        app.click_editor()
        app.key("ctrl+n")
        notice = app.wait_for(role="label", contains="A new note could not be made", timeout=10)
        assert notice.name == ("A new note could not be made: the vault folder is unavailable. "
                               "“Plan” stays open, and what you type goes into it."), notice.name
        # Today's note, a copy of the open note and the tutorial note are refused the same way.
        for menu, item in (("File", "Open Today's Note"), ("Note", "Duplicate Note"),
                           ("Help", "Restore Tutorial Note")):
            app.click(app.wait_for(role="push button", name="OK", timeout=5))
            wait_until(lambda: app.find(role="label", contains="A new note could not be") is None,
                       timeout=5, message="the notice closed")
            _menu(app, menu, item)
            app.wait_for(role="label", contains="A new note could not be made", timeout=10)
        time.sleep(1)
        assert not app.vault.exists(), "a new note made the vault folder again"
        assert "Plan" in window.name

        # An empty folder in the vault's place is no vault either: nothing is written into it.
        app.vault.mkdir()
        time.sleep(2)
        app.key("ctrl+n")
        _menu(app, "File", "Open Today's Note")
        time.sleep(2)
        assert list(app.vault.iterdir()) == [], "a new note written into the empty folder"
        app.vault.rmdir()
    finally:
        away.rename(app.vault)
    assert app.note_names() == ["Plan"]

    # Back: New Note makes today's note again.
    app.wait_until(lambda: not app.find(contains=UNAVAILABLE), timeout=10,
                   message="the unavailable notice gone")
    app.key("ctrl+n")
    today = datetime.date.today().isoformat()
    wait_until(lambda: today in app.note_names(), timeout=15, message="the new note written")


def test_the_vault_is_not_changed_while_the_open_notes_text_waits_to_be_saved(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ p1\n"})
    app.wait_for(role="panel", name="Task: p1")
    window = app.window()
    external = app.home / "Notes"
    external.mkdir()
    away = app.vault.with_name("vault.away")
    app.vault.rename(away)
    try:
        app.wait_for(contains=UNAVAILABLE, timeout=5)
        app.click_editor()
        app.type_text("\n+ typed while away")
        app.wait_for(role="label", contains=NOT_SAVED, timeout=10)

        settings = _open_data_tab(app)
        app.click(app.wait_for(root=settings, role="push button",
                               name="Move Vault to External Folder…"))
        _choose_folder(app, external)
        app.wait_for(root=settings, role="label", timeout=20,
                     name="The vault was not changed: the text of “Plan” could not be saved. "
                          "It stays in the editor; once it is saved, try again.")
        # Still the vault the launch named.
        app.wait_for(root=settings, role="label", name=str(app.vault))
        app.key("Escape")
        wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
                   message="the settings closed")
        assert "Plan" in window.name
        assert not [path for path in external.glob("*.kestrow") if path.is_file()]
        # Past two retries of the save: the failure is logged once, not at every retry.
        time.sleep(11)
        assert app.log_text().count("Note body write deferred") == 1, app.log_text()
    finally:
        away.rename(app.vault)

    # Back: the kept text is saved by itself.
    wait_until(lambda: "+ typed while away" in app.read_note("Plan"), timeout=15,
               message="the kept text saved")
    assert app.read_note("Plan").startswith("# Plan\n+ p1\n")


def test_delete_note_while_the_vault_is_away_says_so_and_changes_nothing(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ p1\n"})
    app.wait_for(role="panel", name="Task: p1")
    window = app.window()
    away = app.vault.with_name("vault.away")
    app.vault.rename(away)
    try:
        app.wait_for(contains=UNAVAILABLE, timeout=5)
        _menu(app, "Note", "Delete Note\u2026")
        notice = app.wait_for(role="label", contains="could not be deleted", timeout=10)
        assert notice.name == ("The note \u201cPlan\u201d could not be deleted: the vault folder "
                               "is unavailable. It stays as it was."), notice.name
        time.sleep(1)
        assert "Plan" in window.name, "the window left the note"
        assert app.find(role="label", contains="A new note could not be made") is None
        assert not app.vault.exists(), "the delete made the vault folder again"
    finally:
        away.rename(app.vault)
    app.wait_until(lambda: not app.find(contains=UNAVAILABLE), timeout=10,
                   message="the unavailable notice gone")
    assert app.note_names() == ["Plan"]
    assert not (app.data / "Trash" / "files" / "Plan.kestrow").exists(), "Plan in the Trash"

    # Still the vault's note: it takes typing into its own file.
    if ok := app.find(role="push button", name="OK"):
        app.click(ok)
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("\n+ after the return")
    app.wait_until(lambda: "+ after the return" in app.read_note("Plan"), timeout=15,
                   message="the typing in the note's file")
