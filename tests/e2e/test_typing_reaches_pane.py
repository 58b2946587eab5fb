"""What the user types in the editor reaches the rendered pane and the note's file."""
import subprocess

import pytest

from kestrow_e2e import copy_text, move_pointer, wait_until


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


def row_ink_ends(image, rows: int) -> list:
    """For each of `rows` equal bands of `image` from the top, the rightmost pixel column that
    holds dark ink (text), 0 when none does."""
    grey = image.convert("L")
    width, height = grey.size
    pixels = grey.load()
    ends = []
    for band in range(rows):
        top, bottom = height * band // rows, height * (band + 1) // rows
        ends.append(next((x for x in range(width - 1, -1, -1)
                          if any(pixels[x, y] < 100 for y in range(top, bottom))), 0))
    return ends


def test_words_typed_in_a_quote_blocks_line_reach_its_card(kestrow):
    app = kestrow.start(notes={"Log.kestrow": '# Log\n""\nthe first line said\n'
                                              'the second line said\nthe third line said\n""'})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Log")
    block = app.wait_for(root=pane, role="filler", contains="the first line said", timeout=10)
    box = app.box(block)
    before = row_ink_ends(app.screenshot(box=box, name="before"), 3)
    assert all(before), before

    app.click_editor()
    # From the block's closing line to the end of its middle line.
    app.key("Up", "Up", "End")
    app.type_text(" twice")
    app.wait_until(lambda: "\nthe second line said twice\n" in app.read_note("Log"),
                   timeout=10, message="the typed words in the file")
    # The middle row is drawn longer by the words; the rows around it as they were.
    after = app.wait_until(
        lambda: (ends := row_ink_ends(app.screenshot(box=box, name="after"), 3))[1] >
        before[1] + 20 and ends, timeout=5, message="the typed words drawn in the card")
    assert abs(after[0] - before[0]) <= 1 and abs(after[2] - before[2]) <= 1, (before, after)

    # A click on a row of the card copies that row as it is drawn now: the typed words in the
    # middle one, the line above it where it was.
    move_pointer(1, 1)
    for line, middle in (("the second line said twice", True), ("the first line said", False)):
        copy_text("another program's copy")
        app.click_at(box.x + 10, box.y + int(box.height / 3 * (1.5 if middle else 0.5)))
        copied = wait_until(lambda: clipboard_text() != "another program's copy" and
                            clipboard_text(), timeout=10, message=f"the copy of {line!r}")
        assert copied.strip().endswith(line), repr(copied)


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
