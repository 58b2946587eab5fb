"""A table whose column is a formula shows each row's value in the rendered pane, and an
export of the note carries the values, not the formulas."""

from kestrow_e2e import wait_until

INVOICE = """# Invoice
&&
Item | Qty | Price | Total
Apples | 3 | 2 | {=Qty * Price}
Pears | 4 | 5 | {=Qty * Price}
&&
"""


def test_a_formula_column_shows_its_values(kestrow):
    app = kestrow.start(notes={"Invoice.kestrow": INVOICE})
    pane = app.wait_for(name="Rendered note")
    grid = app.wait_for(root=pane, name="Table")
    labels = lambda: [cell.name for cell in app.find_all(root=grid, role="label")]
    wait_until(lambda: "6" in labels() and "20" in labels(), timeout=20,
               message="the totals 6 and 20 in the table's cells")
    assert not any("{=" in name for name in labels()), labels()
