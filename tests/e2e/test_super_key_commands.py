"""The editor's text commands bound with the Super key, pressed as Settings ▸ Shortcuts shows
them: Super+K deletes to the end of the line and Super+BackSpace to its beginning, Ctrl+Super+W
selects the word, Ctrl+Super+L the line (and toggles no task) and Ctrl+Super+P the paragraph,
Ctrl+Super+Right swaps a table cell with the next; a key pressed with Super that nothing is bound
to types nothing."""

import time

from kestrow_e2e import wait_until

NOTE = "* alpha beta gamma\n* alpha again\n* third line here\n"


def _start(kestrow, text):
    app = kestrow.start(notes={"Other.kestrow": text})
    window = app.window()
    wait_until(lambda: "Other" in window.name, timeout=30, message="Other open in the window")
    app.click_editor()
    return app


def _keys(app, *keys):
    for key in keys:
        app.key(key)
        time.sleep(0.15)


def _note_becomes(app, expected, message):
    wait_until(lambda: app.read_note("Other") == expected, timeout=10, message=message)


def test_the_line_commands_bound_with_super(kestrow):
    app = _start(kestrow, NOTE)
    # The caret before "again".
    _keys(app, "ctrl+Home", "Down", "End", "ctrl+Left")
    _keys(app, "super+k")
    _note_becomes(app, "* alpha beta gamma\n* alpha \n* third line here\n",
                  "Super+K deletes to the end of the line")
    _keys(app, "super+BackSpace")
    _note_becomes(app, "* alpha beta gamma\n\n* third line here\n",
                  "Super+BackSpace deletes to the beginning of the line")
    # A key with Super that no command has types nothing.
    _keys(app, "super+j")
    app.type_text("x")
    _note_becomes(app, "* alpha beta gamma\nx\n* third line here\n", "Super+J typed nothing")


def test_the_selection_commands_bound_with_ctrl_super(kestrow):
    app = _start(kestrow, NOTE)
    # Inside "third": the word is selected and typed over.
    _keys(app, "ctrl+Home", "Down", "Down", "Home", "Right", "Right", "Right", "Right")
    _keys(app, "ctrl+super+w")
    app.type_text("Z")
    _note_becomes(app, "* alpha beta gamma\n* alpha again\n* Z line here\n",
                  "Ctrl+Super+W selects the word")
    # The first line: selected whole, and no task toggled on it.
    _keys(app, "ctrl+Home", "Right", "Right")
    _keys(app, "ctrl+super+l")
    app.type_text("Y")
    wait_until(lambda: "alpha beta gamma" not in app.read_note("Other"), timeout=10,
               message="Ctrl+Super+L selects the line")
    text = app.read_note("Other")
    assert text.startswith("Y"), text
    assert not any(line.startswith("+") for line in text.splitlines()), text

    # The paragraph the caret is in.
    _keys(app, "ctrl+End", "Up", "ctrl+super+p")
    app.type_text("P")
    wait_until(lambda: "line here" not in app.read_note("Other"), timeout=10,
               message="Ctrl+Super+P selects the paragraph")


def test_swap_cell_right_bound_with_ctrl_super(kestrow):
    app = _start(kestrow, "&&\nItem | Qty\napples | 3\n&&\n")
    # Inside "apples".
    _keys(app, "ctrl+Home", "Down", "Down", "Home", "Right", "Right")
    _keys(app, "ctrl+super+Right")
    wait_until(lambda: "3 | apples" in app.read_note("Other"), timeout=10,
               message="Ctrl+Super+Right swaps the cell with the next")
