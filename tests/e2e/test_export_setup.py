"""Settings ▸ Export, a destination's setup: "Continue Setup…" on a Folder destination opens its
setup on the folder step; "Choose…" opens the folder chooser, and the chosen folder shows in the
row, the step reads done, the banner says "Ready to use" and the stored record holds the folder's
grant. Bear's setup shows only its "Tags" field, saved as typed; a destination of a preset this
build does not know opens a setup under its stored name with no fields and is stored unchanged.
Obsidian's setup previews today's daily note and, switched
to new notes, stores the folder typed."""

import datetime
import json
import uuid

import pyatspi

from kestrow_e2e import wait_until
from test_export_settings import _click_in_view, _open_export_tab, _stored_destinations

NOTE = "# Plan\n* buy paper\n"


def _destination(preset, name, transport):
    return {"uuid": str(uuid.uuid4()).upper(), "id": preset, "displayName": name,
            "transport": transport, "format": "markdown", "fileExtension": "md"}


def test_choosing_a_folder_finishes_a_folder_destinations_setup(kestrow, tmp_path):
    target = tmp_path / "Exports"
    target.mkdir()
    folder = _destination("customFolder", "Custom Folder", "folder")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([folder])})
    settings = _open_export_tab(app)
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button",
                                               name="Continue Setup…", timeout=10))

    app.wait_for(root=settings, role="label", name="Set Up Custom Folder", timeout=10)
    app.wait_for(root=settings, role="label",
                 name="Pick a folder and Kestrow writes a Markdown file there on every export.")
    step = app.wait_for(root=settings, name="Step 1: Choose a folder")
    app.wait_for(root=step, role="label", name="No folder selected")
    assert app.find(root=settings, role="label", name="Ready to use") is None
    _click_in_view(app, settings, app.wait_for(root=step, role="push button", name="Choose…"))

    # The desktop's folder chooser: type the folder's path and confirm.
    app.wait_for(name="GtkFileChooserWidget", timeout=20)
    app.key("ctrl+l")
    app.type_text(str(target))
    app.key("Return")
    done = app.wait_for(root=settings, name="Step 1: Choose a folder, done", timeout=20)
    app.wait_for(root=done, role="label", name=str(target), timeout=10)
    app.wait_for(root=done, role="label", name="Done")
    app.wait_for(root=settings, role="label", name="Ready to use", timeout=10)
    app.screenshot(done, name="export-setup-folder-done")

    # Back on the list the card is ready.
    _click_in_view(app, settings,
                   app.wait_for(root=settings, role="push button", name="Back to Export"))
    app.wait_for(root=settings, name="Status: Ready", timeout=10)
    app.stop()
    stored = _stored_destinations(app)
    assert stored[0]["uuid"] == folder["uuid"], stored
    assert stored[0].get("folderBookmark"), stored


def _edit_buttons(app, settings):
    return wait_until(lambda: (found := app.find_all(root=settings, role="push button",
                                                     name="Edit…")) and len(found) == 2 and found,
                      timeout=10, message="two Edit… buttons")


def test_bear_shows_its_tags_field_and_an_unknown_preset_opens_as_stored(kestrow):
    bear = _destination("bear", "Bear", "urlScheme")
    unknown = _destination("someday", "Someday", "urlScheme")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([bear, unknown])})
    settings = _open_export_tab(app)
    edits = _edit_buttons(app, settings)
    sensitive = [e.getState().contains(pyatspi.STATE_SENSITIVE) for e in edits]
    assert sensitive == [True, True], sensitive

    # The unknown preset: its stored name, the generic line, no fields to fill in.
    _click_in_view(app, settings, edits[1])
    app.wait_for(root=settings, role="label", name="Set Up Someday", timeout=10)
    app.wait_for(root=settings, role="label",
                 name="No setup required. The options below are optional.")
    assert app.find(root=settings, role="text") is None
    app.screenshot(settings, name="export-setup-unknown-preset")
    _click_in_view(app, settings,
                   app.wait_for(root=settings, role="push button", name="Back to Export"))

    _click_in_view(app, settings, _edit_buttons(app, settings)[0])

    app.wait_for(root=settings, role="label", name="Set Up Bear", timeout=10)
    app.wait_for(root=settings, role="label", name="Ready to use")
    app.wait_for(root=settings, role="label", name="Tags")
    assert app.find(root=settings, role="label", name="List Name") is None
    field = app.wait_for(root=settings, role="text", timeout=10)
    app.click(field)
    app.type_text("work, notes")
    app.wait_for(root=settings, role="text", text="work, notes", timeout=10)
    app.stop()
    stored = _stored_destinations(app)
    assert stored[0]["tags"] == "work, notes"
    assert (stored[1]["id"], stored[1]["displayName"]) == ("someday", "Someday"), stored
    assert not stored[1].get("tags") and not stored[1].get("folder"), stored


