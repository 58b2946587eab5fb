"""Exports through the notes application's clipboard forms: the Apple Notes destination puts the
note's Notes-native item on the clipboard, the Apple Notes (Shortcut) destination puts its rich
text there and asks the handler of the "shortcuts" URL scheme to run the Shortcut (without one
the export fails saying so, the user's clipboard comes back and the window comes to the front
with the settings listing the error), the rendered pane's export
button sends the note to the destinations, and its copy button follows the "copyFormat"
setting."""

import base64
import json
import os
import subprocess
import time
import uuid

from kestrow_e2e import REPO, move_pointer, wait_until

NOTE = "# Plan\n+ buy paper\n* call Ana\n"


def destination(preset: str, name: str, transport: str, **fields) -> dict:
    record = {"uuid": str(uuid.uuid4()).upper(), "id": preset, "displayName": name,
              "transport": transport, "format": "markdown", "fileExtension": "md"}
    record.update(fields)
    return record


def clipboard(target: str) -> bytes:
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target],
                            capture_output=True, timeout=10)
    return result.stdout if result.returncode == 0 else b""


def targets() -> list[str]:
    return clipboard("TARGETS").decode(errors="replace").split()


def open_note(app):
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Plan", timeout=30)
    return pane


def test_the_apple_notes_destination_puts_the_notes_item_on_the_clipboard(kestrow):
    notes = destination("appleNotes", "Apple Notes", "clipboard")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([notes])})
    open_note(app)
    app.key("ctrl+e")
    # The toolkit lists the Notes item under its own name but serves only MIME-named flavours to
    # other programs, so its bytes are not read here.
    wait_until(lambda: "com.apple.notes.richtext" in targets(), timeout=15,
               message="the Notes item on the clipboard")
    text = clipboard("UTF8_STRING").decode()
    assert "buy paper" in text and "call Ana" in text, text


def test_a_shortcut_without_a_handler_fails_and_the_clipboard_comes_back(kestrow):
    shortcut = destination("appleNotesShortcut", "Apple Notes (Shortcut)", "shortcut")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([shortcut])},
                        environment={"G_MESSAGES_DEBUG": "com.norv.Kestrow"})
    open_note(app)
    # What the user had copied before the export.
    subprocess.run(["xclip", "-selection", "clipboard"], input=b"copied before", check=True,
                   timeout=10)
    wait_until(lambda: clipboard("UTF8_STRING") == b"copied before", timeout=10,
               message="the user's text on the clipboard")
    app.key("ctrl+e")
    app.wait_until(lambda: "open failed" in app.log_text(), timeout=20,
                   message="the Shortcut run refused for want of a handler")
    # The failure opens the settings, where the export errors are listed.
    app.wait_for(name="Settings", role="filler", timeout=15)
    wait_until(lambda: clipboard("UTF8_STRING") == b"copied before", timeout=15,
               message="the user's clipboard put back after the Shortcut phase")


def _stacking() -> list[int]:
    """The root window's children, bottom first (xwininfo lists the top one first)."""
    listing = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True,
                             check=True, timeout=10).stdout
    return [int(line.split()[0], 16) for line in reversed(listing.splitlines())
            if line.strip().startswith("0x")]


def _above(upper: int, lower: int) -> bool:
    order = _stacking()
    return upper in order and lower in order and order.index(upper) > order.index(lower)


def test_a_failed_export_brings_the_window_and_its_settings_to_the_front(kestrow):
    shortcut = destination("appleNotesShortcut", "Apple Notes (Shortcut)", "shortcut")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([shortcut])},
                        environment={"G_MESSAGES_DEBUG": "com.norv.Kestrow"})
    open_note(app)
    window = int(subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True,
                                check=True, timeout=10).stdout.strip())
    # Another program's window over the whole screen; the keyboard stays with kestrow's window.
    other = subprocess.Popen(["xmessage", "-geometry", "1400x900+0+0", "another program"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def other_window():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
                                   capture_output=True, text=True, timeout=10).stdout.split()
            return int(found[0]) if found else None
        wait_until(lambda: other_window() is not None and _above(other_window(), window),
                   timeout=10, message="the other program's window over kestrow's")
        assert app.find(name="Settings", role="filler") is None
        app.key("ctrl+e")
        app.wait_until(lambda: "open failed" in app.log_text(), timeout=20,
                       message="the Shortcut run refused for want of a handler")
        wait_until(lambda: _above(window, other_window()), timeout=15,
                   message="kestrow's window brought over the other program's")
        app.wait_for(name="Settings", role="filler", timeout=15)
    finally:
        other.terminate()
        other.wait(timeout=10)


def install_shortcuts_handler(app, reply_suffix: str):
    """Registers a program for shortcuts: links that logs the link and answers on its x-error
    reply, as the Shortcuts application would."""
    log = app.root / "shortcuts.log"
    script = app.root / "shortcuts-handler"
    script.write_text(
        "#!/usr/bin/python3\n"
        "import subprocess, sys, urllib.parse\n"
        f"open({str(log)!r}, 'a').write(sys.argv[1] + '\\n')\n"
        "query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(sys.argv[1]).query))\n"
        f"subprocess.run(['gio', 'open', query['x-error'] + {reply_suffix!r}])\n")
    script.chmod(0o755)
    applications = app.data / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / "shortcuts-handler.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Shortcuts handler\n"
        f"Exec={script} %u\nMimeType=x-scheme-handler/shortcuts;\nNoDisplay=true\n")
    mimeapps = app.config / "mimeapps.list"
    known = mimeapps.read_text() if mimeapps.exists() else "[Default Applications]\n"
    if "[Default Applications]" not in known:
        known += "[Default Applications]\n"
    mimeapps.write_text(known.replace(
        "[Default Applications]\n",
        "[Default Applications]\nx-scheme-handler/shortcuts=shortcuts-handler.desktop\n", 1))
    return log


