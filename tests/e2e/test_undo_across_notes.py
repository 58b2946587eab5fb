"""Undo stays within the note shown: after another note is opened (with Ctrl+O or a link in the
rendered pane), Ctrl+Z takes back that note's own edits and then stops; the text of the note
shown before never comes into it, nor into its file. A version another program saved, once read
into the editor, is where undo stops too."""

import os
import time

from kestrow_e2e import start_with_newest

ALPHA = "# Alpha\n* alpha one\n* alpha two\n"
BETA = "# Beta\n* beta one\n* beta two\n"


def _open_with_switcher(app, title: str):
    app.key("ctrl+o")
    app.wait_for(name="Search notes", timeout=10)
    time.sleep(0.3)
    app.type_text(title.lower())
    app.wait_for(name=title, role="list item", timeout=10)
    app.key("Return")
    app.wait_for(role="frame", name=title, timeout=15)


def _undo_then_mark(app, note: str, undos: int, marker: str):
    """Presses Ctrl+Z `undos` times and then types `marker`: once the marker is in the file,
    every undo before it has been taken."""
    for _ in range(undos):
        app.key("ctrl+z")
        time.sleep(0.3)
    app.type_text(marker)
    app.wait_until(lambda: marker in app.read_note(note), timeout=15,
                   message=f"{marker!r} saved in {note}")
    return app.read_note(note)


def test_undo_after_ctrl_o_stops_at_the_opened_notes_text(kestrow):
    app = start_with_newest(kestrow, "Alpha", {"Alpha.kestrow": ALPHA, "Beta.kestrow": BETA})
    app.wait_for(role="frame", name="Alpha", timeout=20)
    app.click_editor()
    app.type_text(" AAA")
    app.wait_until(lambda: "AAA" in app.read_note("Alpha"), timeout=15, message="Alpha saved")

    _open_with_switcher(app, "Beta")
    app.click_editor()
    app.type_text(" BBB")
    app.wait_until(lambda: "BBB" in app.read_note("Beta"), timeout=15, message="Beta saved")

    # Far more undos than Beta has edits.
    text = _undo_then_mark(app, "Beta", 6, "Q")
    assert "Alpha" not in text and "AAA" not in text, text
    assert "BBB" not in text, text
    assert text.replace("Q", "") == BETA, text
    assert "AAA" in app.read_note("Alpha")

    # Redo has nothing from Alpha either.
    app.key("ctrl+shift+z")
    app.key("ctrl+shift+z")
    text = _undo_then_mark(app, "Beta", 0, "R")
    assert "Alpha" not in text and "AAA" not in text, text


def test_undo_after_following_a_link_stops_at_the_linked_notes_text(kestrow):
    gamma = "# Gamma\n* [[Delta]] comes next\n"
    delta = "# Delta\n* delta one\n"
    app = start_with_newest(kestrow, "Gamma", {"Gamma.kestrow": gamma, "Delta.kestrow": delta})
    app.wait_for(role="frame", name="Gamma", timeout=20)
    app.click_editor()
    app.type_text("\n* typed in gamma")
    app.wait_until(lambda: "typed in gamma" in app.read_note("Gamma"), timeout=15,
                   message="Gamma saved")

    row = app.wait_for(role="filler", contains="comes next", showing=False, timeout=20)
    box = app.box(row)
    app.click_at(box.x + 12, box.centre[1])
    app.wait_for(role="frame", name="Delta", timeout=15)

    # Nothing typed in Delta: every undo has nothing to take back.
    app.click_editor()
    text = _undo_then_mark(app, "Delta", 3, "Q")
    assert "Gamma" not in text and "gamma" not in text, text
    assert text.replace("Q", "") == delta, text
    assert "typed in gamma" in app.read_note("Gamma")


def _save_from_outside(path, text):
    """Writes `text` as another editor saves: a temporary file renamed over the note."""
    temporary = path.with_name(f".{path.name}.outside")
    temporary.write_text(text, encoding="utf-8")
    os.replace(temporary, path)


def test_undo_after_an_outside_version_is_read_in_keeps_that_version(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n"})
    app.wait_for(role="panel", name="Task: buy stamps", timeout=20)
    app.click_editor()
    app.type_text("\n+ mine")
    app.wait_until(lambda: "+ mine" in app.read_note("Errands"), timeout=15,
                   message="the typed line saved")

    # Nothing unsaved: the other program's version comes straight into the editor.
    outside = "# Errands\n+ from outside\n"
    _save_from_outside(app.note_path("Errands"), outside)
    app.wait_for(role="panel", name="Task: from outside", timeout=10)
    app.click_editor()
    text = _undo_then_mark(app, "Errands", 4, "Q")
    assert "+ from outside" in text and "mine" not in text, text
    assert text.replace("Q", "") == outside, text



def test_undo_after_reload_keeps_the_version_read(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n"})
    app.wait_for(role="panel", name="Task: buy stamps", timeout=20)
    app.click_editor()
    app.type_text("\n+ mine")
    # Saved by another program before the editor's own save: the banner asks.
    outside = "# Errands\n+ from outside\n"
    _save_from_outside(app.note_path("Errands"), outside)
    app.wait_for(role="label", name="File changed on disk", timeout=10)
    reload = app.wait_for(role="push button", name="Reload")
    app.settled_box(reload)
    app.click(reload)
    app.wait_for(role="panel", name="Task: from outside", timeout=10)
    # Undo does not bring back the unsaved typing the reload dropped.
    app.click_editor()
    text = _undo_then_mark(app, "Errands", 4, "Q")
    assert "+ from outside" in text and "mine" not in text, text
    assert text.replace("Q", "") == outside, text
