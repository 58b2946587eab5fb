"""The rendered pane draws what the note holds with the views made for it: code in its token
colours, callouts as tinted cards, copies that carry HTML, and a new font size without a
restart."""

import subprocess

import pytest

from kestrow_e2e import wait_until

# The code prefix doubled opens a code block; its hint names the language.
PYTHON_NOTE = """# Script
``python
import os

def greet(name):
    return "hello " + name  # say hi

print(greet(os.getcwd()), 42)
``
"""


# A grammar colours the first, highlight.js the second.
DOCKERFILE_NOTE = """# Image
``dockerfile
FROM debian:12.5
ENV GREETING="hello"
RUN apt-get update  # refresh the lists
``
"""


@pytest.mark.parametrize("note, first_line", [(PYTHON_NOTE, "import os"),
                                              (DOCKERFILE_NOTE, "FROM debian")],
                         ids=["python", "dockerfile"])
def test_a_code_block_shows_its_code_in_token_colours(kestrow, note, first_line):
    app = kestrow.start(notes={"Script.kestrow": note})
    pane = app.wait_for(name="Rendered note")
    code = app.wait_for(root=pane, contains="Code block: " + first_line)
    # The highlight arrives from a worker: the plain code shows first.
    wait_until(lambda: app.distinct_colours(code) >= 3, timeout=20,
               message="the code drawn in at least three token colours")


def test_a_callout_is_a_tinted_card_with_its_title(kestrow):
    app = kestrow.start(notes={"Shopping.kestrow": "# Shopping\n! Remember the milk\n"},
                        settings={"themeFollowSystem": False, "themeSelectedId": "system-light"})
    pane = app.wait_for(name="Rendered note")
    card = app.wait_for(root=pane, name="Important: Remember the milk")

    # The card's own fill is a tint, not the pane's background.
    def dominant(image):
        return max(image.getcolors(2 ** 24))[1]

    pane_box = app.box(pane)
    card_box = app.box(card)
    assert card_box.height > 0 and card_box.width > 0
    page = app.screenshot(box=pane_box.inset(4), name="pane")
    tint = app.screenshot(box=card_box.inset(6), name="card")
    assert dominant(tint) != dominant(page), (dominant(tint), dominant(page))


def clipboard(target: str) -> str:
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target],
                            capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else ""


def test_a_copied_section_puts_its_html_on_the_clipboard(kestrow):
    app = kestrow.start(notes={"Steps.kestrow": "# Steps\n* first step\n* second step\n"},
                        settings={"copyFormat": "html"})
    pane = app.wait_for(name="Rendered note")
    section = app.wait_for(root=pane, role="heading", name="Section: Steps")
    heading = app.wait_for(root=section, role="label", name="Steps")

    app.click(heading)
    html = wait_until(lambda: clipboard("text/html"), timeout=10,
                      message="an HTML flavour on the clipboard")
    assert "<h1>Steps</h1>" in html, html
    assert "first step" in html and "second step" in html, html
    # Every paste target still gets the section as text.
    assert "Steps" in clipboard("UTF8_STRING")


def test_copy_rendered_puts_the_rendered_note_on_the_clipboard(kestrow):
    app = kestrow.start(notes={"Trip.kestrow": "# Trip\n+ pack the tent\n* maps\n"})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Trip")

    app.click(app.wait_for(role="menu item", name="Note"))
    app.activate(app.wait_for(role="menu item", name="Copy Rendered"))
    # The copy format is rich text unless the settings name another: RTF, then the text.
    rtf = wait_until(lambda: clipboard("text/rtf"), timeout=10,
                     message="the rendered note's rich text on the clipboard")
    assert rtf.startswith("{\\rtf1") and "pack the tent" in rtf, rtf
    assert "# Trip" in clipboard("UTF8_STRING")


def ink_bottom(image) -> int:
    """The lowest pixel row of `image` that holds dark ink (text), 0 when none does."""
    grey = image.convert("L")
    width, height = grey.size
    pixels = grey.load()
    for y in range(height - 1, -1, -1):
        if any(pixels[x, y] < 100 for x in range(0, width, 2)):
            return y
    return 0


def test_a_bigger_rendered_font_reflows_the_open_note(kestrow):
    # Four entries: grown by the bigger font, the note still ends inside the pane.
    app = kestrow.start(notes={"Log.kestrow": "# Log\n" + "".join(
        f"* entry number {index} of the day's log\n" for index in range(1, 5))},
                        settings={"themeFollowSystem": False, "themeSelectedId": "system-light"})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Log")
    box = app.box(pane).inset(4)
    before = ink_bottom(app.screenshot(box=box, name="before"))
    assert before > 0

    # View > Zoom In, three times: the rendered font grows a step each time, and the rows
    # of the note open in the pane grow with it.
    for _ in range(3):
        app.click(app.wait_for(role="menu item", name="View"))
        app.activate(app.wait_for(role="menu item", name="Zoom In"))
    wait_until(lambda: ink_bottom(app.screenshot(box=box, name="after")) > before * 1.08,
               timeout=10, message="the note's text reaching further down under the bigger font")
