"""Ctrl+O opens the note switcher: typing part of a title and Return shows that note; Escape
closes it and gives the keyboard back to the editor."""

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
