"""Notes reached from outside the editor: a file of the vault that the note list does not know,
handed to kestrow on its command line, becomes a note of its folder and opens in the window; File
> Open Today's Note opens the note titled with today's date, making it the first time only. At
start the window opens the note edited last, also when an older one is pinned (the browser lists
that one first)."""

import datetime
import json
import time

from kestrow_e2e import start_with_newest, wait_until


def _menu(app, menu, item):
    app.click(app.wait_for(role="menu item", name=menu))
    app.click_popup_item(app.wait_for(role="menu item", name=item, timeout=5))


def test_a_vault_file_the_list_does_not_know_becomes_a_note_of_its_folder(kestrow):
    app = kestrow.start(notes={"Inbox.kestrow": "# Inbox\n"}, wait=False)
    idea = app.vault / "Notes" / "Idea.md"
    idea.parent.mkdir()
    idea.write_text("# Idea\n\n- [ ] try it\n", encoding="utf-8")
    app._arguments = [str(idea)]
    app.launch()
    note = app.vault / "Notes" / "Idea.kestrow"
    wait_until(note.exists, timeout=30, message="the note written beside the Markdown file")
    # Converted with the built-in prefixes; the Markdown file stays as it was.
    assert "try it" in note.read_text(encoding="utf-8")
    assert "- [ ]" not in note.read_text(encoding="utf-8")
    assert idea.read_text(encoding="utf-8") == "# Idea\n\n- [ ] try it\n"
    window = app.window()
    wait_until(lambda: "Idea" in window.name, timeout=20, message="Idea selected in the window")
    app.wait_for(role="heading", name="Section: Idea", timeout=20)
    app.wait_for(role="panel", name="Task: try it")
    # One window: the file was no outside file to preview.
    assert len(app.windows()) == 1
    assert app.note_names() == ["Inbox"]


def test_open_todays_note_twice_gives_one_note(kestrow):
    app = kestrow.start(notes={"Inbox.kestrow": "# Inbox\n"})
    window = app.window()
    wait_until(lambda: "Inbox" in window.name, timeout=30, message="Inbox open")
    today = datetime.date.today().isoformat()
    _menu(app, "File", "Open Today's Note")
    wait_until(lambda: today in app.note_names(), timeout=15, message="today's note written")
    assert app.read_note(today) == ""
    wait_until(lambda: today in window.name, timeout=15, message="today's note open")
    # Asked again: the same note, no second one.
    _menu(app, "File", "Open Today's Note")
    time.sleep(1.5)
    assert today in window.name
    assert app.note_names() == sorted(["Inbox", today])


def test_import_note_writes_the_chosen_file_as_a_new_note(kestrow, tmp_path):
    trip = tmp_path / "outside" / "Trip #1.md"
    trip.parent.mkdir()
    trip.write_text("# Packing\n\n- [ ] tent\n", encoding="utf-8")
    app = kestrow.start(notes={"Inbox.kestrow": "# Inbox\n", "Trip 1.kestrow": "# Old trip\n"})
    window = app.window()
    wait_until(lambda: "Inbox" in window.name or "Trip" in window.name, timeout=30,
               message="a note open")
    _menu(app, "File", "Import Note\u2026")
    app.wait_for(name="Import Note", role="filler", timeout=20)
    app.key("ctrl+l")
    app.type_text(str(trip) + "\n")
    # The cleaned title "Trip 1" is taken: the import takes the next free one.
    wait_until(lambda: "Trip 1 (2)" in app.note_names(), timeout=20,
               message="the imported note written")
    imported = app.read_note("Trip 1 (2)")
    assert "tent" in imported and "- [ ]" not in imported
    assert app.read_note("Trip 1") == "# Old trip\n"
    wait_until(lambda: "Trip 1 (2)" in window.name, timeout=15, message="the imported note open")
    app.wait_for(role="heading", name="Section: Packing", timeout=15)


def test_import_note_of_a_file_that_is_not_utf8_says_so_and_changes_nothing(kestrow, tmp_path):
    latin1 = tmp_path / "latin1.txt"
    latin1.write_bytes(b"Caf\xe9 cr\xe8me \xfcber")
    app = kestrow.start(notes={"Inbox.kestrow": "# Inbox\n"})
    window = app.window()
    wait_until(lambda: "Inbox" in window.name, timeout=30, message="Inbox open")
    _menu(app, "File", "Import Note\u2026")
    app.wait_for(name="Import Note", role="filler", timeout=20)
    app.key("ctrl+l")
    app.type_text(str(latin1) + "\n")
    notice = app.wait_for(role="label", contains="could not be imported", timeout=20)
    assert notice.name == "“latin1.txt” could not be imported: the file is not UTF-8 text", \
        notice.name
    app.screenshot(name="import-not-utf8-notice")
    assert app.note_names() == ["Inbox"]
    assert "Inbox" in window.name
    assert app.read_note("Inbox") == "# Inbox\n"


def test_the_window_starts_on_the_note_edited_last_not_the_pinned_one(kestrow):
    notes = {"Pinned.kestrow": "# Pinned\nolder\n", "Recent.kestrow": "# Recent\nnewer\n"}
    app = start_with_newest(kestrow, "Recent", notes, launch=False)
    folder = app.vault / ".kestrow"
    folder.mkdir(exist_ok=True)
    (folder / "pins.json").write_text(json.dumps({
        "version": 1, "entries": {"Pinned": {"pinnedAt": "2026-01-01T00:00:00Z", "order": 1}},
        "tombstones": {}}), encoding="utf-8")
    app.launch()
    window = app.window()
    wait_until(lambda: "Recent" in window.name, timeout=30,
               message=f"the note edited last open (window: {window.name!r})")
    app.wait_for(role="heading", name="Section: Recent", timeout=20)
    # The pin was read: the browser lists the pinned note first.
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=10)
    app.wait_for(root=browser, text="Pinned \u2022 Drag to Reorder", timeout=10)
    assert "Recent" in window.name
