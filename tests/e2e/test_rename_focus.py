"""Note > Rename puts the caret in the title field with the title selected."""

import time

from kestrow_e2e import wait_until


def test_rename_selects_the_title_so_typing_replaces_it(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\nbody\n"})
    window = app.window()
    wait_until(lambda: "Plan" in window.name, message="the note's title on the window")
    app.click(app.wait_for(role="menu item", name="Note"))
    app.click_popup_item(app.wait_for(role="menu item", name="Rename Note\u2026", timeout=5))
    # The page takes the focus once the menu has closed.
    time.sleep(0.5)
    app.type_text("Groceries")
    # Typed over the selected title, not after it.
    wait_until(lambda: "Groceries" in window.name and "PlanGroceries" not in window.name,
               timeout=10, message="the typed title in place of the old one")
