"""View ▸ Cheat Sheet shows the markup cheat sheet in the rendered pane, in place of the note:
its title and a table of contents listing the content types with the vault's own prefixes, their
names in one column wide enough for a name of two words. A task prefix changed to "?" in
Settings ▸ Markup shows in the sheet once it is opened again. Choosing the item again, or its
shortcut, closes the sheet and brings the note back. With Task and Completion switched off, the
Removal row still tints under the pointer as a clickable row does (its tasks section is not
shown, so its click scrolls nowhere); the Plain Text row does not tint."""

import json

import pyatspi

from PIL import ImageStat

from kestrow_e2e import move_pointer, wait_until

NOTE = "# Plan\n+ buy stamps\n* milk\n"


def _stored(app) -> dict:
    return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]


def _choose_cheat_sheet(app):
    # A menu bar's menus are popovers under its items.
    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name="View"))
    app.activate(app.wait_for(root=bar, role="menu item", name="Cheat Sheet"))


def _sheet(app):
    return app.wait_for(name="Cheat Sheet", role="scroll pane", timeout=15)


def _row(app, sheet, row_name: str):
    """A table-of-contents row: a button when it jumps to a section, else (the plain-text row)
    a plain panel."""
    wait_until(lambda: app.find(root=sheet, role="push button", name=row_name) is not None
               or app.find(root=sheet, role="panel", name=row_name) is not None,
               timeout=10, message=f"the row {row_name}")
    return (app.find(root=sheet, role="push button", name=row_name)
            or app.find(root=sheet, role="panel", name=row_name))


def _rows(app, sheet, row_names) -> dict:
    """Table-of-contents rows by name, as `_row` gives them, found by one walk of the sheet."""
    wanted = set(row_names)

    def look():
        buttons, panels = {}, {}
        for node in app.find_all(root=sheet, role=("push button", "panel"),
                                 where=lambda node: node.name in wanted):
            kind = buttons if node.getRoleName() == "push button" else panels
            kind.setdefault(node.name, node)
        rows = {name: buttons.get(name) or panels.get(name) for name in wanted}
        return rows if all(rows.values()) else None
    return wait_until(look, timeout=10, message=f"the rows {sorted(wanted)}")


def _prefix_of(app, sheet, row_name: str, row=None) -> str:
    """The prefix column of a table-of-contents row: the row's first label."""
    row = row or _row(app, sheet, row_name)
    labels = app.find_all(root=row, role="label")
    assert labels, app.tree_text()
    return labels[0].name


def test_the_view_menu_shows_the_sheet_with_the_vaults_prefixes(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)

    _choose_cheat_sheet(app)
    sheet = _sheet(app)
    app.wait_for(root=sheet, role="label", name="Cheat Sheet")
    app.wait_for(root=sheet, role="label", name="TABLE OF CONTENTS")
    app.wait_for(root=sheet, role="label",
                 name="Start a line with a prefix character and a space. Click any row to jump "
                      "to its section.")
    expected_rows = [("Heading", "#", "Section header"), ("Task", "+", "To-do item"),
                     ("Bullet", "*", "Bullet list item"),
                     ("Escape", "\\", "Suppress prefix interpretation"),
                     ("Plain Text", "T", "Plain paragraph")]
    rows = _rows(app, sheet, [name for name, _, _ in expected_rows])
    for name, prefix, description in expected_rows:
        assert _prefix_of(app, sheet, name, rows[name]) == prefix, name
        assert app.find(root=rows[name], role="label", name=description) is not None, \
            description
    app.wait_for(root=sheet, role="label", name="Inline Formatting")
    # One name column for every row, as wide as whole names (up to its cap), not only as their
    # widest word: "Horizontal Rule" and "Plain Text" keep to one line like "Task".
    named = dict(rows, **{"Horizontal Rule": _row(app, sheet, "Horizontal Rule")})
    boxes = {name: app.box(app.wait_for(root=named[name], role="label", name=name))
             for name in ("Task", "Horizontal Rule", "Plain Text")}
    assert len({box.width for box in boxes.values()}) == 1, boxes
    assert boxes["Horizontal Rule"].height == boxes["Task"].height, boxes
    assert boxes["Plain Text"].height == boxes["Task"].height, boxes
    # The note's rows are gone while the sheet is shown, and the sheet is legible.
    assert app.find(name="Task: buy stamps") is None
    assert app.text_contrast(sheet) > 3

    # Choosing it again brings the note back.
    _choose_cheat_sheet(app)
    wait_until(lambda: app.find(name="Cheat Sheet", role="scroll pane") is None, timeout=10,
               message="the sheet closed")
    pane = app.wait_for(name="Rendered note", timeout=15)
    app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=15)

    # The command's shortcut opens it, Escape closes it.
    app.key("ctrl+super+slash")
    _sheet(app)
    app.key("Escape")
    wait_until(lambda: app.find(name="Cheat Sheet", role="scroll pane") is None, timeout=10,
               message="Escape closed the sheet")


def test_a_task_prefix_changed_in_the_settings_shows_in_the_sheet(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)
    _choose_cheat_sheet(app)
    assert _prefix_of(app, _sheet(app), "Task") == "+"

    # The settings take the sheet's place.
    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name="Kestrow"))
    app.activate(app.wait_for(root=bar, role="menu item", name="Settings\u2026"))
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    wait_until(lambda: app.find(name="Cheat Sheet", role="scroll pane") is None, timeout=10,
               message="the settings replaced the sheet")
    app.click(app.wait_for(root=settings, role="push button", name="Markup"))
    field = app.wait_for(root=settings, name="Task prefix", timeout=10)
    app.click(field)
    app.key("ctrl+a")
    app.type_text("?")
    app.wait_for(root=settings, name="Task prefix", text="?", timeout=10)
    app.close_settings(settings)

    _choose_cheat_sheet(app)
    sheet = _sheet(app)
    wait_until(lambda: _prefix_of(app, sheet, "Task") == "?", timeout=10,
               message="the task row shows the new prefix")
    # The other rows keep theirs.
    assert _prefix_of(app, sheet, "Heading") == "#"

    app.stop()
    mapping = json.loads(_stored(app)["prefixMapping"]["string"])
    assert mapping["task"] == "?", mapping


