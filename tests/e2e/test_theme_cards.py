"""Settings ▸ Appearance: the theme cards preview each theme in its own colours, whatever the theme
in use. The "System Light" card stays light and the "System Dark" card dark under a light theme
(Gruvbox Light) and under a dark one (Dracula), as the other cards show their own themes.
Under Dracula a switch that is off and the Shortcuts tab's "Reset to Defaults" stand out from
the dark background."""

import subprocess

import pytest

from kestrow_e2e import Box, move_pointer, relative_luminance, text_contrast

NOTE = "# Plan\n+ buy stamps\n"

THEMES = ["gruvbox-light", "dracula"]


def scroll_to(app, settings, card):
    """Turns the wheel until `card` is well inside the settings, with the pointer over the rows'
    titles (the wheel over a slider would move the slider)."""
    area = app.box(settings)
    for _ in range(40):
        row = app.box(card)
        if area.y + 30 < row.y and row.y + row.height < area.y + area.height - 40:
            return
        move_pointer(area.x + 90, area.y + area.height // 2)
        button = "5" if row.y > area.y + area.height // 2 else "4"
        subprocess.run(["xdotool", "click", button], check=True)
        app.wait_until(lambda: True, timeout=0.2)
    raise AssertionError("the card did not scroll into view")


def preview_luminance(app, card) -> float:
    """The relative luminance of the colour that fills most of the card's preview (its upper
    part, above the name strip; a few pixels in from the rounded edge)."""
    box = app.box(card)
    preview = Box(box.x + 6, box.y + 6, box.width - 12, max(box.height * 6 // 10 - 6, 4))
    image = app.screenshot(box=preview, name="card")
    colour = max(image.getcolors(2 ** 24))[1]
    return relative_luminance(colour)


@pytest.mark.parametrize("theme", THEMES)
def test_the_system_cards_show_their_own_appearance_under_any_theme(kestrow, theme):
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"themeFollowSystem": False, "themeSelectedId": theme})
    app.wait_for(name="Rendered note", timeout=30)
    settings = app.open_settings_tab("Appearance", "Follow System Appearance")
    light = app.wait_for(root=settings, role="push button", name="System Light", timeout=10)
    dark = app.wait_for(root=settings, role="push button", name="System Dark", timeout=10)
    scroll_to(app, settings, dark)

    # The card of the theme in use is drawn as it looks in the window around it.
    in_use = app.wait_for(root=settings, role="push button",
                          name={"gruvbox-light": "Gruvbox Light", "dracula": "Dracula"}[theme])
    scroll_to(app, settings, in_use)
    if theme == "dracula":
        assert preview_luminance(app, in_use) < 0.1
    else:
        assert preview_luminance(app, in_use) > 0.6

    scroll_to(app, settings, light)
    assert preview_luminance(app, light) > 0.8, f"System Light card under {theme}"
    scroll_to(app, settings, dark)
    assert preview_luminance(app, dark) < 0.1, f"System Dark card under {theme}"
    assert app.is_running()


def test_off_switches_and_the_reset_button_stand_out_under_a_dark_theme(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"themeFollowSystem": False, "themeSelectedId": "dracula"})
    app.wait_for(name="Rendered note", timeout=30)
    settings = app.open_settings_tab("Data", "MEDIA STORAGE")
    switch = app.wait_for(root=settings, role="check box", name="Use original image filenames")
    scroll_to(app, settings, switch)
    move_pointer(1, 1)
    row = app.box(switch)
    # The switch is drawn at the row's trailing end.
    knob = app.screenshot(box=Box(row.x + row.width - 40, row.y, 40, row.height), name="switch")
    assert text_contrast(knob) >= 2.5

    app.click(app.wait_for(root=settings, role="push button", name="Shortcuts"))
    reset = app.wait_for(root=settings, role="push button", name="Reset to Defaults", timeout=10)
    for _ in range(5):
        try:
            scroll_to(app, settings, reset)
            break
        except AssertionError:
            continue
    move_pointer(1, 1)
    assert app.text_contrast(reset, inset=0) >= 2.5
