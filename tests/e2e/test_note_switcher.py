"""Ctrl+O opens the note switcher: typing part of a title and Return shows that note; Escape
closes it and gives the keyboard back to the editor. The lists of the switcher and of the command
palette scroll with the application's thin scroll bar."""

import time

from kestrow_e2e import wait_until

NOTES = {
    "Plan.kestrow": "# Plan\nsteps\n",
    "Groceries.kestrow": "# Groceries\nmilk\n$ aliases=Shopping\n",
    "Journal.kestrow": "# Journal\ntoday\n",
}


def open_switcher(app):
    app.key("ctrl+o")
    return app.wait_for(name="Search notes", timeout=10)


def test_typing_part_of_a_title_and_return_opens_that_note(kestrow):
    app = kestrow.start(notes=NOTES)
    window = app.window()
    wait_until(lambda: window.name.strip() != "", message="a note on the window")
    app.click_editor()
    field = open_switcher(app)
    # Every other note is offered, the open one left out.
    app.wait_for(name="Plan", role="list item", timeout=15)
    time.sleep(0.3)
    app.type_text("groc")
    app.wait_for(name="Groceries", role="list item", timeout=15)
    app.wait_until(lambda: app.find(name="Plan", role="list item") is None,
                   message="only the matching note listed")
    app.key("Return")
    wait_until(lambda: "Groceries" in window.name, timeout=10, message="the chosen note shown")
    app.wait_until(lambda: app.find(name="Search notes") is None, message="the switcher closed")
    del field

    # An alias finds its note too.
    open_switcher(app)
    time.sleep(0.3)
    app.type_text("shopp")
    app.wait_for(name="Groceries", role="list item", timeout=10)
    app.key("Escape")
    app.wait_until(lambda: app.find(name="Search notes") is None, message="Escape closed it")


def test_escape_hands_the_keyboard_back_to_the_editor(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\nsteps\n"})
    window = app.window()
    wait_until(lambda: "Plan" in window.name, message="the note on the window")
    app.click_editor()
    open_switcher(app)
    time.sleep(0.3)
    app.type_text("xyz")
    app.wait_for(name="No Matching Notes", timeout=5)
    app.key("Escape")
    app.wait_until(lambda: app.find(name="Search notes") is None, message="the switcher closed")
    time.sleep(0.5)
    app.type_text("typed")
    app.wait_until(lambda: "typed" in app.read_note("Plan"), timeout=10,
                   message="typing after Escape reaching the note")


def test_the_command_palette_runs_a_command_and_gives_way_to_the_switcher(kestrow):
    app = kestrow.start(notes=NOTES)
    window = app.window()
    wait_until(lambda: window.name.strip() != "", message="a note on the window")
    app.click_editor()
    before = set(app.note_names())
    app.key("ctrl+p")
    app.wait_for(name="Search commands", timeout=10)
    # Only commands the window serves are offered; the palette itself is not one of them.
    app.wait_for(name="New Note", role="list item", timeout=5)
    assert app.find(name="Command Palette", role="list item") is None
    time.sleep(0.3)
    app.type_text("new")
    app.wait_until(lambda: app.find(name="Rename Note", role="list item") is None,
                   message="only the matching commands listed")
    app.key("Return")
    app.wait_until(lambda: len(set(app.note_names()) - before) == 1, timeout=10,
                   message="a new note in the vault")
    app.wait_until(lambda: app.find(name="Search commands") is None, message="the palette closed")

    # Open Note from the palette closes it and opens the switcher.
    app.key("ctrl+p")
    app.wait_for(name="Search commands", timeout=10)
    time.sleep(0.3)
    app.type_text("open note")
    # "Open Today's Note" matches too: the row is chosen with the pointer.
    app.click(app.wait_for(name="Open Note", role="list item", timeout=5))
    app.wait_for(name="Search notes", timeout=10)
    assert app.find(name="Search commands") is None
    app.key("Escape")
    app.wait_until(lambda: app.find(name="Search notes") is None, message="Escape closed it")


def test_the_palette_offers_the_editors_find_only_while_the_editor_shows(kestrow):
    app = kestrow.start(notes={"Words.kestrow": "# Words\nalpha beta\ngamma beta\n"})
    window = app.window()
    wait_until(lambda: "Words" in window.name, message="the note on the window")
    app.click_editor()

    # While the note browser takes the text pane, the editor's find is not offered.
    app.key("ctrl+t")
    app.wait_for(name="Notes", timeout=10)
    app.key("ctrl+p")
    app.wait_for(name="Search commands", timeout=10)
    app.wait_for(name="New Note", role="list item", timeout=5)
    assert app.find(name="Find in Text", role="list item") is None
    app.key("Escape")
    app.wait_until(lambda: app.find(name="Search commands") is None, message="the palette closed")
    app.key("Escape")
    app.wait_until(lambda: app.find(name="Notes") is None, timeout=10,
                   message="the browser closed")

    # With the editor back, Find in Text runs from the palette and opens the find bar.
    app.click_editor()
    app.key("ctrl+p")
    app.wait_for(name="Search commands", timeout=10)
    time.sleep(0.3)
    app.type_text("find in")
    app.wait_for(name="Find in Text", role="list item", timeout=5)
    app.key("Return")
    app.wait_until(lambda: app.find(name="Search commands") is None, message="the palette closed")
    time.sleep(0.5)
    app.type_text("beta")
    app.wait_for(contains="1 of 2", timeout=10)


def _thin_scroll_bar(app, field):
    """The scroll bar beside the open card's list: the one as tall as the list below `field`."""
    card = app.box(field)
    bars = [bar for bar in app.find_all(role="scroll bar")
            if app.box(bar).height > 0 and app.box(bar).y > card.y
            and card.x <= app.box(bar).x <= card.x + card.width + 24]
    assert len(bars) == 1, [app.box(bar) for bar in bars]
    return bars[0]


def test_the_switcher_and_the_palette_scroll_with_the_thin_scroll_bar(kestrow):
    notes = {f"Note {index:02}.kestrow": f"# Note {index:02}\ntext\n" for index in range(24)}
    app = kestrow.start(notes=notes)
    window = app.window()
    wait_until(lambda: window.name.strip() != "", message="a note on the window")
    app.click_editor()
    for keys, field_name, row in (("ctrl+o", "Search notes", "Note 03"),
                                  ("ctrl+p", "Search commands", "New Note")):
        app.key(keys)
        field = app.wait_for(name=field_name, timeout=10)
        app.wait_for(name=row, role="list item", timeout=15)
        bar = _thin_scroll_bar(app, field)
        wait_until(lambda: app.box(bar).width == 6, timeout=5,
                   message=f"the {field_name} list's scroll bar 6 pixels wide ({app.box(bar)})")
        # The knob is drawn in the strip (the lists are longer than the card), darker than the
        # card around it.
        darkest, lightest = app.screenshot(box=app.box(bar), name="bar").convert("L").getextrema()
        assert lightest - darkest >= 20, (darkest, lightest)
        app.key("Escape")
        app.wait_until(lambda: app.find(name=field_name) is None, message=f"{field_name} closed")
