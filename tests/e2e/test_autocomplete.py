"""The editor's suggestions while typing: a note link opener and a few letters offer the vault's
notes whose title words begin with the typed words, best first; Return or Tab writes the chosen
title and the link's closing brackets, and the pane shows the linked note's card. Escape closes
the suggestions, so that Return starts a new line; letters no title matches offer nothing. After
a "#" in a link the linked note's headings are offered, and on a metadata line the reserved keys
and, after "=", a key's values. The "==" that closes a math block offers nothing, so Return after
it only starts a new line, as it does after a unit typed in full ("= 1 mi to km")."""

import pytest

from kestrow_e2e import start_with_newest

NOTES = {
    "Journal.kestrow": "# Journal\n",
    "Garden Plans.kestrow": "# Garden Plans\n## Roses\n* prune\n## Beans\n* sow in rows\n",
    "Plans for May.kestrow": "# Plans for May\n* paint the shed\n",
    "Groceries.kestrow": "# Groceries\n+ oat milk\n",
}


def _writing_in_the_journal(kestrow):
    app = start_with_newest(kestrow, "Journal", NOTES)
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Journal")
    app.click_editor()
    return app, pane


def _list_rows(app) -> int:
    """How many pixel rows of the editor cross the suggestion list's selected row: a run of at
    least 30 pixels of a pale blue. Text in the page's blues is saturated and its antialiased
    edges are never that wide."""
    image = app.screenshot(app.editor(), name="suggestions")
    width, height = image.size
    pixels = image.load()
    rows = 0
    for y in range(height):
        run = 0
        for x in range(width):
            r, g, b = pixels[x, y]
            run = run + 1 if r > 120 and b > 200 and b - r > 35 else 0
            if run >= 30:
                rows += 1
                break
    return rows


def _wait_for_suggestions(app):
    app.wait_until(lambda: _list_rows(app) >= 5, timeout=10,
                   message="the suggestion list shown under the caret")


def _wait_for_line(app, line):
    app.wait_until(lambda: line in app.read_note("Journal").split("\n"), timeout=10,
                   message=f"the line {line!r} in the note; it reads "
                           f"{app.read_note('Journal')!r}")


@pytest.mark.parametrize(("typed", "keys", "line"), [
    ("[[ga pl", ["Return"], "[[Garden Plans]]"),
    # "Plans for May" ranks first for "pl" (its first word), "Garden Plans" next.
    ("[[pl", ["Return"], "[[Plans for May]]"),
    ("[[pl", ["Down", "Tab"], "[[Garden Plans]]"),
], ids=["return-accepts", "best-first", "down-then-tab"])
def test_a_link_opener_offers_the_notes_whose_words_begin_with_the_typed_ones(kestrow, typed,
                                                                               keys, line):
    app, pane = _writing_in_the_journal(kestrow)
    app.type_text("\n" + typed)
    _wait_for_suggestions(app)
    app.key(*keys)
    _wait_for_line(app, line)
    title = line[2:-2]
    app.wait_for(root=pane, name=f"Note: {title}", showing=False, timeout=15)
    # The suggestions closed with the choice: the next Return starts a new line.
    app.type_text("\nnext")
    _wait_for_line(app, "next")
    assert app.read_note("Journal") == f"# Journal\n\n{line}\nnext"


def test_escape_closes_the_suggestions_and_return_then_starts_a_new_line(kestrow):
    app, _ = _writing_in_the_journal(kestrow)
    app.type_text("\n[[gro")
    _wait_for_suggestions(app)
    app.key("Escape")
    app.wait_until(lambda: _list_rows(app) == 0, timeout=10,
                   message="the suggestion list closed")
    app.type_text("\nnext")
    _wait_for_line(app, "next")
    assert app.read_note("Journal") == "# Journal\n\n[[gro\nnext"


def test_letters_no_title_matches_offer_nothing(kestrow):
    app, _ = _writing_in_the_journal(kestrow)
    # One word that begins no title word ("gapl" is neither "garden" nor "plans").
    app.type_text("\n[[gapl")
    _wait_for_line(app, "[[gapl")
    app.type_text("\nnext")
    _wait_for_line(app, "next")
    assert app.read_note("Journal") == "# Journal\n\n[[gapl\nnext"


def test_a_heading_mark_in_a_link_offers_the_linked_notes_headings(kestrow):
    app, pane = _writing_in_the_journal(kestrow)
    app.type_text("\n[[Garden Plans#be")
    _wait_for_suggestions(app)
    app.key("Tab")
    _wait_for_line(app, "[[Garden Plans#Beans]]")
    card = app.wait_for(root=pane, name="Heading: Beans, in Garden Plans", showing=False,
                        timeout=15)
    app.wait_for(root=card, role="label", contains="sow in rows", showing=False, timeout=10)


def test_a_metadata_line_offers_reserved_keys_then_their_values(kestrow):
    app, _ = _writing_in_the_journal(kestrow)
    app.type_text("\n$ pri")
    _wait_for_suggestions(app)
    app.key("Return")
    # The key is written with its "=", and the values of the key are offered next.
    _wait_for_line(app, "$ priority=")
    app.type_text("hi")
    _wait_for_suggestions(app)
    app.key("Return")
    _wait_for_line(app, "$ priority=high")


def test_return_after_the_closing_math_delimiter_starts_a_new_line(kestrow):
    app, _ = _writing_in_the_journal(kestrow)
    app.type_text("\n== Budget\nrent = 1000\nrent * 12\n==")
    # Saved with the closing line: time enough for a list to open, were one offered.
    app.wait_until(lambda: app.read_note("Journal").endswith("rent * 12\n=="), timeout=10,
                   message=f"the closing line in the note; it reads {app.read_note('Journal')!r}")
    assert _list_rows(app) == 0
    app.type_text("\nafter")
    _wait_for_line(app, "after")
    assert app.read_note("Journal") == "# Journal\n\n== Budget\nrent = 1000\nrent * 12\n==\nafter"


def test_a_unit_typed_in_full_offers_nothing_so_return_starts_a_new_line(kestrow):
    app, _ = _writing_in_the_journal(kestrow)
    app.type_text("\n= 1 mi to k")
    _wait_for_suggestions(app)
    # "km" is one of the units offered for "k": typed in full, nothing is left to offer.
    app.type_text("m")
    app.wait_until(lambda: _list_rows(app) == 0, timeout=10,
                   message="the suggestion list closed once the unit is typed in full")
    app.type_text("\nafter")
    _wait_for_line(app, "after")
    assert app.read_note("Journal") == "# Journal\n\n= 1 mi to km\nafter"