def test_a_registered_shortcuts_handler_runs_the_shortcut_and_its_report_comes_back(kestrow):
    # On the program's own vault: a launch with a vault of its own runs as a separate instance,
    # which the handler's reply would not reach.
    shortcut = destination("appleNotesShortcut", "Apple Notes (Shortcut)", "shortcut",
                           vault="  Notes Inbox ", folder="Work")
    app = kestrow.start(vault=None, wait=False,
                        settings={"exportDestinations": json.dumps([shortcut])},
                        environment={"G_MESSAGES_DEBUG": "com.norv.Kestrow"})
    app.vault.mkdir(parents=True, exist_ok=True)
    app.note_path("Plan.kestrow").write_text(NOTE, encoding="utf-8")
    env = dict(app._environment)
    subprocess.run([str(REPO / "scripts" / "install-desktop-entry"), str(app.program)],
                   env=env, check=True, timeout=60)
    log = install_shortcuts_handler(app, "&errorMessage=No%20folder")
    app.launch()
    open_note(app)
    app.key("ctrl+e")
    wait_until(lambda: log.exists() and log.read_text().strip(), timeout=20,
               message="the Shortcut run handed to the registered handler")
    url = log.read_text().splitlines()[0]
    assert url.startswith("shortcuts://x-callback-url/run-shortcut?name=Notes%20Inbox"
                          "&input=text&text=Work&x-success=kestrow%3A%2F%2F"), url
    app.wait_until(lambda: "Shortcut run" in app.log_text() and "error No folder"
                   in app.log_text(), timeout=30, message="the Shortcut's report taken")
    # The report was an error: the run failed, and the settings show where its error is kept.
    app.wait_for(name="Settings", role="filler", timeout=15)
    # The note stays on the clipboard as the Shortcut was handed it: rich text.
    assert "text/rtf" in targets()


def _rest_in_toolbar(app, pane):
    box = app.box(pane)
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
    time.sleep(0.3)
    move_pointer(box.x + box.width // 2, box.y + box.height - 20)
    time.sleep(0.8)  # the toolbar shows after a 0.3 s rest and a fade


def test_the_panes_export_button_sends_the_note_to_its_destinations(kestrow, tmp_path):
    target = tmp_path / "exports"
    target.mkdir()
    info = os.stat(target)
    grant = json.dumps({"path": str(target), "device": str(info.st_dev),
                        "inode": str(info.st_ino)})
    folder = destination("customFolder", "Custom Folder", "folder",
                         folderBookmark=base64.b64encode(grant.encode()).decode())
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([folder])})
    pane = open_note(app)
    _rest_in_toolbar(app, pane)
    button = app.wait_for(role="push button", name="Export to Custom Folder", timeout=10)
    app.click(button)
    exported = wait_until(lambda: sorted(target.glob("*.md")), timeout=15,
                          message="the note written by the export button")
    assert [path.name for path in exported] == ["Plan.md"]
    assert "buy paper" in exported[0].read_text(encoding="utf-8")


def test_the_panes_copy_button_follows_the_copy_format(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"copyFormat": "appleNotes"})
    pane = open_note(app)
    _rest_in_toolbar(app, pane)
    app.click(app.wait_for(role="push button", name="Copy", timeout=10))
    wait_until(lambda: "com.apple.notes.richtext" in targets(), timeout=15,
               message="the note in the notes application's form")
    assert "buy paper" in clipboard("UTF8_STRING").decode()
