"""Capture > Open Text Capture shows the capture panel in front of the main window with the
capture field focused: a line typed there and Return goes into the note open in the editor and
the panel hides, and Ctrl+Return sends it the same way (while in the note's text Ctrl+Return
still opens a line below); Escape hides it without writing anything; Ctrl+[ while it is open
makes the next older note the target, so the capture is appended to that note's file. Tab keeps
the focus in the capture field."""

import os
import subprocess
import time

import pyatspi

from kestrow_e2e import wait_until

NOTES = {
    "Alpha.kestrow": "# Alpha\nfirst line\n",
    "Beta.kestrow": "# Beta\nolder note\n",
}
PANEL_TITLE = "Text Capture"


def _start(kestrow):
    app = kestrow.start(notes=NOTES, wait=False)
    now = time.time()
    for name, age in (("Alpha.kestrow", 0), ("Beta.kestrow", 600)):
        os.utime(app.note_path(name), (now - age, now - age))
    app.launch()
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=30, message="Alpha open in the window")
    app.click_editor()
    return app


def _visible_panels():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{PANEL_TITLE}$"],
                           capture_output=True, text=True)
    return [line for line in found.stdout.split() if line]


def _geometry(window_id):
    shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id],
                           capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in shown.split() if "=" in line)
    return {key: int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")}


def _open_capture(app):
    app.click(app.wait_for(role="menu item", name="Capture"))
    app.click_popup_item(app.wait_for(role="menu item", name="Open Text Capture", timeout=5))
    wait_until(lambda: _visible_panels(), timeout=10, message="the capture panel shown")
    field = app.wait_for(name="Capture bar input", timeout=10)
    app.wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED),
                   timeout=10, message="the keyboard focus in the capture field")
    # The capture page takes keys once it has drawn its field.
    app.wait_page_drawn(field, _visible_panels()[0])
    return field


def _hidden():
    wait_until(lambda: not _visible_panels(), timeout=10, message="the capture panel hidden")


def test_a_capture_from_the_menu_goes_into_the_open_note(kestrow):
    app = _start(kestrow)
    _open_capture(app)
    panels = _visible_panels()
    assert len(panels) == 1
    # 744 wide, centred across the 1400 x 900 screen, the card's bottom edge a quarter of the
    # height up: the panel's bottom edge is 900 - 225 + 32 from the top.
    box = _geometry(panels[0])
    assert box["WIDTH"] == 744
    assert abs(box["X"] - (700 - 372)) <= 1
    assert abs(box["Y"] + box["HEIGHT"] - (900 - 225 + 32)) <= 2
    app.screenshot(name="capture-panel")

    app.type_text("hello")
    app.key("Return")
    _hidden()
    app.wait_until(lambda: app.read_note("Alpha").rstrip().endswith("hello"), timeout=15,
                   message="the capture at the end of Alpha")

    # Escape cancels: hidden, nothing written.
    before = app.read_note("Alpha")
    _open_capture(app)
    app.type_text("dropped")
    app.key("Escape")
    _hidden()
    time.sleep(2.5)
    assert app.read_note("Alpha") == before
    assert "dropped" not in app.read_note("Beta")


def test_tab_keeps_the_focus_in_the_capture_field(kestrow):
    # The field is the bar's one control, and Tab has no meaning in it: Tab and Shift+Tab leave
    # the focus and the text where they are, so typing goes on into the capture.
    app = _start(kestrow)
    field = _open_capture(app)
    app.type_text("one")
    app.key("Tab")
    time.sleep(0.5)
    assert field.getState().contains(pyatspi.STATE_FOCUSED)
    app.type_text(" two")
    app.key("Tab", "Tab", "shift+Tab")
    time.sleep(0.5)
    app.type_text(" three")
    app.key("Return")
    _hidden()
    app.wait_until(lambda: app.read_note("Alpha").rstrip().endswith("one two three"), timeout=15,
                   message="the whole capture at the end of Alpha")


def test_ctrl_return_sends_the_capture_as_return_does(kestrow):
    app = _start(kestrow)
    # In the note's text the key keeps its own command: a new line below the caret's.
    app.key("ctrl+Home")
    app.key("ctrl+Return")
    app.type_text("below title")
    app.wait_until(lambda: app.read_note("Alpha").startswith("# Alpha\nbelow title\nfirst line"),
                   timeout=15, message="Ctrl+Return in the note opens a line below")

    _open_capture(app)
    app.type_text("by ctrl return")
    app.key("ctrl+Return")
    _hidden()
    app.wait_until(lambda: app.read_note("Alpha").rstrip().endswith("by ctrl return"),
                   timeout=15, message="the capture at the end of Alpha")


def test_ctrl_bracket_sends_the_capture_to_the_next_older_note(kestrow):
    app = _start(kestrow)
    _open_capture(app)
    app.key("ctrl+bracketleft")
    time.sleep(0.3)
    app.type_text("for beta")
    app.key("Return")
    _hidden()
    app.wait_until(lambda: "for beta" in app.read_note("Beta"), timeout=15,
                   message="the capture appended to Beta")
    assert "for beta" not in app.read_note("Alpha")
    # The key stayed with the panel: the field got no "[" and the main window kept Alpha.
    assert "[" not in app.read_note("Beta")
