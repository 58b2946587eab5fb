"""What the user types in the editor reaches the rendered pane and the note's file."""
import subprocess

import pytest

from kestrow_e2e import move_pointer, wait_until


def test_a_typed_task_becomes_a_task_row_and_is_saved(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n"})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Errands")

    app.click_editor()
    app.type_text("\n+ buy stamps")

    app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=5)
    app.wait_until(lambda: "+ buy stamps" in app.read_note("Errands"), timeout=10,
                   message="the typed task in the file")



def test_words_typed_beside_a_note_link_reach_its_row(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ ask about [[Errands]]"})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="panel", contains="Task: ask about")

    app.click_editor()
    app.type_text(" today")

    app.wait_for(root=pane, role="panel", contains="today", timeout=5)
    app.wait_until(lambda: "+ ask about [[Errands]] today" in app.read_note("Errands"),
                   timeout=10, message="the typed words in the file")


def test_rows_typed_at_the_tutorials_end_are_brought_into_the_pane(kestrow):
    app = kestrow.start(vault=None)
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", contains="Section: Welcome to Kestrow")

    app.click_editor()
    # Return after the task starts the next task; Return on that empty item ends the list.
    app.type_text("\n+ Buy milk\n\n# Groceries\n* apples")

    row = app.wait_for(root=pane, name="apples", timeout=5)

    def in_view():
        shown, held = app.box(row), app.box(pane)
        return held.y <= shown.y and shown.y + shown.height <= held.y + held.height

    # The pane follows the caret to the rows as they are typed, the last of them included.
    app.wait_until(in_view, timeout=5, message="the last typed row inside the pane")


def clipboard_text() -> str:
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"],
                            capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else ""


def long_note(sections):
    """A note like a long running log: metadata lines, its first heading on the fourth line, and
    `sections` sections of tasks, bullets and words below."""
    lines = ["$ tags=log, work", "$ status=active", "$ when=2026-01-05", "# Running log 2026"]
    for section in range(sections):
        lines.append(f"## Day {section}")
        for row in range(9):
            lines += [f"+ task {section}.{row}", f"* note {section}.{row}", f"words {section}.{row}"]
    return "\n".join(lines) + "\n"


# Words typed at a heading's end and then Return, quickly, as a user types them: the page hands
# the last letters on with the Return, and the pane's section heading and its copy read every
# letter. In a short note, and at the first heading of a note of some 5,000 lines, whose
# rebuilds take the spliced routes of long notes.
@pytest.mark.parametrize("note, heading, line", [
    ("# Plan\n* one step\n", "Plan", 0),
    (None, "Running log 2026", 3),
], ids=["short note", "long note"])
def test_words_typed_at_a_headings_end_before_a_return_all_reach_its_section(
        kestrow, note, heading, line):
    text = note if note is not None else long_note(180)
    app = kestrow.start(notes={"Plan.kestrow": text}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note", timeout=60)
    app.wait_for(root=pane, role="heading", name=f"Section: {heading}", timeout=60)

    app.click_editor(end=False)
    app.key("ctrl+Home")
    for _ in range(line):
        app.key("Down")
    app.key("End")
    app.type_text(" status active\n")

    typed = f"{heading} status active"
    # Each key of a long note costs the sanitizer build a good part of a second on a busy machine.
    app.wait_until(lambda: f"# {typed}\n\n" in app.read_note("Plan"), timeout=120,
                   message="the typed words and the new line in the file")
    section = app.wait_for(root=pane, role="heading", name=f"Section: {typed}", timeout=30)
    label = app.wait_for(root=section, role="label", name=typed)
    move_pointer(1, 1)
    app.click(label)
    copied = wait_until(lambda: clipboard_text(), timeout=10,
                        message="the section's copy on the clipboard")
    assert copied.split("\n")[0] == f"# {typed}", repr(copied[:80])


def test_a_move_directive_typed_at_the_end_brings_the_task_it_moves_into_view(kestrow):
    # The task moves to the top of a section a screen above the caret: the pane shows it there.
    lines = ["# Errands", "+ Book the dentist", "## Later"]
    lines += [f"+ Later task {number}" for number in range(1, 26)]
    app = kestrow.start(notes={"Errands.kestrow": "\n".join(lines) + "\n"})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Later")

    app.click_editor()
    app.type_text("> + dentist @ Later")
    app.wait_until(lambda: "> + dentist @ Later" in app.read_note("Errands"), timeout=10,
                   message="the directive in the file")
    def moved_in_view():
        later = app.find(root=pane, role="heading", name="Section: Later")
        row = app.find(root=pane, role="panel", name="Task: Book the dentist")
        if later is None or row is None:
            return False
        shown, held = app.box(row), app.box(pane)
        return (app.box(later).y < shown.y and held.y <= shown.y and
                shown.y + shown.height <= held.y + held.height)

    app.wait_until(moved_in_view, timeout=10,
                   message="the moved task under its new section, inside the pane")
