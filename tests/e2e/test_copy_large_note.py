"""A large note copied from the editor (Ctrl+A, Ctrl+C) or with Note > Copy Source reaches
another program whole: xclip reads every character of the several hundred kilobytes, which go
by chunks, and the program answers afterwards (a later key reaches the editor and its file)."""
import pathlib
import subprocess
import sys

from kestrow_e2e import wait_until

GENERATOR = pathlib.Path(__file__).resolve().parents[1] / "data" / "corpus" / "generate.py"
EDITOR_DRAWN = "signpost event EditorDocumentDrawn"


def generated_note(lines):
    return subprocess.run([sys.executable, str(GENERATOR), "--lines", str(lines), "--seed", "7",
                           "--out", "-"], check=True, capture_output=True, text=True).stdout


NOTE = generated_note(12000)


def read_selection(selection: str, target: str = "UTF8_STRING") -> str:
    """What another program reads of `selection` as `target`: "" when it gets nothing in time
    (a program that stopped serving its copy never answers)."""
    try:
        result = subprocess.run(["xclip", "-selection", selection, "-o", "-t", target],
                                capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        return ""
    return result.stdout.decode("utf-8") if result.returncode == 0 else ""


def start_on_large_note(kestrow):
    assert len(NOTE.encode()) > 300 * 1024
    app = kestrow.start(notes={"Log.kestrow": NOTE},
                        environment={"KESTROW_SIGNPOSTS": "1",
                                     "G_MESSAGES_DEBUG": "com.norv.Kestrow"})
    app.wait_for(name="Rendered note", timeout=60)
    app.wait_until(lambda: EDITOR_DRAWN in app.log_text(), timeout=60,
                   message="the editor reports the note's text drawn")
    return app


def still_answers(app):
    """A key typed after the copy lands in the note's file: the main loop runs on."""
    app.click_editor()
    app.type_text("\n+ after the copy")
    # Each key of a long note costs the sanitizer build a good part of a second on a busy machine.
    app.wait_until(lambda: "+ after the copy" in app.read_note("Log"), timeout=120,
                   message="the key typed after the copy in the file")


def test_a_large_note_copied_in_the_editor_reaches_another_program_whole(kestrow):
    app = start_on_large_note(kestrow)
    app.click_editor(end=False)
    app.key("ctrl+a")
    app.key("ctrl+c")
    copied = wait_until(lambda: read_selection("clipboard"), timeout=60,
                        message="the editor's copy read by another program")
    assert copied == NOTE, (len(copied), len(NOTE))
    # A second read, of the other text target, is served too.
    assert read_selection("clipboard", "text/plain;charset=utf-8") == NOTE
    # The selection went to the primary selection too, which a middle click reads: it is
    # served as well (the page hands over the text it has drawn, not the whole note).
    assert read_selection("primary"), "the primary selection served"
    still_answers(app)


def test_a_large_note_copied_with_copy_source_reaches_another_program_whole(kestrow):
    app = start_on_large_note(kestrow)
    app.click(app.wait_for(role="menu item", name="Note"))
    app.activate(app.wait_for(role="menu item", name="Copy Source"))
    copied = wait_until(lambda: read_selection("clipboard"), timeout=60,
                        message="the note's markup read by another program")
    assert copied == NOTE, (len(copied), len(NOTE))
    assert read_selection("clipboard", "text/plain;charset=utf-8") == NOTE
    still_answers(app)


def test_a_line_copied_in_the_editor_pastes_back_into_it(kestrow):
    # The copy that other programs read as bytes still pastes inside the program.
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ buy stamps é中\n"})
    app.wait_for(name="Rendered note", timeout=60)
    app.click_editor()
    app.key("Up", "Home", "shift+End", "ctrl+c")
    assert wait_until(lambda: read_selection("clipboard"), timeout=30,
                      message="the copied line") == "+ buy stamps é中"
    app.key("ctrl+End", "Return", "ctrl+v")
    app.wait_until(lambda: app.read_note("Plan").count("+ buy stamps é中") == 2, timeout=30,
                   message="the pasted line in the file")
