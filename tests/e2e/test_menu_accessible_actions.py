"""The menu bar's items chosen through their accessibility action, as a screen reader chooses
them (no pointer press, the pointer left on the menu's title): Duplicate Note, New Note, Pin Note
and Delete Note change the note list and the menus while the item is being activated, Duplicate
Note also opens the copy's rename field in the note browser; each runs once, the program keeps
answering and its log holds no toolkit critical."""

import datetime
import time

from kestrow_e2e import start_with_newest, wait_until


def _start(kestrow, notes, newest):
    app = start_with_newest(kestrow, newest, notes)
    window = app.window()
    wait_until(lambda: newest in window.name, timeout=30, message=f"{newest} open in the window")
    return app, window


def _choose(app, menu, item):
    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name=menu))
    app.activate(app.wait_for(root=bar, role="menu item", name=item, timeout=5))


def _answers(app):
    """The program still answers: its accessible tree reads, its log holds no critical."""
    time.sleep(1.0)
    assert app.is_running()
    assert app.wait_for(role="menu bar", timeout=10) is not None
    log = app.log_text()
    assert "Gtk-CRITICAL" not in log and "GLib-GObject-CRITICAL" not in log, log[-4000:]


def test_duplicate_and_new_note_through_the_accessibility_action(kestrow):
    app, window = _start(kestrow, {"Plan.kestrow": "Plan\n- first step\n"}, "Plan")

    _choose(app, "Note", "Duplicate Note")
    wait_until(lambda: "Plan (2)" in app.note_names(), timeout=15, message="the copy written")
    _answers(app)
    assert app.read_note("Plan (2)") == "Plan\n- first step\n"
    assert app.read_note("Plan") == "Plan\n- first step\n"
    app.key("Escape")
    app.key("Escape")

    today = datetime.date.today().isoformat()
    _choose(app, "File", "New Note")
    wait_until(lambda: today in app.note_names(), timeout=15, message="the new note written")
    _answers(app)
    wait_until(lambda: today in window.name, timeout=15, message="the new note open")
    assert sorted(app.note_names()) == sorted(["Plan", "Plan (2)", today])


def test_pin_and_delete_through_the_accessibility_action(kestrow):
    app, window = _start(kestrow, {"Plan.kestrow": "Plan\n- first step\n",
                                   "Other.kestrow": "Other\n"}, "Plan")

    _choose(app, "Note", "Pin Note")
    _answers(app)
    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name="Note"))
    app.wait_for(root=bar, role="menu item", name="Unpin Note", timeout=10)
    app.key("Escape")

    _choose(app, "Note", "Delete Note\u2026")
    wait_until(lambda: "Plan" not in app.note_names(), timeout=15, message="Plan deleted")
    _answers(app)
    assert app.note_names() == ["Other"]

    # In the note browser the same items act on the highlighted note.
    _choose(app, "Note", "Duplicate Note")
    wait_until(lambda: "Other (2)" in app.note_names(), timeout=15, message="the copy written")
    _answers(app)
    assert app.read_note("Other (2)") == "Other\n"
