"""The desktop turning dark repaints both panes dark and legible, the editor's note title too,
without a restart."""

from fake_portal import FakeSettingsPortal
from kestrow_e2e import Box, corpus_note, text_contrast, wait_until


def dominant_luminance(app, accessible) -> float:
    image = app.screenshot(box=app.box(accessible).inset(6))
    colour = max(image.getcolors(2 ** 24))[1]
    return sum(colour) / 3


def title_contrast(app, editor) -> float:
    """The contrast of the strip at the top of the editor page, where the note's title is."""
    box = app.box(editor)
    return text_contrast(app.screenshot(box=Box(box.x + 4, box.y + 4, box.width - 8, 36),
                                        name="title"))


def test_switching_the_desktop_to_dark_repaints_both_panes(kestrow):
    portal = FakeSettingsPortal.start(dark=False)
    try:
        app = kestrow.start(notes={"Weekly Plan.kestrow": corpus_note("Weekly Plan")})
        pane = app.wait_for(name="Rendered note")
        app.wait_for(root=pane, role="heading", contains="Section: ")
        editor = app.editor()
        wait_until(lambda: dominant_luminance(app, pane) > 150, message="a light pane")
        wait_until(lambda: dominant_luminance(app, editor) > 150, message="a light editor")

        portal.set_dark(True)
        wait_until(lambda: dominant_luminance(app, pane) < 100, timeout=10,
                   message="the rendered pane turning dark")
        wait_until(lambda: dominant_luminance(app, editor) < 100, timeout=10,
                   message="the editor turning dark")
        assert app.text_contrast(pane) >= 3.0
        assert app.text_contrast(editor) >= 3.0
        assert title_contrast(app, editor) >= 3.0
        assert app.is_running()
    finally:
        portal.stop()