DEFAULT_PREFIXES = {
    "heading": "#", "task": "+", "completion": "-", "removal": "_", "highlight": "!",
    "quotation": "\"", "bullet": "*", "numbered": "%", "code": "`", "media": "@", "math": "=",
    "timer": ":", "table": "&", "move": ">", "writeTo": ".", "comment": "/",
    "horizontalRule": "~", "find": ",", "metadata": "$", "footnote-definition": "^",
    "escape": "\\",
}


def test_a_table_of_contents_row_scrolls_to_its_section_written_with_the_vaults_prefixes(kestrow):
    mapping = dict(DEFAULT_PREFIXES, task="?")
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n? buy stamps\n"},
                        settings={"prefixMapping": json.dumps(mapping)})
    app.wait_for(name="Rendered note", timeout=30)
    _choose_cheat_sheet(app)
    sheet = _sheet(app)
    top = app.box(sheet).y
    title = app.wait_for(root=sheet, role="panel", name="Tasks & Completions", timeout=10)
    assert app.box(title).y - top > app.box(sheet).height, "the section starts out of sight"

    app.click(app.wait_for(root=sheet, role="push button", name="Task", timeout=10))
    wait_until(lambda: 0 <= app.box(title).y - top < 60, timeout=5,
               message="the Tasks & Completions heading stands at the top of the pane")
    # Its examples are written with the vault's task prefix and their rendered side shows.
    lines = ("? Buy groceries", "? Call dentist")
    labels = app.wait_for_each([*lines, "Buy groceries", "(Highlight removed)"], root=sheet,
                               role="label", timeout=10)
    for line in lines:
        assert app.box(labels[line]).y < top + app.box(sheet).height, line

    # The headings section comes first, above it now, and its row goes back there.
    heading_title = app.wait_for(root=sheet, role="panel", name="Headings & Sections")
    assert app.box(heading_title).y < top
    app.screenshot(sheet, name="tasks-section")



def _mean_grey(app, row) -> float:
    return ImageStat.Stat(app.screenshot(row).convert("L")).mean[0]


def test_a_row_whose_section_is_hidden_stays_a_clickable_row(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n* milk\n"},
                        settings={"disabledPrefixes": '["task", "completion"]'})
    app.wait_for(name="Rendered note", timeout=30)
    _choose_cheat_sheet(app)
    sheet = _sheet(app)
    rows = _rows(app, sheet, ["Removal", "Plain Text"])
    assert rows["Removal"].getRoleName() == "push button"
    assert rows["Plain Text"].getRoleName() == "panel"
    title = app.wait_for(root=sheet, role="label", name="Cheat Sheet")
    title_y = app.box(title).y

    move_pointer(1, 1)
    resting = {name: _mean_grey(app, row) for name, row in rows.items()}
    for name, row in rows.items():
        move_pointer(*app.box(row).centre)
        if name == "Removal":
            wait_until(lambda: resting[name] - _mean_grey(app, row) > 2, timeout=5,
                       message="the Removal row tinted under the pointer")
        else:
            assert abs(_mean_grey(app, row) - resting[name]) < 0.5, name
    # Its click goes nowhere: the tasks section is not on the sheet.
    app.click(rows["Removal"])
    move_pointer(1, 1)
    assert app.find(root=sheet, role="panel", contains="Tasks") is None
    assert app.box(title).y == title_y


def _focused_name(app, sheet):
    found = app.find(root=sheet, where=lambda node: node.getState().contains(pyatspi.STATE_FOCUSED))
    return found.name if found is not None else None


def test_the_table_of_contents_is_used_from_the_keyboard(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)
    _choose_cheat_sheet(app)
    sheet = _sheet(app)
    top = app.box(sheet).y
    title = app.wait_for(root=sheet, role="panel", name="Tasks & Completions", timeout=10)
    # With the text pane hidden the keyboard is in the sheet; Tab walks its rows in order, each
    # ringed where it stands, and Return on one jumps to its section as a click does.
    app.key("ctrl+shift+r")
    names = []
    for _ in range(12):
        app.key("Tab")
        wait_until(lambda: _focused_name(app, sheet) is not None, timeout=5,
                   message="a control of the sheet focused")
        names.append(_focused_name(app, sheet))
        if names[-1] == "Task":
            break
    assert names[-1] == "Task", names
    task = app.wait_for(root=sheet, role="push button", name="Task")
    box = app.box(task)
    assert top <= box.y and box.y + box.height <= top + app.box(sheet).height, box
    app.key("Return")
    wait_until(lambda: 0 <= app.box(title).y - top < 60, timeout=5,
               message="the Tasks & Completions heading stands at the top of the pane")

    # The key reference's link, far down the sheet, is scrolled into view when Tab reaches it.
    for _ in range(40):
        app.key("Tab")
        if _focused_name(app, sheet) == "Full key reference":
            break
    link = app.wait_for(root=sheet, name="Full key reference")
    wait_until(lambda: link.getState().contains(pyatspi.STATE_FOCUSED), timeout=5,
               message="Tab reached the key reference's link")
    box = app.box(link)
    assert top <= box.y and box.y + box.height <= top + app.box(sheet).height, box
