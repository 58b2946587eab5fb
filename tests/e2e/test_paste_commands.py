"""Edit ▸ Paste and Match Style and Paste as Table follow the other editor commands: with text on
the clipboard they are on while the note's text is shown, and off while the text pane is hidden
or the note browser is shown, where Shift+Ctrl+V writes nothing into the note behind."""

import time

import pyatspi

from kestrow_e2e import copy_text, wait_until

PASTES = ("Paste and Match Style", "Paste as Table")
NOTE = "# Plan\nalpha\n"


def _sensitive(item) -> bool:
    return item.getState().contains(pyatspi.STATE_SENSITIVE)


def _paste_items_on(app, expected, message):
    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name="Edit"))
    items = [app.wait_for(root=bar, role="menu item", name=name, timeout=5) for name in PASTES]
    wait_until(lambda: all(_sensitive(item) == expected for item in items), timeout=5,
               message=message)
    app.key("Escape")


def test_the_paste_items_are_off_while_the_editor_is_not_shown(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    window = app.window()
    wait_until(lambda: "Plan" in window.name, timeout=30, message="Plan open in the window")
    app.click_editor()
    copy_text("A\tB\n1\t2")
    _paste_items_on(app, True, "the paste items on with the text shown")

    app.click_editor()
    app.key("shift+ctrl+r")
    wait_until(lambda: app.find(name="Note editor") is None, timeout=10,
               message="the text pane hidden")
    _paste_items_on(app, False, "the paste items off with the text pane hidden")
    app.key("shift+ctrl+v")
    time.sleep(1.5)
    assert app.read_note("Plan") == NOTE

    app.key("shift+ctrl+r")
    app.editor()
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=10)
    app.wait_for(root=browser, name="Plan")
    _paste_items_on(app, False, "the paste items off while browsing")
    app.key("shift+ctrl+v")
    time.sleep(1.5)
    assert app.read_note("Plan") == NOTE
