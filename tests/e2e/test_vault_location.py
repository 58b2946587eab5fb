"""Settings ▸ Data moves the vault to a folder of the user's: "Move Vault to External Folder…"
opens the folder chooser; an empty folder becomes the vault at once (the section shows its path
and new notes land there), "Move to Different Folder…" copies it on, and a folder that already holds notes asks first and imports the
current notes beside them. "Move Back to Internal Default" asks, copies the notes back and leaves
the external folder as it was. Pictures pasted or dropped afterwards go into the chosen
folder's own "kestrow-media". When the connected folder has a note of the open note's name, the
window opens the folder's note: typing goes into its file, and the old vault's note is kept."""

import os
import subprocess
import time

import pyatspi
from PIL import Image

from drag_source import DragSource
from kestrow_e2e import EDITOR_FIRST_LINE_Y, wait_until


def _open_data_tab(app):
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Data"))
    app.wait_for(root=settings, role="label", name="VAULT", timeout=10)
    return settings


def _dialog_of(accessible):
    while accessible is not None and accessible.getRole() not in (
            pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_FRAME, pyatspi.ROLE_FILE_CHOOSER):
        accessible = accessible.parent
    return accessible


def _button(app, root, label):
    # Dialog buttons read their label twice to AT-SPI ("Move Move").
    return app.wait_for(root=root, role="push button", timeout=10,
                        where=lambda button: button.name.startswith(label))


def _notes(folder):
    return {path.name for path in folder.glob("*.kestrow") if path.is_file()}


def _choose_folder(app, folder):
    # The chooser's confirm button reads "Choose".
    app.wait_for(role="push button", timeout=20,
                 where=lambda button: button.name.split()[:1] == ["Choose"])
    app.key("ctrl+l")
    app.type_text(str(folder) + "\n")


def test_an_empty_folder_becomes_the_vault_and_moving_back_keeps_it(kestrow):
    app = kestrow.start(vault=None)
    app.wait_for(name="Rendered note", timeout=30)
    internal = app.vault
    external = app.home / "Notes"
    external.mkdir()

    settings = _open_data_tab(app)
    app.wait_for(root=settings, role="label", name="Internal default (sandbox-protected)")
    app.wait_for(root=settings, role="label", name="About the vault")
    app.click(app.wait_for(root=settings, role="push button", name="Move Vault to External Folder…"))
    _choose_folder(app, external)

    app.wait_for(root=settings, role="label",
                 name="Vault set. The folder is empty; notes you create will be saved here.",
                 timeout=20)
    app.wait_for(root=settings, role="label", name=str(external))
    app.wait_for(root=settings, role="push button", name="Move to Different Folder…")
    assert (external / ".kestrow").is_dir() and (external / "kestrow-media").is_dir()

    # The window follows: a new note is written into the chosen folder.
    app.key("Escape")
    wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
               message="the settings closed")
    time.sleep(1)
    before = _notes(external)
    app.key("ctrl+n")
    wait_until(lambda: _notes(external) - before, timeout=20,
               message="the new note in the external folder")
    made = sorted(_notes(external) - before)
    assert not (internal / made[0]).exists(), "the new note is not in the internal vault"

    # Moving on copies the vault into another folder, which becomes the vault.
    settings = _open_data_tab(app)
    further = app.home / "Further"
    further.mkdir()
    app.click(app.wait_for(root=settings, role="push button", name="Move to Different Folder…"))
    _choose_folder(app, further)
    app.wait_for(root=settings, role="label", name="Moved vault: 2 notes copied.", timeout=20)
    app.wait_for(root=settings, role="label", name=str(further))
    assert _notes(further) == _notes(external)

    # Moving back asks first, copies the note back and forgets the folder, which stays.
    app.click(app.wait_for(root=settings, role="push button",
                           name="Move Back to Internal Default", timeout=10))
    alert = _dialog_of(app.wait_for(name="Move Vault Back to Internal Default?", timeout=10))
    app.wait_for(root=alert, contains="The external folder's files are kept untouched.")
    app.activate(_button(app, alert, "Move"))
    # The new note is copied back; the welcome note was there already.
    app.wait_for(root=settings, role="label",
                 name="Moved 1 notes back to internal vault (1 already present). External "
                      "folder is untouched.",
                 timeout=20)
    app.wait_for(root=settings, role="label", name="Internal default (sandbox-protected)")
    assert (internal / made[0]).is_file()
    assert (external / made[0]).is_file() and (further / made[0]).is_file()


