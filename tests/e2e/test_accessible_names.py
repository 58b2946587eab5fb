"""What a screen reader hears in the main window: the menu bar reads "Menu bar", the rendered
pane's lines "Note content", the note browser's list "Note list", its rows their notes' titles;
the symbols of labelled buttons are not read, and no widget reads out its toolkit type name where
one of these stands. A paragraph with a link reads its words, the link by its title, and a quote
block its lines, its card its title and its lines; the pane's containers read no name. Drawn decorations (task and bullet marks, timer phase dots, metadata symbols,
the cheat sheet's rules) are not read at all, and the cheat sheet's example tasks read as the
pane's do."""

import time

from kestrow_e2e import dump_tree, start_with_newest, wait_until

NOTES = {"Plan.kestrow": "# Plan\n+ first step\n", "Shop.kestrow": "# Shop\n- milk\n"}


def _type_names(app, root):
    """The lines of the tree under `root` that read a toolkit type name."""
    return [line.strip() for line in dump_tree(root).splitlines()
            if "gtkmm__GtkImage" in line or "gtkmm__GtkListView" in line
            or "gtkmm__GtkPopoverMenuBar" in line or "KestrowRenderedListView" in line
            or "KestrowHeadingTitleAndPills" in line]


def test_the_main_windows_widgets_read_their_names(kestrow):
    app = kestrow.start(notes=NOTES)
    window = app.window()
    wait_until(lambda: "Plan" in window.name or "Shop" in window.name, timeout=30,
               message="a note open")
    app.wait_for(root=window, role="menu bar", name="Menu bar")
    rendered = app.wait_for(root=window, name="Rendered note")
    app.wait_for(root=rendered, name="Note content")
    app.wait_for(root=rendered, role="heading", contains="Section: ", timeout=20)
    assert _type_names(app, window) == []

    app.key("ctrl+t")
    notes = app.wait_for(root=window, role="list", name="Note list", timeout=10)
    for name in ("Plan", "Shop"):
        app.wait_for(root=notes, role="panel", name=name, timeout=10)
    # The list shows, with its rows' buttons: still no type names.
    time.sleep(0.5)
    assert _type_names(app, window) == []


TEXT_NOTE = ("# Plan\nSee [[Inbox]] for more.\n\"\"\nfirst quoted line\nsecond quoted line\n\"\"\n"
             "+ buy milk\n")


def test_paragraphs_and_quote_blocks_read_their_words(kestrow):
    app = start_with_newest(kestrow, "Plan",
                            {"Plan.kestrow": TEXT_NOTE, "Inbox.kestrow": "# Inbox\n"})
    window = app.window()
    rendered = app.wait_for(root=window, name="Rendered note", timeout=30)
    app.wait_for(root=rendered, name="Task: buy milk", timeout=20)
    app.wait_for(root=rendered, name="See Inbox for more.", timeout=10)
    # The quote's card reads as a callout does: its title, then its lines.
    app.wait_for(root=rendered, name="Quote: first quoted line\nsecond quoted line", timeout=10)
    app.wait_for(root=rendered, name="first quoted line\nsecond quoted line", timeout=10)
    assert [line for line in dump_tree(rendered).splitlines()
            if "KestrowRichText" in line or "gtkmm__" in line] == []

    # Typed on in the editor, the paragraph reads its new words.
    app.click_editor(end=False)
    app.key("ctrl+Home")
    app.key("Down")
    app.key("End")
    app.type_text(" Soon")
    app.wait_for(root=rendered, name="See Inbox for more. Soon", timeout=10)


DECORATIONS = ("KestrowItemMarker", "KestrowPhaseDots", "KestrowBulletMarker", "KestrowSheetRule",
               "gtkmm__GtkImage")


def _decorations(root, limit=4000):
    return [line.strip() for line in dump_tree(root, limit=limit).splitlines()
            if any(name in line for name in DECORATIONS)]


def test_decorations_are_not_read_in_the_pane_or_the_cheat_sheet(kestrow):
    note = ("$ status=active\n# Plan\n+ buy stamps\n* a bullet\n"
            ": 25m work, 5m rest standup\n")
    app = kestrow.start(notes={"Plan.kestrow": note})
    rendered = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=rendered, role="panel", name="Task: buy stamps", timeout=20)
    app.wait_for(root=rendered, role="panel", name="a bullet", timeout=10)
    assert _decorations(rendered) == []

    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name="View"))
    app.activate(app.wait_for(root=bar, role="menu item", name="Cheat Sheet"))
    sheet = app.wait_for(name="Cheat Sheet", role="scroll pane", timeout=15)
    app.wait_for(root=sheet, role="panel", name="Task: Buy milk", timeout=10)
    done = app.wait_for(root=sheet, role="panel", name="Task: Buy groceries")
    assert done.description == "Completed"
    # No widget of the sheet reads a toolkit type name, empty table cells included.
    assert [line.strip() for line in dump_tree(sheet, limit=20000).splitlines()
            if "gtkmm__" in line or "CustomObject_" in line] == []
