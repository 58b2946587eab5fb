"""The table commands of the palette on a table written line by line with the table prefix
(each row its own "& " line), as on a table block: Insert Total Row adds a prefixed row under the
table and Swap Cell Left swaps the caret's cell with the one before it; the first cell's prefix
stays where it is."""

from kestrow_e2e import wait_until

STOCK = "# Stock\n& Item | Qty\n& apples | 3\n& pears | 4\n"


def _run_command(app, title):
    app.key("ctrl+p")
    app.wait_for(name="Search commands", timeout=10)
    app.type_text(title)
    app.wait_for(name=title, role="list item", timeout=10)
    app.key("Return")
    wait_until(lambda: app.find(name="Search commands") is None, timeout=10,
               message="the palette closed")


def test_table_commands_on_a_table_written_line_by_line(kestrow):
    app = kestrow.start(notes={"Stock.kestrow": STOCK})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, name="Table", timeout=20)
    app.click_editor()
    # The caret at the end of the last row, in its "4".
    app.key("Up")
    app.key("End")

    _run_command(app, "Insert Total Row")
    wait_until(lambda: len(app.read_note("Stock").splitlines()) == 5, timeout=10,
               message="a total row under the table")
    lines = app.read_note("Stock").splitlines()
    assert lines[:4] == STOCK.splitlines(), lines
    assert lines[4].startswith("& ") and "sum" in lines[4].lower(), lines

    _run_command(app, "Swap Cell Left")
    wait_until(lambda: "& 4 | pears" in app.read_note("Stock"), timeout=10,
               message="the last row's cells swapped")
    assert app.read_note("Stock").splitlines()[:3] == STOCK.splitlines()[:3]
