"""Global hot keys on X11: with no bindings of their own, Alt+Space shows the capture panel
from anywhere and hides it again, and Alt+Shift+Space opens it holding the copied text, which
Return appends to the note open in the editor."""

import subprocess
import time

from kestrow_e2e import copy_text, wait_until

PANEL_TITLE = "Text Capture"


def _visible_panels():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{PANEL_TITLE}$"],
                           capture_output=True, text=True)
    return [line for line in found.stdout.split() if line]


def _press(keys):
    # A real key press on the display (XTest), as a key pressed with another program in front.
    subprocess.run(["xdotool", "key", keys], check=True)


def test_the_global_hot_keys_toggle_the_panel_and_capture_the_clipboard(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\npost office\n"})
    window = app.window()
    wait_until(lambda: "Errands" in window.name, timeout=30, message="Errands open in the window")
    app.click_editor()

    _press("alt+space")
    wait_until(lambda: _visible_panels(), timeout=10, message="the capture panel shown")
    time.sleep(0.5)
    _press("alt+space")
    wait_until(lambda: not _visible_panels(), timeout=10, message="the capture panel hidden")

    copy_text("stamps")
    _press("alt+shift+space")
    wait_until(lambda: _visible_panels(), timeout=10, message="the capture panel shown")
    field = app.wait_for(name="Capture bar input", timeout=10)
    # The capture page takes keys once it has drawn its field and loaded the text.
    app.wait_page_drawn(field, _visible_panels()[0], text=True)
    app.screenshot(name="clipboard-hot-key")
    app.key("Return")
    wait_until(lambda: not _visible_panels(), timeout=10, message="the capture panel hidden")
    app.wait_until(lambda: app.read_note("Errands").rstrip().endswith("stamps"), timeout=15,
                   message="the copied text at the end of Errands")
