"""Files of the vault that are no plain text notes: a named pipe called like a note, a note that
is not UTF-8, a note whose name the title rule would change never hang the window or send typing nowhere."""

import os
import time

import pytest

from kestrow_e2e import start_with_newest, wait_until


def test_a_named_pipe_called_like_a_note_never_holds_up_the_window(kestrow):
    app = kestrow.start(notes={"Alpha.kestrow": "# Alpha\n+ first\n"}, wait=False)
    os.mkfifo(app.vault / "Fifo.kestrow")
    app.launch()
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=30, message="Alpha open")
    app.wait_for(role="panel", name="Task: first", timeout=20)

    # One made while the program runs: the window still takes typing and saves it.
    os.mkfifo(app.vault / "Pipe.kestrow")
    time.sleep(2)
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("\n+ typed after the pipe")
    app.wait_until(lambda: "+ typed after the pipe" in app.read_note("Alpha"), timeout=10,
                   message="the typed line in the file")
    app.wait_for(role="panel", name="Task: typed after the pipe", timeout=10)


def test_a_newest_note_that_is_not_text_is_named_and_the_next_note_opens(kestrow):
    latin = "# Latin\n* caf\u00e9 na\u00efve\n".encode("latin-1")
    app = start_with_newest(kestrow, "Latin", {"Alpha.kestrow": "# Alpha\n+ first\n",
                                               "Latin.kestrow": ""}, launch=False)
    stamp = os.stat(app.note_path("Latin")).st_mtime
    app.note_path("Latin").write_bytes(latin)
    os.utime(app.note_path("Latin"), (stamp, stamp))
    app.launch()
    app.wait_for(role="label", timeout=30,
                 name="The note \u201cLatin\u201d could not be opened: its file could not be read "
                      "as text.")
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=20, message="Alpha open")
    app.wait_for(role="panel", name="Task: first", timeout=20)

    # Typing lands in the note shown; the unreadable file keeps its bytes.
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("\n+ typed at start")
    app.wait_until(lambda: "+ typed at start" in app.read_note("Alpha"), timeout=10,
                   message="the typed line in Alpha")
    time.sleep(1)
    assert app.note_path("Latin").read_bytes() == latin
    assert app.note_names() == ["Alpha", "Latin"], "no note made for the typing"


# Names the title rule would change: each file is the note of its own name, opened, edited and
# saved as itself, never as the file of the cleaned name.
@pytest.mark.parametrize("name, cleaned", [(".hidden", "hidden"), ("-x", "x")])
def test_a_note_whose_file_name_the_title_rule_would_change_opens_and_takes_the_typing(
        kestrow, name, cleaned):
    app = start_with_newest(kestrow, "Plan", {"Plan.kestrow": "# Plan\n+ steps\n",
                                              f"{name}.kestrow": "# Odd\n+ h1\n"})
    window = app.window()
    wait_until(lambda: "Plan" in window.name, timeout=30, message="Plan open")
    app.click_editor()
    app.key("ctrl+o")
    app.wait_for(name="Search notes", timeout=10)
    time.sleep(0.3)
    app.type_text(cleaned)
    app.wait_for(name=name, role="list item", timeout=15)
    app.key("Return")
    wait_until(lambda: name in window.name, timeout=10, message="the odd note shown")
    app.wait_for(role="panel", name="Task: h1", timeout=10)

    app.click_editor()
    app.key("ctrl+End")
    app.type_text("\n+ typed in odd")
    app.wait_until(lambda: "+ typed in odd" in app.read_note(name), timeout=10,
                   message="the typed line in the note's own file")
    assert app.read_note("Plan") == "# Plan\n+ steps\n"
    assert not app.note_path(cleaned).exists()
    assert sorted(app.note_names()) == sorted([name, "Plan"])


# A folder whose name starts or ends with a space is a folder of its own: its note opens, takes
# the typing and saves into its own file, beside a note of the same name in "Work".
@pytest.mark.parametrize("folder", [" Work", "Work "])
def test_a_note_in_a_folder_named_with_outer_spaces_opens_and_saves_as_itself(kestrow, folder):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ steps\n"}, wait=False)
    spaced = app.vault / folder / "z.kestrow"
    plain = app.vault / "Work" / "z.kestrow"
    for path, text in ((spaced, "# Spaced\n+ h1\n"), (plain, "# Plain\n+ p1\n")):
        path.parent.mkdir()
        path.write_text(text, encoding="utf-8")
    earlier = time.time() - 3600
    for path in (app.note_path("Plan"), plain):
        os.utime(path, (earlier, earlier))
    app.launch()
    window = app.window()
    wait_until(lambda: "z" in window.name, timeout=30, message="the spaced folder's note open")
    app.wait_for(role="panel", name="Task: h1", timeout=20)

    app.click_editor()
    app.key("ctrl+End")
    app.type_text("\n+ typed in spaced")
    app.wait_until(lambda: "+ typed in spaced" in spaced.read_text(encoding="utf-8"), timeout=10,
                   message="the typed line in the spaced folder's file")
    app.wait_for(role="panel", name="Task: typed in spaced", timeout=10)
    time.sleep(1)
    assert plain.read_text(encoding="utf-8") == "# Plain\n+ p1\n"
    assert sorted(p.relative_to(app.vault).as_posix() for p in app.vault.rglob("*.kestrow")
                  if p.is_file()) == sorted(["Plan.kestrow", "Work/z.kestrow", f"{folder}/z.kestrow"])
    assert app.read_note("Plan") == "# Plan\n+ steps\n"
