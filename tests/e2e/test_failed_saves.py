"""Saves that cannot happen lose nothing without a word: a long file name and a linked note are
saved like any other; a note whose file cannot be written says so under the editor, keeps its
text (another note does not open over it) and is saved by itself once the file can be written;
quitting while the vault folder is away, or closing the window over unsaved text, asks first;
New Note in a folder that cannot be written and a rename onto another note's title say so. A
read-only file or folder is made with `chattr +i` (which binds root too)."""

import contextlib
import os
import subprocess
import time

from kestrow_e2e import move_pointer, start_with_newest, wait_until

NOT_SAVED = "could not be saved"


@contextlib.contextmanager
def immutable(path):
    """`path` read-only for everyone, root included, until the block ends."""
    subprocess.run(["chattr", "+i", str(path)], check=True)
    try:
        yield
    finally:
        subprocess.run(["chattr", "-i", str(path)], check=True)


def open_with_switcher(app, window, title):
    app.key("ctrl+o")
    app.wait_for(name="Search notes", timeout=10)
    time.sleep(0.3)
    app.type_text(title.lower())
    app.wait_for(name=title, role="list item", timeout=10)
    app.key("Return")


def click_close(app, window):
    """The window's Close button, shown once the pointer rests in the window's top-left corner."""
    origin = app.box(window)
    move_pointer(origin.x + 20, origin.y + 18)
    time.sleep(0.6)
    app.click(app.wait_for(root=window, role="push button", name="Close", timeout=5))


def type_at_end(app, text):
    app.click_editor()
    app.type_text(text)


def test_a_note_with_a_long_file_name_is_saved(kestrow):
    # 248 bytes with its extension: within the file system's 255, not with a temporary name's
    # additions.
    long_title = "L" * 240
    app = start_with_newest(kestrow, long_title, {f"{long_title}.kestrow": "# Long\n* l1\n",
                                                  "Other.kestrow": "# Other\n* o1\n"})
    window = app.window()
    wait_until(lambda: "LLLL" in window.name, timeout=30, message="the long note open")
    type_at_end(app, "\n* typed in long")
    wait_until(lambda: "* typed in long" in app.read_note(long_title), timeout=10,
               message="the long-named note saved")
    assert app.find(role="label", contains=NOT_SAVED) is None


def test_a_linked_note_is_saved_through_its_link(kestrow):
    app = start_with_newest(kestrow, "Linked", {"Target.kestrow": "# Target\n* tg1\n"},
                            launch=False)
    os.symlink("Target.kestrow", app.vault / "Linked.kestrow")
    app.launch()
    window = app.window()
    wait_until(lambda: "Linked" in window.name or "Target" in window.name, timeout=30,
               message="a note open")
    if "Linked" not in window.name:
        open_with_switcher(app, window, "Linked")
        wait_until(lambda: "Linked" in window.name, timeout=15, message="the linked note open")
    type_at_end(app, "\n* typed in linked")
    target = app.vault / "Target.kestrow"
    wait_until(lambda: "* typed in linked" in target.read_text(encoding="utf-8"), timeout=10,
               message="the link's file saved")
    assert (app.vault / "Linked.kestrow").is_symlink(), "the link was replaced by a file"
    assert not any(name.endswith(".tmp") for name in os.listdir(app.vault))


def test_an_unwritable_note_is_told_kept_and_saved_once_it_can_be(kestrow):
    app = start_with_newest(kestrow, "Locked", {"Locked.kestrow": "# Locked\n* first line\n",
                                                "Other.kestrow": "# Other\n* o1\n"})
    window = app.window()
    wait_until(lambda: "Locked" in window.name, timeout=30, message="Locked open")
    locked = app.note_path("Locked")
    with immutable(locked):
        type_at_end(app, "\n* typed while locked")
        notice = app.wait_for(role="label", contains=NOT_SAVED, timeout=10)
        assert "“Locked”" in notice.name, notice.name
        app.screenshot(name="unwritable-note-notice")

        # Another note does not open over the unsaved text.
        open_with_switcher(app, window, "Other")
        time.sleep(2)
        assert "Locked" in window.name, window.name
        assert app.find(role="label", contains=NOT_SAVED) is not None
        assert app.read_note("Locked") == "# Locked\n* first line\n"

    # Writable again: saved within the retry, without a key pressed, and the notice goes.
    wait_until(lambda: "* typed while locked" in app.read_note("Locked"), timeout=15,
               message="the kept text saved by itself")
    wait_until(lambda: app.find(role="label", contains=NOT_SAVED) is None, timeout=5,
               message="the notice gone")
    open_with_switcher(app, window, "Other")
    wait_until(lambda: "Other" in window.name, timeout=15, message="Other open")


