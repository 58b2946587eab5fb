"""A click on a table cell copies its text, a right-click offers "Copy Cell", "Copy Row" and
"Copy Table", and a click on a cell leaves the rest of the pane's clicks as they were. A named
table's title copies the whole table on a primary click only; a secondary click offers "Copy
Table"."""

import subprocess

from kestrow_e2e import copy_text, move_pointer, wait_until

NOTE = """# Garden
&&
Crop | Kilograms
Beans | 4
Potatoes | 10
&&
* water the seedlings
"""


def clipboard() -> str:
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"],
                            capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else ""


def cell(app, grid, name):
    return app.wait_for(root=grid, role="label", name=name)


def test_cells_and_rows_are_copied_from_clicks_and_the_cell_menu(kestrow):
    app = kestrow.start(notes={"Garden.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note")
    grid = app.wait_for(root=pane, name="Table")
    beans = cell(app, grid, "Beans")
    move_pointer(1, 1)

    app.click(beans, at=(0.2, 0.5))
    wait_until(lambda: clipboard() == "Beans", timeout=10,
               message=f"the clicked cell's text on the clipboard (it holds {clipboard()!r})")

    app.click(cell(app, grid, "10"), button=3, at=(0.3, 0.5))
    item = app.wait_for(role="menu item", name="Copy Row", timeout=10)
    app.click_popup_item(item)
    wait_until(lambda: clipboard() == "Potatoes | 10", timeout=10,
               message=f"the row joined with bars on the clipboard (it holds {clipboard()!r})")

    # The cell's click left nothing behind: a click on the section still copies the section.
    section = app.wait_for(root=pane, role="heading", name="Section: Garden")
    app.click(app.wait_for(root=section, role="label", name="Garden"))
    wait_until(lambda: "water the seedlings" in clipboard(), timeout=10,
               message=f"the section's copy on the clipboard (it holds {clipboard()!r})")


NAMED = """# Garden
&& Prices
Crop | Kilograms
Beans | 4
&&
"""


def test_a_table_title_copies_the_table_on_a_primary_click_only(kestrow):
    app = kestrow.start(notes={"Garden.kestrow": NAMED})
    pane = app.wait_for(name="Rendered note")
    title = app.wait_for(root=pane, role="push button", name="Prices")
    copy_text("before")
    move_pointer(1, 1)

    app.click(title, button=2)
    # The menu of a later secondary click shows once the middle click has been handled.
    app.click(title, button=3)
    app.wait_for(role="menu item", name="Copy Table", timeout=10)
    app.key("Escape")
    assert clipboard() == "before"

    app.click(title)
    wait_until(lambda: "Beans" in clipboard(), timeout=10,
               message=f"the whole table on the clipboard (it holds {clipboard()!r})")
