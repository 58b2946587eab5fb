"""Settings ▸ Data lists the vault's snapshots and brings one note, or the whole vault, back from
one of them: the note picker filters the snapshot's notes and its "Restore" puts the snapshot's
text into the note's file; a full restore asks first and leaves a safety snapshot. Settings ▸
Shortcuts records a new key for a command, which then runs it (a combination another command
holds asks first; Tab leaves a recording with the old key kept), and a new key for text capture
opens the capture bar at once."""

import base64
import hashlib
import json
import os
import subprocess
import time
import zipfile

import pyatspi

from kestrow_e2e import wait_until

STAMP = "20240305-140709"
OLD_PLAN = "# Plan\n+ the snapshot's plan\n"
NEW_PLAN = "# Plan\n+ today's plan\n"


def _snapshot_folder(app):
    path = os.path.realpath(app.vault)
    digest = hashlib.sha256(path.encode("utf-8")).hexdigest()[:16]
    return app.data / "Kestrow" / "vault-snapshots" / digest


def _write_snapshot(app, notes: dict[str, str]):
    """A snapshot archive as the program writes them: one top folder named after the stamp,
    the vault's files below it, and its metadata beside it."""
    folder = _snapshot_folder(app)
    folder.mkdir(parents=True)
    archive = folder / f"{STAMP}.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as opened:
        for name, text in notes.items():
            opened.writestr(f"{STAMP}/{name}", text)
    metadata = {
        "version": 1,
        "createdAt": "2024-03-05T14:07:09Z",
        "vaultPath": os.path.realpath(app.vault),
        "manifestHash": "0" * 64,
        "noteCount": len(notes),
        "sidecarCount": 0,
        "skippedDatalessPaths": ["Later.kestrow"],
        "zipBytes": archive.stat().st_size,
    }
    (folder / f"{STAMP}.json").write_text(json.dumps(metadata), encoding="utf-8")


def _open_settings_tab(app, tab):
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name=tab))
    return settings


def test_a_note_comes_back_from_a_snapshot_through_the_data_settings(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NEW_PLAN, "Errands.kestrow": "# Errands\n"},
                        wait=False)
    (app.vault / "Projects").mkdir()
    _write_snapshot(app, {"Plan.kestrow": OLD_PLAN, "Errands.kestrow": "# Errands\n",
                          "Projects/Roadmap.kestrow": "# Roadmap\n"})
    app.launch()
    app.wait_for(name="Rendered note", timeout=30)

    settings = _open_settings_tab(app, "Data")
    app.wait_for(root=settings, role="label", name="SNAPSHOTS", timeout=10)
    app.wait_for(root=settings, role="label",
                 name="3 notes · " + _size_text(app) + " · 1 file not downloaded")
    # The section may lie below the visible part of the tab: its buttons are pressed as
    # assistive technology does.
    app.activate(app.wait_for(root=settings, role="push button", name="Restore Note…"))

    picker = app.wait_for(role="frame", name="Restore a Note", timeout=10)
    app.wait_for(root=picker, role="label", name="Roadmap", timeout=10)
    app.wait_for(root=picker, role="label", name="Projects")
    app.click(app.wait_for(root=picker, role="text", name="Filter notes"))
    app.type_text("Plan")
    wait_until(lambda: app.find(root=picker, role="label", name="Roadmap") is None, timeout=10,
               message="the filter leaves only Plan")
    app.wait_for(root=picker, role="label", name="Plan")
    app.click(app.wait_for(root=picker, role="push button", name="Restore"))

    app.wait_for(root=settings, role="label",
                 name="Restored “Plan”. The previous version moved to the Trash.", timeout=20)
    app.wait_until(lambda: app.read_note("Plan") == OLD_PLAN, timeout=10,
                   message="Plan holds the snapshot's text")
    assert app.read_note("Errands") == "# Errands\n"
    trash = app.data / "Trash" / "files"
    assert any(path.read_text(encoding="utf-8") == NEW_PLAN for path in trash.iterdir()), \
        "the previous version in the Trash"


def _size_text(app):
    size = (_snapshot_folder(app) / f"{STAMP}.zip").stat().st_size
    return f"{size} bytes" if size < 1000 else f"{round(size / 1000)} KB"


