"""The theme colours the window around the panes: the menu bar and the strip of the editor's
title take the theme's window background rather than the desktop's grey, and the appearance
sliders of the settings take the theme's secondary colour rather than the desktop's blue."""

from kestrow_e2e import Box, colour_histogram

NOTE = "# Plan\n+ buy stamps\n"
THEME = {"themeFollowSystem": False, "themeSelectedId": "gruvbox-light"}
# Gruvbox Light's background and the desktop's own window grey and accent blue.
GRUVBOX_BACKGROUND = (251, 241, 199)
DESKTOP_GREY = (246, 245, 244)
DESKTOP_BLUE = (53, 132, 228)


def _distance(a, b) -> int:
    return max(abs(x - y) for x, y in zip(a, b))


def _dominant(image) -> tuple[int, int, int]:
    return colour_histogram(image)[0][1]


def test_the_menu_bar_and_the_title_strip_take_the_themes_window_colour(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings=THEME)
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Plan", timeout=30)
    menu_bar = app.box(app.wait_for(role="menu bar", timeout=10))
    editor = app.box(app.editor())
    # The title strip, right of the short title: the page lets the window show through there.
    strip = Box(editor.x + editor.width // 2, editor.y + 4, editor.width // 2 - 8, 20)
    for name, box in (("menu bar", menu_bar.inset(2)), ("title strip", strip)):
        def themed(box=box, name=name):
            colour = _dominant(app.screenshot(box=box, name=name.replace(" ", "-")))
            return colour if _distance(colour, GRUVBOX_BACKGROUND) < 25 else None

        colour = app.wait_until(themed, timeout=10,
                                message=f"the {name} in the theme's window colour")
        assert _distance(colour, DESKTOP_GREY) > 30, (name, colour)


def test_the_appearance_sliders_take_the_themes_secondary_colour(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings=THEME)
    app.wait_for(name="Rendered note", timeout=30)
    settings = app.open_settings_tab("Appearance", "Paper style:")
    slider = app.wait_for(root=settings, role="slider", name="Editor font size", timeout=10)
    shot = app.screenshot(slider, name="slider")
    pixels = list(shot.getdata())
    assert not any(_distance(pixel, DESKTOP_BLUE) < 40 for pixel in pixels), "the desktop's blue"
    # Gruvbox Light's secondary colour, #928374.
    assert sum(1 for pixel in pixels if _distance(pixel, (146, 131, 116)) < 30) > 20
