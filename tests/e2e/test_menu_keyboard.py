"""The menus from the keyboard alone: F10 opens the bar's first menu, Right and Left walk the bar
(Left from the first menu wraps to Help), Down walks a menu and Return runs its item (File ▸
Open Today's Note makes and opens today's note; Help ▸ Kestrow Cheat Sheet shows the cheat
sheet); Escape closes the menu and the keys go on to the note. A browser row's menu, opened by
a right click, takes Down and Return the same way (Copy makes "Gamma (2)"), and Escape closes
it with the browser still shown."""

import datetime
import os
import time

from kestrow_e2e import move_pointer, wait_until


def _keys(app, *keys):
    """Each key on its own, a moment apart, as a person presses them."""
    for key in keys:
        app.key(key)
        time.sleep(0.3)


def _park_pointer(app):
    # The pointer resting over a menu would pick its item by hovering.
    box = app.box(app.window())
    move_pointer(box.x + box.width - 20, box.y + box.height - 20)


def test_the_bar_is_walked_and_its_items_run_by_keys(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\nalpha\n"})
    window = app.window()
    wait_until(lambda: "Plan" in window.name, timeout=30, message="Plan open in the window")
    app.click_editor()
    _park_pointer(app)

    # File is the second menu; its second item is Open Today's Note.
    _keys(app, "F10", "Right", "Down", "Return")
    today = datetime.date.today().isoformat()
    wait_until(lambda: today in window.name, timeout=15, message="today's note open")
    wait_until(lambda: (app.vault / f"{today}.kestrow").exists(), timeout=15,
               message="today's note in the vault")

    # Left from the first menu wraps to Help, whose first item is the cheat sheet.
    app.click_editor()
    _park_pointer(app)
    _keys(app, "F10", "Left", "Return")
    app.wait_for(name="Cheat Sheet", role="scroll pane", timeout=15)


def test_escape_closes_a_menu_opened_by_f10_and_the_keys_reach_the_note(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\nalpha\n"})
    app.click_editor()
    _park_pointer(app)
    _keys(app, "F10", "Right", "Right", "Escape")
    app.type_text(" typed")
    wait_until(lambda: app.read_note("Plan").endswith("alpha\n typed")
               or app.read_note("Plan").endswith("alpha typed"), timeout=10,
               message="the keys after Escape in the note")


def test_a_browser_rows_menu_takes_down_and_return(kestrow):
    notes = {"Plan.kestrow": "Plan\n- first of plan\n", "Gamma.kestrow": "Gamma\n- first\n"}
    app = kestrow.start(notes=notes, wait=False)
    now = time.time()
    os.utime(app.note_path("Gamma.kestrow"), (now - 60, now - 60))
    app.launch()
    window = app.window()
    wait_until(lambda: "Plan" in window.name, timeout=30, message="Plan open in the window")
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=10)
    gamma = app.wait_for(root=browser, name="Gamma")

    app.click(gamma, button=3, at=(0.1, 0.5))
    app.wait_for(role="menu item", name="Pin", timeout=5)
    _park_pointer(app)
    _keys(app, "Escape")
    wait_until(lambda: app.find(role="menu item", name="Pin") is None, timeout=5,
               message="the row's menu closed by Escape")
    assert app.find(name="Notes") is not None, "Escape closed the menu, not the browser"

    # Pin, Pin to Slot…, Rename, Copy.
    app.click(gamma, button=3, at=(0.1, 0.5))
    app.wait_for(role="menu item", name="Pin", timeout=5)
    _park_pointer(app)
    _keys(app, "Down", "Down", "Down", "Return")
    wait_until(lambda: (app.vault / "Gamma (2).kestrow").exists(), timeout=10,
               message="Copy chosen by keys makes Gamma (2)")