def test_a_folder_with_notes_asks_and_imports_the_current_notes(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n", "Errands.kestrow": "# Errands\n"})
    app.wait_for(name="Rendered note", timeout=30)
    shared = app.home / "Shared"
    shared.mkdir()
    for name in ("One", "Two", "Three"):
        (shared / f"{name}.kestrow").write_text(f"# {name}\n", encoding="utf-8")
    (shared / "Plan.kestrow").write_text("# Their plan\n", encoding="utf-8")

    settings = _open_data_tab(app)
    app.click(app.wait_for(root=settings, role="push button", name="Move Vault to External Folder…"))
    _choose_folder(app, shared)
    dialog = _dialog_of(app.wait_for(name="This folder already contains 4 Kestrow notes.",
                                     timeout=20))
    app.wait_for(root=dialog, contains="Your existing notes will also be exported into this folder.")
    app.activate(_button(app, dialog, "Import & Connect"))

    # Their Plan stays; ours arrives beside it.
    app.wait_for(root=settings, role="label", name="Connected to existing vault: 6 notes detected.",
                 timeout=20)
    app.wait_for(root=settings, role="label", name=str(shared))
    assert (shared / "Plan.kestrow").read_text(encoding="utf-8") == "# Their plan\n"
    assert (shared / "Plan 2.kestrow").read_text(encoding="utf-8") == "# Plan\n"
    assert (shared / "Errands.kestrow").read_text(encoding="utf-8") == "# Errands\n"
    assert (app.vault / "Plan.kestrow").read_text(encoding="utf-8") == "# Plan\n"


def _import_and_connect_their_plan(app, plan: bytes):
    """Moves the vault to a new folder "Shared" holding their "Plan" (`plan`, its file's bytes)
    and "Errands", through Import & Connect, and closes the settings: returns the folder. Their
    Plan is the folder's newest note, newer than the copy of ours the import makes beside it:
    the window chooses it after the switch."""
    shared = app.home / "Shared"
    shared.mkdir()
    (shared / "Plan.kestrow").write_bytes(plan)
    (shared / "Errands.kestrow").write_text("# Errands\n", encoding="utf-8")
    later, earlier = time.time() + 600, time.time() - 3600
    os.utime(shared / "Plan.kestrow", (later, later))
    os.utime(shared / "Errands.kestrow", (earlier, earlier))

    settings = _open_data_tab(app)
    app.click(app.wait_for(root=settings, role="push button", name="Move Vault to External Folder…"))
    _choose_folder(app, shared)
    dialog = _dialog_of(app.wait_for(name="This folder already contains 2 Kestrow notes.",
                                     timeout=20))
    app.activate(_button(app, dialog, "Import & Connect"))
    app.wait_for(root=settings, role="label", name="Connected to existing vault: 3 notes detected.",
                 timeout=20)
    app.key("Escape")
    wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
               message="the settings closed")
    return shared


def test_a_connected_folders_note_of_the_same_name_is_opened_and_typed_into(kestrow):
    ours = "# Our plan\n- pack the tent\n"
    theirs = "# Their plan\n- water the garden\n"
    app = kestrow.start(notes={"Plan.kestrow": ours})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, name="Section: Our plan", timeout=30)
    shared = _import_and_connect_their_plan(app, theirs.encode("utf-8"))

    # The pane shows their Plan, not ours.
    pane = app.wait_for(name="Rendered note", timeout=10)
    app.wait_for(root=pane, name="Section: Their plan", timeout=20)
    assert app.find(root=pane, name="Section: Our plan") is None

    # A letter typed at the end lands in their Plan, after its own text.
    app.click_editor()
    app.type_text("x")
    wait_until(lambda: (shared / "Plan.kestrow").read_text(encoding="utf-8") == theirs + "x",
               timeout=20, message="the letter after their text in their Plan")
    assert (app.vault / "Plan.kestrow").read_text(encoding="utf-8") == ours
    assert (shared / "Plan 2.kestrow").read_text(encoding="utf-8") == ours

    # A picture pasted now is stored in the folder's media and drawn by the pane.
    media = shared / "kestrow-media"
    seeded = set(_new_media(media, set()))
    picture = app.home / "green.png"
    Image.new("RGB", (24, 16), (20, 200, 60)).save(picture)
    app.key("Return")
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "text/uri-list"],
                   input=(picture.as_uri() + "\r\n").encode(), check=True)
    app.key("ctrl+v")
    wait_until(lambda: _new_media(media, seeded), timeout=20,
               message="the pasted picture in the folder's media")
    stored = _new_media(media, seeded)[0]
    app.wait_for(root=pane, name=f"Image: {stored}", timeout=20)
    assert app.find(root=pane, name=f"Missing media: kestrow-media/{stored}") is None
    assert (app.vault / "Plan.kestrow").read_text(encoding="utf-8") == ours


