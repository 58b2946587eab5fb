"""A find line typed into a note (", milk | oat milk") changes what the rendered pane shows of the
items on the lines above it, and of those alone: their rows draw the replacement in the theme's
replacement colour while a bullet typed below the find line keeps its text as it was. With a
location clause (" @ Shop") only the items of that section are changed. The note's file keeps
every line as typed, and taking the find line out again shows the items as they were."""

import pytest

NOTE = "# Errands\n+ buy milk\n* milk and bread\n# Shop\n* milk powder\n"
ROWS = ["Task: buy milk", "milk and bread", "milk powder", "milk tea"]


def _opened(app):
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Errands")
    app.wait_for(root=pane, name="milk powder")
    return pane


def _type_line(app, text):
    """Types a line and closes the suggestions it may have opened (a location clause offers the
    note's headings), so that a Return typed next starts a new line."""
    app.type_text(text)
    app.wait_until(lambda: text.lstrip("\n") in app.read_note("Errands"), timeout=10,
                   message=f"{text!r} in the note's file")
    app.key("Escape")


def _replacement_pixels(app, row) -> int:
    """Pixels of the row drawn in a green: the default theme's replacement colour. Nothing else
    of these rows is green (an open task's circle is orange, the text black, the bullets grey)."""
    image = app.screenshot(row, name="row")
    return sum(1 for r, g, b in image.getdata() if g > r + 40 and g > b + 20)


def _shown(row, reached) -> str:
    """A row is named by the words it shows: those of a row the find line reaches are replaced."""
    return row.replace("milk", "oat milk") if row in reached else row


def _replaced_rows(app, pane, reached) -> list[str]:
    names = {row: _shown(row, reached) for row in ROWS}
    rows = app.wait_for_each(list(names.values()), root=pane, timeout=10)
    return [row for row in ROWS if _replacement_pixels(app, rows[names[row]]) > 20]


def _wait_for_replaced(app, pane, expected):
    app.wait_until(lambda: _replaced_rows(app, pane, expected) == expected, timeout=15,
                   message=f"the replacement drawn in {expected}, not in the other rows; it is "
                           f"drawn in {_replaced_rows(app, pane, expected)}")


@pytest.mark.parametrize(("find_line", "reached"), [
    (", milk | oat milk", ["Task: buy milk", "milk and bread", "milk powder"]),
    (", milk | oat milk @ Shop", ["milk powder"]),
], ids=["whole-note", "one-section"])
def test_a_find_line_changes_what_the_pane_shows_of_the_items_above_it(kestrow, find_line,
                                                                       reached):
    app = kestrow.start(notes={"Errands.kestrow": NOTE})
    pane = _opened(app)
    app.click_editor()
    _type_line(app, find_line)
    _type_line(app, "\n* milk tea")
    _wait_for_replaced(app, pane, reached)
    assert app.read_note("Errands") == f"{NOTE}{find_line}\n* milk tea"

    # Without the find line the rows read their own text again.
    app.key("Up", "End", "shift+Home", "BackSpace")
    app.wait_until(lambda: find_line not in app.read_note("Errands"), timeout=10,
                   message="the find line taken out of the file")
    _wait_for_replaced(app, pane, [])
    assert app.read_note("Errands") == f"{NOTE}\n* milk tea"
