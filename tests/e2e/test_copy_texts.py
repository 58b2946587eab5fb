"""A section copied from the rendered pane puts the section's copy text on the clipboard in the
chosen copy format: Markdown writes the heading as "# Heading", an empty line, then each item
as its Markdown line; a math line copies with its result."""

import subprocess

from kestrow_e2e import move_pointer, wait_until


def clipboard_text() -> str:
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"],
                            capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else ""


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
