"""Click-to-copy in the rendered pane: a Ctrl-click on a task copies its line to the clipboard and
leaves the task unticked in the note's file; a plain click on it ticks it. A task, a bullet and
every other text row is its marker and its words: a click on the blank rest of its row, far right
of a short text, neither ticks nor copies it nor flashes. A callout is drawn as a card across the
row, and a click anywhere on the card copies it. A click on a code block copies its lines with their
own spacing, in plain text and in rich text alike."""

import subprocess

import pytest

from kestrow_e2e import Box, clipboard_text, colour_histogram, copy_text, move_pointer, wait_until

NOTE = "# Errands\n+ buy stamps\n"


def on_words(app, task) -> tuple[int, int]:
    """A point on the first letters of the task's words, which begin after its checkbox (their
    box spans the row, a rich row has no name to find it by, and the checkbox, a drawn mark, is
    not in the accessibility tree): the first inked columns of the row are the checkbox, the
    next ones the words."""
    row = app.box(task)
    move_pointer(1, 1)
    image = app.screenshot(box=row, name="task-row").convert("RGB")
    background = colour_histogram(image)[0][1]
    pixels = image.load()
    inked = [any(max(abs(a - b) for a, b in zip(pixels[x, y], background)) > 60
                 for y in range(image.height)) for x in range(image.width)]
    first = inked.index(True)
    gap = inked.index(False, first)
    words = inked.index(True, gap)
    return row.x + words + 6, row.centre[1]


def ctrl_click(app, point: tuple[int, int]):
    move_pointer(*point)
    subprocess.run(["xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"], check=True)


def test_a_ctrl_click_on_a_task_copies_it_and_a_plain_click_ticks_it(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": NOTE}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note")
    task = app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)

    ctrl_click(app, on_words(app, task))
    copied = wait_until(lambda: clipboard_text(), timeout=10,
                        message="the task's copy on the clipboard")
    assert copied == "- [ ] buy stamps", repr(copied)
    # One click either copies or ticks: the copy came, so the file keeps the task open.
    assert app.read_note("Errands") == NOTE

    move_pointer(1, 1)
    app.click_at(*on_words(app, task))
    wait_until(lambda: "+ buy stamps\n- buy stamps" in app.read_note("Errands"), timeout=10,
               message="the completion line in the file")


# A task drawn as one plain string, and one whose bold word has it drawn as a rich row.
TASKS = [("+ buy stamps", "buy stamps"), ("+ buy **two** stamps", "buy two stamps")]


@pytest.mark.parametrize("line,words", TASKS, ids=["plain", "formatted"])
def test_a_click_far_right_of_a_tasks_words_neither_ticks_nor_copies_it(kestrow, line, words):
    note = f"# Errands\n{line}\n"
    app = kestrow.start(notes={"Errands.kestrow": note}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note")
    task = app.wait_for(root=pane, role="panel", name=f"Task: {words}", timeout=30)
    row = app.box(task)
    words_end = on_words(app, task)[0] + 120
    assert row.x + row.width - 20 > words_end, (row, words_end)
    far_right = (row.x + row.width - 20, row.centre[1])

    # Clicks are handled in order: the tick that follows on the checkbox is the only one, so
    # the file shows it once the later click came through.
    app.click_at(*far_right)
    ctrl_click(app, far_right)
    move_pointer(1, 1)
    app.click_at(row.x + 6, row.centre[1])
    completion = "- " + line.removeprefix("+ ")
    done = f"{line}\n{completion}"
    wait_until(lambda: done in app.read_note("Errands"), timeout=10,
               message="the completion line in the file")
    assert app.read_note("Errands").count(completion) == 1, repr(app.read_note("Errands"))
    assert clipboard_text() == "", "a click beside the task copied it"


def dominant_colour(app, box) -> tuple[int, int, int]:
    return colour_histogram(app.screenshot(box=box, name="far-right"))[0][1]


def test_a_click_far_right_of_a_bullets_words_copies_nothing_and_one_on_them_copies_it(kestrow):
    note = "# Errands\n* buy stamps\n+ post the letter\n"
    app = kestrow.start(notes={"Errands.kestrow": note}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note")
    bullet = app.wait_for(root=pane, role="panel", name="buy stamps", timeout=30)
    task = app.wait_for(root=pane, role="panel", name="Task: post the letter", timeout=30)
    row = app.box(bullet)
    words = on_words(app, bullet)
    assert row.x + row.width - 20 > words[0] + 120, (row, words)
    far_right = (row.x + row.width - 20, row.centre[1])
    # The blank end of the row, where a flash over the bullet would show.
    blank = Box(row.x + row.width - 60, row.y + 2, 50, max(1, row.height - 4))
    move_pointer(1, 1)
    unflashed = dominant_colour(app, blank)
    copy_text("another program's copy")

    app.click_at(*far_right)
    for _ in range(4):
        assert dominant_colour(app, blank) == unflashed, "a click beside the bullet flashed it"
    # Clicks are handled in order: once the task's tick that follows is in the file, the click
    # beside the bullet was seen.
    move_pointer(1, 1)
    app.click_at(app.box(task).x + 6, app.box(task).centre[1])
    wait_until(lambda: "- post the letter" in app.read_note("Errands"), timeout=10,
               message="the completion line in the file")
    assert clipboard_text() == "another program's copy", "a click beside the bullet copied it"

    app.click_at(*words)
    copied = wait_until(lambda: clipboard_text() != "another program's copy" and clipboard_text(),
                        timeout=10, message="the bullet's copy on the clipboard")
    assert copied == "- buy stamps", repr(copied)


def test_a_click_far_right_on_a_callouts_card_copies_it(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n! call the bank\n"},
                        settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note")
    callout = app.wait_for(root=pane, name="Important: call the bank", timeout=30)
    card = app.box(callout)
    app.click_at(card.x + card.width - 20, card.centre[1])
    copied = wait_until(lambda: clipboard_text(), timeout=10,
                        message="the callout's copy on the clipboard")
    assert "call the bank" in copied, repr(copied)


def test_a_click_on_a_code_block_copies_its_lines_with_their_indentation(kestrow):
    note = "# Code\n`` python\ndef f(x):\n    return x * 2\n``\n"
    app = kestrow.start(notes={"Code.kestrow": note})
    pane = app.wait_for(name="Rendered note")
    code = app.wait_for(root=pane, contains="Code block: def f(x):", timeout=30)
    copy_text("another program's copy")
    box = app.box(code)
    app.click_at(box.x + box.width - 30, box.y + box.height - 12)
    copied = wait_until(lambda: clipboard_text() != "another program's copy" and clipboard_text(),
                        timeout=10, message="the code block's copy on the clipboard")
    assert "def f(x):\n    return x * 2\n" in copied, repr(copied)
    rich = clipboard_text("text/rtf")
    assert rich, "no rich text flavour"
    assert "    return x * 2" in rich, repr(rich)