def test_quitting_while_the_vault_is_away_asks_and_the_text_is_saved_when_it_is_back(kestrow):
    app = start_with_newest(kestrow, "Plan", {"Plan.kestrow": "# Plan\n* draft\n"})
    window = app.window()
    wait_until(lambda: "Plan" in window.name, timeout=30, message="Plan open")
    away = app.vault.with_name(app.vault.name + ".away")
    app.vault.rename(away)
    try:
        app.wait_for(contains="The vault folder is unavailable", timeout=10)
        type_at_end(app, "\n* typed while away")
        app.wait_for(role="label", contains="the vault folder is unavailable", timeout=10)

        app.key("ctrl+q")
        dialog = app.wait_for(role="dialog", timeout=10)
        app.wait_for(root=dialog, role="label", name="Quit without saving?", timeout=5)
        app.screenshot(name="quit-question")
        app.click(app.wait_for(root=dialog, role="push button", contains="Cancel", timeout=5))
        app.wait_until(lambda: app.find(contains="Quit without saving?") is None, timeout=5,
                       message="the question closed")
        assert app.is_running(), "the program quit after Cancel"
    finally:
        away.rename(app.vault)

    wait_until(lambda: "* typed while away" in app.read_note("Plan"), timeout=15,
               message="the deferred text saved when the vault came back")
    app.key("ctrl+q")
    assert app.wait_exit(timeout=20) == 0


def test_closing_the_window_over_text_that_could_not_be_saved_asks_first(kestrow):
    app = start_with_newest(kestrow, "Locked", {"Locked.kestrow": "# Locked\n* first line\n"})
    window = app.window()
    wait_until(lambda: "Locked" in window.name, timeout=30, message="Locked open")
    with immutable(app.note_path("Locked")):
        type_at_end(app, "\n* typed while locked")
        app.wait_for(role="label", contains=NOT_SAVED, timeout=10)
        click_close(app, window)
        dialog = app.wait_for(role="dialog", timeout=10)
        app.wait_for(root=dialog, role="label", name="Close without saving?", timeout=5)
        app.click(app.wait_for(root=dialog, role="push button", contains="Cancel", timeout=5))
        app.wait_until(lambda: app.find(role="dialog") is None, timeout=5,
                       message="the question closed")
        time.sleep(1)
        assert app.is_running() and "Locked" in window.name

        # Close Anyway closes the window, the last one: the program ends, the file as it was.
        click_close(app, window)
        dialog = app.wait_for(role="dialog", timeout=10)
        app.click(app.wait_for(root=dialog, role="push button", contains="Close Anyway",
                               timeout=5))
        assert app.wait_exit(timeout=20) == 0
    assert app.read_note("Locked") == "# Locked\n* first line\n"


def test_new_note_in_a_folder_that_cannot_be_written_says_so(kestrow):
    app = start_with_newest(kestrow, "Plan", {"Plan.kestrow": "# Plan\n* draft\n"})
    window = app.window()
    wait_until(lambda: "Plan" in window.name, timeout=30, message="Plan open")
    with immutable(app.vault):
        app.click_editor()
        app.key("ctrl+n")
        notice = app.wait_for(role="label", contains="A new note could not be made", timeout=10)
        assert "“Plan” stays open" in notice.name, notice.name
        assert "Plan" in window.name
    assert app.note_names() == ["Plan"]


def test_a_rename_onto_another_notes_title_says_so(kestrow):
    app = start_with_newest(kestrow, "Alpha", {"Alpha.kestrow": "# Alpha\n* a1\n",
                                               "Plan.kestrow": "# Plan\n* p1\n"})
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=30, message="Alpha open")
    app.click(app.wait_for(role="menu item", name="Note"))
    app.click_popup_item(app.wait_for(role="menu item", name="Rename Note\u2026", timeout=5))
    time.sleep(0.5)
    app.type_text("Plan")
    app.key("Return")
    notice = app.wait_for(role="label", contains="could not be renamed", timeout=10)
    assert notice.name == "“Alpha” could not be renamed to “Plan”: another note has that name.", \
        notice.name
    assert app.read_note("Plan") == "# Plan\n* p1\n"
    assert app.read_note("Alpha") == "# Alpha\n* a1\n"