def test_a_connected_folders_unreadable_note_of_the_same_name_is_left_alone_and_named(kestrow):
    ours = "# Our plan\n- pack the tent\n"
    unreadable = b"\xff\xfe# Their plan in another encoding\n"
    app = kestrow.start(notes={"Plan.kestrow": ours})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, name="Section: Our plan", timeout=30)
    shared = _import_and_connect_their_plan(app, unreadable)

    # Their Plan could not be read: the user is told, and the window shows the next note, the
    # copy of ours the import made.
    app.wait_for(role="label", timeout=20,
                 name="The note “Plan” could not be opened: its file could not be read as text.")
    window = app.window()
    wait_until(lambda: "Plan 2" in window.name, timeout=20, message="the import's copy shown")
    app.wait_for(root=pane, name="Section: Our plan", timeout=20)

    # Typing lands in the note shown; their file keeps its bytes.
    app.click_editor()
    app.type_text("x")
    wait_until(lambda: (shared / "Plan 2.kestrow").read_text(encoding="utf-8") == ours + "x",
               timeout=20, message="the letter in the shown note")
    time.sleep(2)
    assert (shared / "Plan.kestrow").read_bytes() == unreadable
    assert (app.vault / "Plan.kestrow").read_text(encoding="utf-8") == ours


def _new_media(folder, before):
    return sorted(path.name for path in folder.glob("*") if path.is_file()
                  and path.name not in before) if folder.is_dir() else []


def test_pictures_pasted_or_dropped_into_a_moved_vault_land_in_its_media_folder(kestrow):
    app = kestrow.start(vault=None)
    app.wait_for(name="Rendered note", timeout=30)
    internal_media = app.data / "Kestrow" / "kestrow-media"
    before_internal = set(_new_media(internal_media, set()))
    external = app.home / "Notes"
    external.mkdir()
    settings = _open_data_tab(app)
    app.click(app.wait_for(root=settings, role="push button", name="Move Vault to External Folder…"))
    _choose_folder(app, external)
    app.wait_for(root=settings, role="label",
                 name="Vault set. The folder is empty; notes you create will be saved here.",
                 timeout=20)
    app.key("Escape")
    wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
               message="the settings closed")
    media = external / "kestrow-media"
    seeded = set(_new_media(media, set()))
    outside = app.home / "outside"
    outside.mkdir()
    green, orange = outside / "green.png", outside / "orange.png"
    Image.new("RGB", (24, 16), (20, 200, 60)).save(green)
    Image.new("RGB", (24, 16), (250, 140, 0)).save(orange)

    # A picture file pasted on a line of its own.
    app.click_editor()
    app.key("Return")
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "text/uri-list"],
                   input=(green.as_uri() + "\r\n").encode(), check=True)
    app.key("ctrl+v")
    wait_until(lambda: _new_media(media, seeded), timeout=20,
               message="the pasted picture in the external vault's media folder")
    pasted = _new_media(media, seeded)
    assert len(pasted) == 1 and (media / pasted[0]).read_bytes() == green.read_bytes()
    wait_until(lambda: any(f"@ {pasted[0]}" in note.read_text(encoding="utf-8")
                           for note in external.glob("*.kestrow")),
               timeout=20, message="its media line in a note of the external vault")

    # A picture file dropped onto the editor.
    source = DragSource.start([orange])
    try:
        subprocess.run(["xdotool", "windowmove", source.window(), "800", "500"], check=True)
        time.sleep(0.3)
        editor = app.box(app.editor())
        source.drag_to(editor.x + 120, editor.y + EDITOR_FIRST_LINE_Y)
        # The source serves the files after the release: it stays until they were read.
        wait_until(lambda: len(_new_media(media, seeded)) == 2, timeout=20,
                   message="the dropped picture in the external vault's media folder")
    finally:
        source.stop()
    dropped = [name for name in _new_media(media, seeded) if name not in pasted]
    assert (media / dropped[0]).read_bytes() == orange.read_bytes()
    assert _new_media(internal_media, before_internal) == [], "nothing beside the old vault"
    for name in pasted + dropped:
        assert not (app.vault / "kestrow-media" / name).exists(), "nothing in the old vault"
