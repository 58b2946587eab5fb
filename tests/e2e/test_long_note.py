"""A long note opens with its text drawn in both panes, and what is typed into it is saved."""
import pathlib
import subprocess
import sys

GENERATOR = pathlib.Path(__file__).resolve().parents[1] / "data" / "corpus" / "generate.py"
EDITOR_DRAWN = "signpost event EditorDocumentDrawn"
ROWS_DRAWN = "signpost event RenderedRowsDrawn"


def generated_note(lines):
    return subprocess.run([sys.executable, str(GENERATOR), "--lines", str(lines), "--seed", "7",
                           "--out", "-"], check=True, capture_output=True, text=True).stdout


def test_a_long_note_is_drawn_in_both_panes_and_takes_typing(kestrow):
    # The signposts are what the end-to-end benchmark times the opening by.
    app = kestrow.start(notes={"Long.kestrow": generated_note(5000)},
                        environment={"KESTROW_SIGNPOSTS": "1",
                                     "G_MESSAGES_DEBUG": "com.norv.Kestrow"})
    app.wait_for(name="Rendered note", timeout=60)
    app.wait_until(lambda: EDITOR_DRAWN in app.log_text() and ROWS_DRAWN in app.log_text(),
                   timeout=60, message="both panes report the note's text drawn")

    app.click_editor()
    app.type_text("\n+ call the plumber")
    # Each key of a long note costs the sanitizer build a good part of a second on a busy machine.
    app.wait_until(lambda: "+ call the plumber" in app.read_note("Long"), timeout=120,
                   message="the typed task in the long note's file")
