"""Copying from the rendered pane puts the copy on the clipboard in the chosen format's
flavours: the rich one first, the text last."""

import subprocess

from kestrow_e2e import move_pointer, wait_until

NOTE = "# Steps\n* first step\n* second **bold** step\n"


def clipboard(target: str) -> str:
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target],
                            capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else ""


def copy_section(app, heading: str) -> None:
    pane = app.wait_for(name="Rendered note")
    section = app.wait_for(root=pane, role="heading", name=f"Section: {heading}")
    label = app.wait_for(root=section, role="label", name=heading)
    # A pointer left over the same spot by an earlier journey would enter no widget: it comes
    # from elsewhere, as a user's does.
    move_pointer(1, 1)
    app.click(label)


def test_a_copied_section_offers_rtf_before_the_text(kestrow):
    app = kestrow.start(notes={"Steps.kestrow": NOTE})
    copy_section(app, "Steps")
    targets = wait_until(lambda: clipboard("TARGETS").split(), timeout=10,
                         message="the clipboard's targets")
    assert "text/rtf" in targets and "text/plain" in targets, targets
    assert targets.index("text/rtf") < targets.index("text/plain"), targets
    assert "text/html" not in targets, targets
    rtf = clipboard("text/rtf")
    assert rtf.startswith("{\\rtf1") and "Steps" in rtf and "first step" in rtf, rtf
    assert "Steps" in clipboard("UTF8_STRING")


def test_a_section_copied_as_html_carries_a_whole_document(kestrow):
    app = kestrow.start(notes={"Steps.kestrow": NOTE}, settings={"copyFormat": "html"})
    copy_section(app, "Steps")
    html = wait_until(lambda: clipboard("text/html"), timeout=10,
                      message="an HTML flavour on the clipboard")
    assert html.startswith("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><style>"), html
    assert "first step" in html and html.endswith("</body></html>"), html
    targets = clipboard("TARGETS").split()
    assert targets.index("text/html") < targets.index("text/plain"), targets
    assert "text/rtf" not in targets, targets


def test_a_plain_text_copy_carries_the_text_only(kestrow):
    app = kestrow.start(notes={"Steps.kestrow": NOTE}, settings={"copyFormat": "plain"})
    copy_section(app, "Steps")
    text = wait_until(lambda: clipboard("UTF8_STRING"), timeout=10,
                      message="the copy's text on the clipboard")
    assert "first step" in text, text
    targets = clipboard("TARGETS").split()
    assert "text/rtf" not in targets and "text/html" not in targets, targets


def test_copy_source_puts_the_notes_markup_as_text_only(kestrow):
    app = kestrow.start(notes={"Steps.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Steps")
    app.click(app.wait_for(role="menu item", name="Note"))
    app.activate(app.wait_for(role="menu item", name="Copy Source"))
    text = wait_until(lambda: clipboard("UTF8_STRING"), timeout=10,
                      message="the note's markup on the clipboard")
    assert "* second **bold** step" in text, text
    targets = clipboard("TARGETS").split()
    assert "text/rtf" not in targets and "text/html" not in targets, targets