def _recorder(app, root, binding):
    return app.wait_for(root=root, role="push button", name=f"Shortcut: {binding}", timeout=10)


def test_a_recorded_shortcut_runs_its_command_and_a_taken_one_asks_first(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"})
    app.wait_for(name="Rendered note", timeout=30)
    settings = _open_settings_tab(app, "Shortcuts")
    app.wait_for(root=settings, role="label", name="GLOBAL", timeout=10)
    app.wait_for(root=settings, role="label", name="Works even when Kestrow is not focused")

    # Delete Note's long combination widens its field instead of being cut at both ends.
    def delete_note_recorder():
        for name in ("Shortcut: Shift+Ctrl+Backspace", "Shortcut: Shift+Ctrl+BackSpace"):
            found = app.find(root=settings, role="push button", name=name)
            if found is not None:
                return found
        return None
    wait_until(lambda: delete_note_recorder() is not None, timeout=10,
               message="Delete Note's recorder")
    wide = app.settled_box(delete_note_recorder())
    narrow = app.settled_box(_recorder(app, settings, "Ctrl+N"))
    assert wide.width > narrow.width and wide.height == narrow.height, (wide, narrow)

    # New Note: Ctrl+N becomes Ctrl+Alt+N. While the recorder records, Ctrl+N itself makes no
    # note: the accelerators are parked.
    app.click(_recorder(app, settings, "Ctrl+N"))
    app.wait_for(root=settings, role="push button", name="Recording shortcut", timeout=10)
    app.key("ctrl+alt+n")
    _recorder(app, settings, "Ctrl+Alt+N")
    assert sorted(app.note_names()) == ["Plan"]

    # Ctrl+P belongs to the command palette: recording it for New Note asks first.
    app.click(_recorder(app, settings, "Ctrl+Alt+N"))
    app.key("ctrl+p")
    app.wait_for(root=settings, role="label", name="Already used by Command Palette", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Cancel"))
    wait_until(lambda: app.find(root=settings, role="label",
                                name="Already used by Command Palette") is None,
               timeout=10, message="the conflict line gone")
    _recorder(app, settings, "Ctrl+Alt+N")
    _recorder(app, settings, "Ctrl+P")

    # Shift+Tab, and Tab, leave a recording from the keyboard: the focus moves back, the
    # binding stays as it was and Shift+Tab binds nothing.
    for key in ("shift+Tab", "Tab"):
        recorder = _recorder(app, settings, "Ctrl+T")
        app.click(recorder)
        app.wait_for(root=settings, role="push button", name="Recording shortcut", timeout=10)
        app.key(key)
        recorder = _recorder(app, settings, "Ctrl+T")
        wait_until(lambda: not recorder.getState().contains(pyatspi.STATE_FOCUSED), timeout=10,
                   message=f"{key} moved the focus off the recorder")
    assert app.find(root=settings, role="push button", name="Shortcut: Shift+Tab") is None

    # Escape while recording clears the binding and leaves the settings open.
    app.click(_recorder(app, settings, "Ctrl+T"))
    app.wait_for(root=settings, role="push button", name="Recording shortcut", timeout=10)
    app.key("Escape")
    wait_until(lambda: app.find(root=settings, role="push button", name="Shortcut: Ctrl+T")
               is None and app.find(root=settings, role="push button",
                                    name="Recording shortcut") is None,
               timeout=10, message="Browse Notes without a shortcut")
    assert app.find(name="Settings", role="filler") is not None

    # Escape closes the settings once no recorder records; the new key makes a note.
    app.key("Escape")
    wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
               message="the settings closed")
    app.key("ctrl+alt+n")
    app.wait_until(lambda: len(app.note_names()) == 2, timeout=15,
                   message="Ctrl+Alt+N made a note")
    app.key("ctrl+n")
    time.sleep(2)
    assert len(app.note_names()) == 2, "Ctrl+N makes no note any more"

    app.stop()
    stored = json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]
    bindings = json.loads(base64.b64decode(stored["shortcutBindings"]["data"]))
    # Ctrl is the stored command flag (0x100), Alt the option flag (0x800); N is key 0x2D.
    assert bindings["newNote"] == {"keyCode": 0x2D, "modifiers": 0x900}, bindings
    assert "showCommandPalette" not in bindings, bindings
    assert bindings["browseNotes"] is None, bindings


