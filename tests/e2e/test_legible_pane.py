"""The rendered pane is legible: its text stands out from its background in the light and
the dark appearance."""

import pytest

from kestrow_e2e import corpus_note

# WCAG's minimum for large text; body text on a working theme reaches several times this.
MINIMUM_CONTRAST = 3.0

APPEARANCES = {
    "light": {"themeFollowSystem": False, "themeSelectedId": "system-light"},
    "dark": {"themeFollowSystem": False, "themeSelectedId": "system-dark"},
}


@pytest.mark.parametrize("appearance", sorted(APPEARANCES))
def test_the_pane_text_contrasts_with_its_background(kestrow, appearance):
    app = kestrow.start(notes={"Weekly Plan.kestrow": corpus_note("Weekly Plan")},
                        settings=APPEARANCES[appearance])
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", contains="Section: ")

    contrast = app.text_contrast(pane)
    assert contrast >= MINIMUM_CONTRAST, f"{appearance} pane contrast {contrast:.2f}"

    # The pane's background follows the appearance.
    background = app.screenshot(box=app.box(pane).inset(4)).getcolors(2 ** 24)
    dominant = max(background)[1]
    luminance = sum(dominant) / 3
    assert (luminance < 100) if appearance == "dark" else (luminance > 150), dominant
