"""A formula typed in a table cell is offered the table's column names as the table shows them:
a header a find line renames is offered under its new name, and the name taken from the list
is one the formula then computes with."""

import time

from kestrow_e2e import wait_until

# The find line below the table renames the header "Qty" to "Crates" in the rendered table.
STOCK = """&&
Item | Qty | Copy
Apples | 7 |
&&
, Qty | Crates"""


def test_a_formula_is_offered_the_renamed_column(kestrow):
    app = kestrow.start(notes={"Stock.kestrow": STOCK})
    pane = app.wait_for(name="Rendered note")

    def labels():
        # The table's cells, read anew each time: an edit of the table rebuilds them.
        grid = app.find(root=pane, name="Table")
        return [cell.name for cell in app.find_all(root=grid, role="label")] if grid else []

    wait_until(lambda: "Crates" in labels(), timeout=20, message="the renamed header in the table")

    # The caret to the end of the data row, two lines above the note's last one.
    app.click_editor()
    app.key("Up", "Up", "End")
    app.type_text(" {=Crat")
    app.wait_until(lambda: "{=Crat" in app.read_note("Stock"), message="the typed formula")
    data_row = lambda: app.read_note("Stock").splitlines()[2]
    # Ctrl+Space asks for the options at the caret, Tab takes the first one. An answer may come
    # after the key (then Tab indents the line, which is taken back) and is asked for again.
    for _ in range(4):
        before = data_row()
        app.key("ctrl+space")
        time.sleep(1.0)
        app.key("Tab")
        try:
            wait_until(lambda: "{=Crates" in data_row(), timeout=3, message="the name taken")
            break
        except AssertionError:
            if data_row() != before:
                app.key("ctrl+z")
                app.wait_until(lambda: data_row() == before, message="the indent taken back")
    app.wait_until(lambda: "{=Crates" in data_row(), message="the offered column name taken")
    assert data_row().startswith("Apples | 7 | {=Crates"), data_row()

    app.type_text("}")
    app.wait_until(lambda: data_row().rstrip().endswith("{=Crates}"), message="the closed formula")
    # The formula computes with the name: the row shows the crates twice.
    wait_until(lambda: labels().count("7") == 2, timeout=20,
               message="the formula's value beside the column it names")