def test_a_full_restore_asks_first_and_keeps_a_safety_snapshot(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NEW_PLAN, "Errands.kestrow": "# Errands\n",
                               "Extra.kestrow": "# Extra\n"}, wait=False)
    _write_snapshot(app, {"Plan.kestrow": OLD_PLAN, "Errands.kestrow": "# Errands\n"})
    app.launch()
    app.wait_for(name="Rendered note", timeout=30)
    settings = _open_settings_tab(app, "Data")
    assert app.find(root=settings, role="label", name="Before restore") is None

    app.activate(app.wait_for(root=settings, role="push button", name="Restore…", timeout=10))
    alert = app.wait_for(name="Restore Snapshot", timeout=10)
    dialog = alert
    while dialog is not None and dialog.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT,
                                                          pyatspi.ROLE_FRAME):
        dialog = dialog.parent
    app.wait_for(root=dialog, contains="Your current notes are saved as a snapshot first")
    # The dialog's buttons read their label twice to AT-SPI ("Restore Restore").
    restore = app.wait_for(root=dialog, role="push button",
                           where=lambda button: button.name.split()[0] == "Restore")
    app.activate(restore)

    # Plan differed and Errands matched: both count; Extra, made since, went to the Trash.
    app.wait_for(root=settings, role="label", name="Restored 2 notes from the snapshot.",
                 timeout=30)
    assert app.read_note("Plan") == OLD_PLAN
    assert not app.note_path("Extra").exists()
    app.wait_for(root=settings, role="label", name="Before restore", timeout=10)


def _capture_panel_shown():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Text Capture$"],
                           capture_output=True, text=True)
    return bool(found.stdout.split())


def test_a_rebound_capture_key_opens_the_bar_without_a_restart(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"})
    app.wait_for(name="Rendered note", timeout=30)
    settings = _open_settings_tab(app, "Shortcuts")
    # At the bottom of the long panel, out of view: started as assistive technologies do.
    app.activate(_recorder(app, settings, "Alt+Space"))
    app.wait_for(root=settings, role="push button", name="Recording shortcut", timeout=10)
    # A system-wide key needs Ctrl, Alt or Super: Shift and a letter would take it from
    # every application.
    app.key("shift+a")
    app.wait_for(root=settings, role="label", name="Global shortcuts require Ctrl, Alt or Super",
                 timeout=10)
    app.key("ctrl+alt+space")
    _recorder(app, settings, "Ctrl+Alt+Space")
    assert app.find(root=settings, role="label",
                    name="Shortcut unavailable. Another app may be using it.") is None
    app.key("Escape")
    wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
               message="the settings closed")

    subprocess.run(["xdotool", "key", "alt+space"], check=True)
    time.sleep(2)
    assert not _capture_panel_shown(), "the old key no longer opens the bar"
    subprocess.run(["xdotool", "key", "ctrl+alt+space"], check=True)
    wait_until(_capture_panel_shown, timeout=10, message="the capture bar shown by the new key")


def test_shortcuts_cleared_by_an_upgrade_mark_their_tab_until_dismissed(kestrow):
    # The user's New Note sits on Select Line's default: the launch clears Select Line's.
    bindings = {"newNote": {"keyCode": 37, "modifiers": 4352}}
    app = kestrow.start(notes={"Plan.kestrow": NEW_PLAN},
                        settings={"shortcutBindings": json.dumps(bindings).encode()})
    app.wait_for(name="Rendered note", timeout=30)
    settings = _open_settings_tab(app, "Appearance")
    tab = app.wait_for(root=settings, role="push button", name="Shortcuts")
    assert tab.description == "Shortcuts cleared by an upgrade"
    assert app.wait_for(root=settings, role="push button", name="General").description == ""

    app.click(tab)
    from test_export_settings import _click_in_view
    _click_in_view(app, settings,
                   app.wait_for(root=settings, role="push button", name="Dismiss", timeout=10))
    wait_until(lambda: tab.description == "", timeout=10,
               message="the Shortcuts badge gone once the clear was dismissed")
