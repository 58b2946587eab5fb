"""Where the keys go once something above or beside the editor closes, from the keyboard alone:
the "File changed on disk" banner answered with Reload or Dismiss, the notice under it closed
with OK, the text pane shown again, the rendered pane hidden while it held the focus, the
capture bar closed by Escape or by a capture. Each time the editor takes the keyboard focus
back, so that what is typed next reaches the note's file. Escape that ends a search of the note
browser after the focus went down to the results leaves the focus in the note list."""

import os
import subprocess
import time

import pyatspi
import pytest

from kestrow_e2e import wait_until

NOTE = "# Clocks\nfirst line\n"


def _rename_over(path, text):
    temporary = path.with_name(f".{path.name}.outside")
    temporary.write_text(text, encoding="utf-8")
    os.replace(temporary, path)


def _focused(accessible) -> bool:
    return accessible.getState().contains(pyatspi.STATE_FOCUSED)


def _tab_to(app, accessible, key, what, presses=8):
    """Presses `key` until `accessible` holds the keyboard focus."""
    for _ in range(presses):
        if _focused(accessible):
            return
        app.key(key)
        time.sleep(0.2)
    wait_until(lambda: _focused(accessible), timeout=2, message=f"{what} reached by {key}")


def _typing_reaches_the_note(app, name, marker):
    """Types `marker` where the focus is now: the editor saves it into the note's file."""
    editor = app.editor()
    app.wait_until(lambda: _focused(editor), timeout=10, message="the focus back in the editor")
    app.type_text(marker)
    app.wait_until(lambda: marker in app.read_note(name), timeout=10,
                   message=f"'{marker}' typed after the step saved in the note")


def _banner_over_typing(app):
    app.wait_for(name="Rendered note", timeout=30)
    app.click_editor()
    app.type_text("abc")
    _rename_over(app.note_path("Clocks"), "# Clocks\nfrom outside\n")
    app.settled_box(app.wait_for(role="label", name="File changed on disk", timeout=10))


def test_reload_from_the_keyboard_gives_the_editor_the_keys(kestrow):
    app = kestrow.start(notes={"Clocks.kestrow": NOTE})
    _banner_over_typing(app)
    reload = app.wait_for(role="push button", name="Reload")
    _tab_to(app, reload, "ctrl+shift+Tab", "Reload")
    app.key("space")
    app.wait_until(lambda: app.find(role="label", name="File changed on disk") is None,
                   timeout=10, message="the banner gone")
    _typing_reaches_the_note(app, "Clocks", "qrl")
    assert "from outside" in app.read_note("Clocks")


def test_dismiss_and_the_notices_ok_from_the_keyboard_give_the_editor_the_keys(kestrow):
    app = kestrow.start(notes={"Clocks.kestrow": NOTE})
    _banner_over_typing(app)
    dismiss = app.wait_for(role="push button", name="Dismiss")
    _tab_to(app, dismiss, "ctrl+shift+Tab", "Dismiss")
    app.key("space")
    notice = "“Clocks” changed on disk; that version was kept as the note “Clocks 2”."
    shown = app.wait_for(role="label", name=notice, timeout=10)
    _typing_reaches_the_note(app, "Clocks", "wds")
    assert "abc" in app.read_note("Clocks")

    ok = app.wait_for(root=shown.parent, role="push button", name="OK")
    _tab_to(app, ok, "ctrl+shift+Tab", "the notice's OK")
    app.key("space")
    app.wait_until(lambda: app.find(role="label", name=notice) is None, timeout=10,
                   message="the notice closed")
    _typing_reaches_the_note(app, "Clocks", "okk")