def test_obsidian_setup_previews_the_daily_note_and_stores_a_new_note_folder(kestrow):
    obsidian = dict(_destination("obsidian", "Obsidian", "urlScheme"), appendToDailyNote=True,
                    dailyNoteMode="core", dailyNoteFormat="Daily/YYYY-MM-DD")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([obsidian])})
    settings = _open_export_tab(app)
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button", name="Edit…",
                                               timeout=10))

    app.wait_for(root=settings, role="label", name="Set Up Obsidian", timeout=10)
    app.wait_for(root=settings, role="label", name="When exporting, Obsidian should:")
    today = datetime.date.today().strftime("%Y-%m-%d")
    app.wait_for(root=settings, role="label",
                 name=f"Today this writes to Daily/{today}.md. This should match the Daily "
                      "Notes setting in Obsidian.", timeout=10)
    app.wait_for(root=settings, role="label", name="Daily note location")
    assert app.find(root=settings, role="label", name="Folder") is None
    app.screenshot(settings, name="export-setup-obsidian-daily-note")

    _click_in_view(app, settings, app.wait_for(root=settings, role="push button",
                                               name="Create a new note"))
    app.wait_for(root=settings, role="label", name="Folder", timeout=10)
    wait_until(lambda: app.find(root=settings, role="label", name="Daily note location") is None,
               timeout=10, message="the daily note's location hidden")
    field = app.wait_for(root=settings, role="text", timeout=10)
    app.click(field)
    app.type_text("Inbox")
    app.wait_for(root=settings, role="text", text="Inbox", timeout=10)
    app.screenshot(settings, name="export-setup-obsidian-new-note")
    app.stop()
    stored = _stored_destinations(app)[0]
    assert stored["appendToDailyNote"] is False, stored
    assert stored["folder"] == "Inbox", stored


def test_opening_the_shortcut_link_finishes_the_apple_notes_shortcut_step(kestrow):
    shortcut = _destination("appleNotesShortcut", "Apple Notes (Shortcut)", "shortcut")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([shortcut])})
    settings = _open_export_tab(app)
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button", name="Edit…",
                                               timeout=10))
    app.wait_for(root=settings, role="label", name="Set Up Apple Notes", timeout=10)
    step = app.wait_for(root=settings, name="Step 1: Install the Shortcut", timeout=10)
    app.wait_for(root=step, role="label",
                 name="The folder must already exist in Apple Notes: the Shortcut files notes "
                      "into a matching folder but can't create one, and an unknown name falls "
                      "back to the default folder. If you installed the Shortcut before folder "
                      "support was added, install it again; older versions ignore the folder.")
    _click_in_view(app, settings, app.wait_for(root=step, name="Install Shortcut"))
    app.wait_for(root=settings, name="Step 1: Install the Shortcut, done", timeout=10)
    app.stop()
    values = json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]
    assert values.get("shortcutInstallOpened-" + shortcut["uuid"]), sorted(values)


def test_obsidian_media_needs_a_vault_root_which_can_be_revoked(kestrow, tmp_path):
    vault = tmp_path / "Vault"
    vault.mkdir()
    obsidian = dict(_destination("obsidian", "Obsidian", "urlScheme"), includeMedia=False)
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([obsidian])})
    settings = _open_export_tab(app)
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button", name="Edit…",
                                               timeout=10))
    app.wait_for(root=settings, role="label", name="Set Up Obsidian", timeout=10)
    app.wait_for(root=settings, role="label", name="Include media in export")
    assert app.find(root=settings, role="label", name="Choose your vault root") is None
    _click_in_view(app, settings, app.wait_for(root=settings, name="Include media in export",
                                               role="check box", timeout=10))
    app.wait_for(root=settings, role="label", name="Not set: images won't be included",
                 timeout=10)
    app.wait_for(root=settings, role="label", name="Ready for text", timeout=10)
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button", name="Choose…"))

    app.wait_for(name="GtkFileChooserWidget", timeout=20)
    app.key("ctrl+l")
    app.type_text(str(vault))
    app.key("Return")
    app.wait_for(root=settings, role="label", name="Vault folder access: granted", timeout=20)
    app.wait_for(root=settings, role="label", name=str(vault), timeout=10)
    app.wait_for(root=settings, role="label", name="Ready to use", timeout=10)
    app.screenshot(settings, name="export-setup-obsidian-media")

    _click_in_view(app, settings, app.wait_for(root=settings, role="push button", name="Revoke"))
    app.wait_for(root=settings, role="label", name="Not set: images won't be included",
                 timeout=10)
    app.stop()
    stored = _stored_destinations(app)[0]
    assert stored["includeMedia"] is True, stored
    assert not stored.get("mediaFolderBookmark") and not stored.get("vaultBookmark"), stored
