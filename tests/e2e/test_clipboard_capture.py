"""Clipboard capture: the running program's "clipboard-capture" action (run from outside with
gapplication, as a desktop shortcut runs it) and Capture > Capture Clipboard open the capture
panel already holding the copied text; Return appends it to the note open in the editor, and the
same action while the panel is shown hides it without reading the clipboard."""

import os
import subprocess
import time

import pyatspi

from kestrow_e2e import copy_text, wait_until

PANEL_TITLE = "Text Capture"


def _visible_panels():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{PANEL_TITLE}$"],
                           capture_output=True, text=True)
    return [line for line in found.stdout.split() if line]


def _copy(text):
    # xclip stays behind to serve the selection until another owner takes it.
    copy_text(text)


def _action(app, name):
    subprocess.run(["gapplication", "action", "com.norv.Kestrow", name],
                   env=app._environment, check=True, timeout=30)


def _start(kestrow):
    """The program's own vault (so it owns its bus name), with "Groceries" open."""
    app = kestrow.start(vault=None, wait=False)
    app.vault.mkdir(parents=True)
    app.note_path("Groceries").write_text("# Groceries\nbread\n", encoding="utf-8")
    app.launch()
    window = app.window()
    wait_until(lambda: "Groceries" in window.name, timeout=30,
               message="Groceries open in the window")
    app.click_editor()
    return app


def _submit_and_check(app, expected):
    field = app.wait_for(name="Capture bar input", timeout=10)
    app.wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED),
                   timeout=10, message="the keyboard focus in the capture field")
    # The capture page takes keys once it has drawn its field and loaded the text.
    app.wait_page_drawn(field, _visible_panels()[0], text=True)
    app.screenshot(name="clipboard-capture")
    app.key("Return")
    wait_until(lambda: not _visible_panels(), timeout=10, message="the capture panel hidden")
    app.wait_until(lambda: app.read_note("Groceries").rstrip().endswith(expected), timeout=15,
                   message=f"{expected!r} at the end of Groceries")


def test_the_clipboard_action_opens_the_bar_with_the_copied_text(kestrow):
    app = _start(kestrow)
    _copy("milk")
    _action(app, "clipboard-capture")
    wait_until(lambda: _visible_panels(), timeout=10, message="the capture panel shown")
    _submit_and_check(app, "milk")
    assert "bread" in app.read_note("Groceries")


def test_the_menu_command_captures_and_a_second_run_hides_the_bar(kestrow):
    app = _start(kestrow)
    _copy("two words")
    app.click(app.wait_for(role="menu item", name="Capture"))
    app.click_popup_item(app.wait_for(role="menu item", name="Capture Clipboard", timeout=5))
    wait_until(lambda: _visible_panels(), timeout=10, message="the capture panel shown")
    # Shown: the action hides it and the note is left alone.
    time.sleep(0.5)
    _action(app, "clipboard-capture")
    wait_until(lambda: not _visible_panels(), timeout=10, message="the capture panel hidden")
    _action(app, "text-capture")
    wait_until(lambda: _visible_panels(), timeout=10, message="the capture panel shown again")
    _action(app, "text-capture")
    wait_until(lambda: not _visible_panels(), timeout=10, message="the capture panel hidden again")
    _action(app, "clipboard-capture")
    wait_until(lambda: _visible_panels(), timeout=10, message="the capture panel shown")
    _submit_and_check(app, "two words")