def test_the_editor_takes_the_keys_when_the_panes_come_and_go(kestrow):
    app = kestrow.start(notes={"Clocks.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.click_editor()
    editor = app.editor()

    # Hiding the text pane leaves the keys to the rendered pane; showing it again gives them
    # back to the editor.
    app.key("ctrl+shift+r")
    app.wait_until(lambda: not _focused(editor), timeout=10, message="the editor hidden")
    app.key("ctrl+shift+r")
    _typing_reaches_the_note(app, "Clocks", "tpx")

    # The rendered pane hidden while one of its buttons holds the focus.
    expand = app.wait_for(root=pane, role="push button", name="Expand metadata", timeout=10)
    _tab_to(app, expand, "ctrl+Tab", "the rendered pane's metadata button", presses=12)
    app.key("ctrl+r")
    app.wait_until(lambda: app.find(name="Rendered note") is None, timeout=10,
                   message="the rendered pane hidden")
    _typing_reaches_the_note(app, "Clocks", "rpy")


def _focus_within(accessible) -> bool:
    if accessible is None:
        return False
    if _focused(accessible):
        return True
    return any(_focus_within(accessible.getChildAtIndex(index))
               for index in range(accessible.childCount))


def test_escape_ending_a_browser_search_gives_the_list_the_keys(kestrow):
    app = kestrow.start(notes={"Alpha.kestrow": "Alpha\n- first of alpha\n",
                               "Gamma.kestrow": "Gamma\n- first of gamma\n"}, wait=False)
    now = time.time()
    for offset, name in enumerate(["Alpha", "Gamma"]):
        os.utime(app.note_path(name), (now - 60 * offset, now - 60 * offset))
    app.launch()
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=30, message="Alpha open in the window")
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=10)
    app.wait_for(root=browser, name="Gamma", timeout=10)
    app.key("ctrl+f")
    search = app.wait_for(root=browser, name="Search", timeout=10)
    app.wait_until(lambda: _focused(search), timeout=10, message="the search field focused")
    app.type_text("gam")
    app.wait_for(root=browser, text="1 of 2 notes", timeout=10)
    # Down takes the focus to the first result; Escape then ends the search.
    app.key("Down")
    app.wait_until(lambda: not _focused(search), timeout=10, message="the focus on the results")
    app.key("Escape")
    app.wait_for(root=browser, name="Alpha", timeout=10)
    note_list = app.wait_for(root=browser, name="Note list", timeout=10)
    app.wait_until(lambda: _focus_within(note_list), timeout=10,
                   message="the keyboard focus in the note list")
    # The list's keys work: Return opens the highlighted note, whose text takes the typing.
    app.key("Return")
    app.wait_until(lambda: app.find(name="Notes") is None, timeout=10, message="the browser gone")
    opened = "Gamma" if "Gamma" in window.name else "Alpha"
    app.key("ctrl+End")
    _typing_reaches_the_note(app, opened, "esc")


def _visible_capture_panels():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Text Capture$"],
                           capture_output=True, text=True)
    return [line for line in found.stdout.split() if line]


@pytest.mark.parametrize("closing", ["Escape", "Return"], ids=["escape", "capture"])
def test_the_window_the_capture_bar_came_from_gets_the_keys_back(kestrow, closing):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy milk\n"})
    window = app.window()
    wait_until(lambda: "Errands" in window.name, timeout=30, message="Errands open")
    app.wait_for(name="Rendered note", timeout=30)
    app.click_editor()
    app.click(app.wait_for(role="menu item", name="Capture"))
    app.click_popup_item(app.wait_for(role="menu item", name="Open Text Capture", timeout=5))
    wait_until(lambda: _visible_capture_panels(), timeout=10, message="the capture panel shown")
    field = app.wait_for(name="Capture bar input", timeout=10)
    app.wait_until(lambda: _focused(field), timeout=10,
                   message="the keyboard focus in the capture field")
    app.wait_page_drawn(field, _visible_capture_panels()[0])
    app.type_text("+ call bob")
    app.key(closing)
    wait_until(lambda: not _visible_capture_panels(), timeout=10,
               message="the capture panel hidden")
    if closing == "Return":
        app.wait_until(lambda: "call bob" in app.read_note("Errands"), timeout=10,
                       message="the captured task in the note")
    app.key("ctrl+End")
    _typing_reaches_the_note(app, "Errands", "zqc")
