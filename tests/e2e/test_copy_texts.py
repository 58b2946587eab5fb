"""A section copied from the rendered pane puts the section's copy text on the clipboard in the
chosen copy format: Markdown writes the heading as "# Heading", an empty line, then each item
as its Markdown line; a math line copies with its result."""

import pytest

from kestrow_e2e import clipboard_text, move_pointer, wait_until


def copy_section(app, heading: str) -> str:
    pane = app.wait_for(name="Rendered note")
    section = app.wait_for(root=pane, role="heading", name=f"Section: {heading}")
    label = app.wait_for(root=section, role="label", name=heading)
    move_pointer(1, 1)
    app.click(label)
    return wait_until(lambda: clipboard_text(), timeout=10,
                      message="the section's copy on the clipboard")


def test_a_section_copied_as_markdown_writes_its_heading_and_task_lines(kestrow):
    app = kestrow.start(notes={"Heading.kestrow": "# Heading\n+ milk\n"},
                        settings={"copyFormat": "markdown"})
    text = copy_section(app, "Heading")
    assert text.startswith("# Heading\n\n"), repr(text)
    assert "- [ ] milk" in text.split("\n"), repr(text)


def test_a_section_copied_as_plain_text_shows_math_results(kestrow):
    app = kestrow.start(notes={"Sums.kestrow": "# Sums\n* apples\n= 2 + 3\n"},
                        settings={"copyFormat": "plain"})
    text = copy_section(app, "Sums")
    lines = text.split("\n")
    assert lines[:2] == ["Sums", ""], repr(text)
    assert "apples" in lines and "2 + 3 = 5" in lines, repr(text)


def moved_task_note():
    """A heading, a day's tasks and, further down, a section that a move directive below it takes
    one of them into."""
    lines = ["# Running log", "Everything that happened, roughly in order.", "## Day 2"]
    lines += [f"+ Errand {number}" for number in range(1, 16)]
    lines += ["+ Book the dentist", "## Finances", "+ Pay the rent", "> + dentist @ Finances"]
    return "\n".join(lines) + "\n"


# Typing at the first heading resolves the note's directives again: the section the move directive
# fills lies a screen below, and the pane stays by the heading being typed, whose click copies it.
@pytest.mark.parametrize("typed", [" status", " status\n"], ids=["words", "words and Return"])
def test_a_heading_typed_in_above_a_move_directive_copies_its_section(kestrow, typed):
    app = kestrow.start(notes={"Log.kestrow": moved_task_note()},
                        settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Running log")

    app.click_editor(end=False)
    app.key("ctrl+Home")
    app.key("End")
    app.type_text(typed)
    heading = "Running log status"
    app.wait_until(lambda: f"# {heading}\n" in app.read_note("Log"), timeout=10,
                   message="the typed words in the file")
    text = copy_section(app, heading)
    first_lines = [f"# {heading}", "", "Everything that happened, roughly in order."]
    assert text.split("\n")[:3] == first_lines, repr(text[:120])
