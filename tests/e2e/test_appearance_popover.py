"""The rendered pane's toolbar comes up when the pointer nears the pane's bottom; its Appearance
button opens the appearance popover (its accessible "click" too), whose reading text size the
arrow keys raise to 20: the setting is stored and the rendered text grows. View ▸ Appearance
opens the same popover, and a stored font the system no longer offers goes back to the system
font as it opens. The reading width's slider runs from 480 points to its right end, which stores
the full width; the section style "Cards" draws the sections on cards. A size stored beyond the
slider's ends (a hand-edited settings file) is told as stored and drawn as the nearer end, where
its slider stands, and View ▸ Zoom Out steps down from that end. The popover shows its scroll bar
from the start, and the wheel over it, over its sliders too, scrolls its rows to the last one and
changes no setting."""

import json
import subprocess
import time

import pyatspi

from kestrow_e2e import Box, JourneyError, move_pointer, wait_until

NOTE = "# Plan\n+ buy stamps\n"


def _body_label(app):
    pane = app.wait_for(name="Rendered note", timeout=30)
    return app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)


def _open_toolbar(app):
    pane = app.wait_for(name="Rendered note")
    box = app.box(pane)
    move_pointer(box.x + box.width // 2, box.y + box.height - 20)
    return app.wait_for(role="push button", name="Appearance", timeout=10)


def _open_popover(app):
    """Rests the pointer in the pane's bottom strip and clicks Appearance once the toolbar has
    come in: its buttons are in the accessible tree before they are drawn, so a click can land
    while the toolbar is still fading in (on a loaded machine); then the pointer rests again."""
    for attempt in range(3):
        if attempt:
            # Out of the strip first: a move to where the pointer already is never syncs.
            subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
            time.sleep(0.5)
        button = _open_toolbar(app)
        time.sleep(0.8)  # the toolbar shows after a 0.3 s rest and a fade
        app.click(button)
        try:
            return app.wait_for(role="slider", name="Reading text size", timeout=5)
        except JourneyError:
            continue
    return app.wait_for(role="slider", name="Reading text size", timeout=5)


def _stored(app) -> dict:
    return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]


def test_the_arrow_keys_raise_the_reading_text_size(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    before = app.box(_body_label(app)).height

    slider = _open_popover(app)
    app.wait_for(role="label", name="15 pt")
    app.wait_for(role="label", name="16 pt")
    app.wait_for(role="label", name="Full")
    # The slider has the keyboard: to its left end (8 pt), then twelve steps right.
    app.key("Home")
    app.wait_for(role="label", name="8 pt")
    for _ in range(12):
        app.key("Right")
    app.wait_for(role="label", name="20 pt")
    assert slider.queryValue().currentValue == 20

    app.key("Escape")
    wait_until(lambda: app.find(role="slider", name="Reading text size") is None, timeout=10,
               message="the popover closed by Escape")
    wait_until(lambda: app.box(_body_label(app)).height > before, timeout=10,
               message="the rendered text larger")

    app.stop()
    assert _stored(app)["renderedFontSize"] in ({"double": 20.0}, {"int": 20})


def test_the_toolbars_appearance_button_opens_the_popover_by_its_accessible_action(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    _body_label(app)
    # As `_open_popover` clicks, once the toolbar has come in: before that its buttons are
    # listed but not drawn, and an action on them does nothing.
    for attempt in range(3):
        if attempt:
            subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
            time.sleep(0.5)
        button = _open_toolbar(app)
        time.sleep(0.8)
        app.activate(button)
        try:
            app.wait_for(role="slider", name="Reading text size", timeout=5)
            return
        except JourneyError:
            continue
    app.wait_for(role="slider", name="Reading text size", timeout=5)


def test_the_view_menu_opens_the_popover_and_a_font_no_longer_there_goes_back_to_the_system(
        kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"renderedFontFamily": "No Such Family 9",
                                  "editorFontFamily": "No Such Mono 9"})
    _body_label(app)
    app.click(app.wait_for(role="menu item", name="View"))
    app.activate(app.wait_for(role="menu item", name="Appearance Controls"))
    app.wait_for(role="slider", name="Reading text size", timeout=10)
    # Families the font catalogue does not offer are reset when the popover opens.
    # Each picker reads its name; the family it shows is its description.
    for name, family in (("Reading font", "System Font"), ("Editor font", "System Monospaced")):
        picker = app.wait_for(role="push button", name=name, timeout=5)
        wait_until(lambda: picker.description == family, timeout=5,
                   message=f"{name} showing {family}")
    app.wait_for(role="slider", name="Editor text size", timeout=5)
    app.key("Escape")
    app.stop()
    assert _stored(app)["renderedFontFamily"] == {"string": ""}
    assert _stored(app)["editorFontFamily"] == {"string": ""}


def test_a_hand_edited_size_beyond_the_sliders_end_is_told_as_stored_and_drawn_as_its_end(
        kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"renderedFontSize": 40.0})
    at_end = app.box(_body_label(app)).height
    slider = _open_popover(app)
    # The label tells the stored size, as the settings do; the slider stands at the end drawn.
    app.wait_for(role="label", name="40 pt", timeout=5)
    assert app.find(role="label", name="32 pt") is None
    assert slider.queryValue().currentValue == 32
    # One step down from the end the pane draws: the text gets smaller, not larger.
    app.key("Left")
    app.wait_for(role="label", name="31 pt", timeout=5)
    wait_until(lambda: app.box(_body_label(app)).height < at_end, timeout=10,
               message="the rendered text smaller at 31 pt than at the stored 40")
    app.key("Escape")
    app.stop()
    assert _stored(app)["renderedFontSize"] in ({"double": 31.0}, {"int": 31})


def test_zoom_out_from_a_size_beyond_the_end_steps_from_the_end_drawn(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"renderedFontSize": 40.0})
    at_end = app.box(_body_label(app)).height
    # View > Zoom Out once: the first step already shows, as it starts from the 32 drawn.
    app.click(app.wait_for(role="menu item", name="View"))
    app.activate(app.wait_for(role="menu item", name="Zoom Out"))
    wait_until(lambda: app.box(_body_label(app)).height < at_end, timeout=10,
               message="the rendered text smaller after one Zoom Out from the stored 40")
    app.stop()
    assert _stored(app)["renderedFontSize"] in ({"double": 31.0}, {"int": 31})


def _section(app):
    pane = app.wait_for(name="Rendered note", timeout=30)
    return app.settled_box(app.wait_for(root=pane, role="heading", name="Section: Plan"))


def _widen(app, width: int, height: int):
    for window in subprocess.run(["xdotool", "search", "--pid", str(app.pid)],
                                 capture_output=True, text=True).stdout.split():
        subprocess.run(["xdotool", "windowsize", window, str(width), str(height)], check=False)


def _wait_section_width(app, width: int, message: str):
    """Waits for the section to be `width` wide (whole-pixel rounding aside) without any resize
    of the window: a new reading width reflows the pane at once."""
    wait_until(lambda: abs(_section(app).width - width) <= 3, timeout=10,
               message=f"{message}: the section {width} wide")


def test_the_reading_width_and_the_section_style_are_stored_as_chosen(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    narrow = _section(app)
    # Wide enough that every width the slider offers narrows the column.
    _widen(app, 1390, 880)
    wait_until(lambda: _section(app).width > narrow.width + 100, timeout=20,
               message="the window widened")
    time.sleep(1)
    heading = _section(app)
    full = heading.width
    pane = app.box(app.wait_for(name="Rendered note"))
    area = Box(pane.x + 4, heading.y - 24, pane.width - 8, heading.height + 80)
    move_pointer(pane.x + pane.width // 2, pane.y + pane.height // 3)
    time.sleep(0.5)
    flat = app.screenshot(box=area, name="flat").tobytes()

    # The reading width: the keyboard starts on the text size; Tab goes on to the width, whose
    # left end is 480 points and whose right end is the full width.
    _open_popover(app)
    app.wait_for(role="label", name="Full")
    app.key("Tab")
    app.key("Home")
    app.wait_for(role="label", name="480 pt", timeout=5)
    _wait_section_width(app, 480, "480 pt")
    for _ in range(3):
        app.key("Right")
    app.wait_for(role="label", name="540 pt", timeout=5)
    _wait_section_width(app, 540, "540 pt")
    app.key("End")
    app.wait_for(role="label", name="Full", timeout=5)
    _wait_section_width(app, full, "the full width")

    # The section style: Cards puts each section on a card of its own.
    # The popover is a surface of its own: its controls are worked through their actions.
    # The button that acts, inside the menu button of the same name.
    style = app.wait_for(role="push button", name="Section style", timeout=5,
                         where=lambda node: node.queryAction().nActions > 0)
    assert style.description == "Flat"
    app.activate(style)
    app.activate(app.wait_for(role="menu item", name="Cards", timeout=5))
    wait_until(lambda: style.description == "Cards", timeout=5, message="Cards chosen")
    app.key("Escape")
    wait_until(lambda: app.find(role="slider", name="Reading text size") is None, timeout=10,
               message="the popover closed")
    move_pointer(pane.x + pane.width // 2, pane.y + pane.height // 3)
    wait_until(lambda: app.screenshot(box=area, name="cards").tobytes() != flat, timeout=10,
               message="the section drawn on a card")

    app.stop()
    stored = _stored(app)
    assert stored["renderedSurfaceStyle"] == {"string": "sectionSheets"}
    # The slider's right end stores 0: the full width.
    assert stored["renderedContentMaxWidth"] in ({"double": 0.0}, {"int": 0})


def _extents(node):
    extents = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    return Box(extents.x, extents.y, extents.width, extents.height)


def _popover_screen_mapping(app, inner):
    """Where the popover holding `inner` lies on the screen: GTK 4.8 gives its widgets' extents
    against an origin of its own, so the popover's X window (the smaller of the two) is matched
    with the ancestor of `inner` that has its size. Answers a function from a widget of the
    popover to its box on the screen."""
    window = min(app.x_windows(), key=lambda box: box.width * box.height)
    node = inner
    while node is not None and (_extents(node).width, _extents(node).height) != (
            window.width, window.height):
        node = node.parent
    if node is None:
        raise JourneyError("no popover the size of the program's smaller window")
    origin = _extents(node)
    return lambda widget: Box(window.x + _extents(widget).x - origin.x,
                              window.y + _extents(widget).y - origin.y,
                              _extents(widget).width, _extents(widget).height)


def test_the_wheel_over_the_popovers_sliders_scrolls_it_and_changes_no_setting(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    _body_label(app)
    _widen(app, 1390, 880)
    time.sleep(1)
    app.key("ctrl+alt+a")
    editor_size = app.wait_for(role="slider", name="Editor text size", timeout=10, showing=False)
    time.sleep(1)  # the popover settles into its place above the toolbar
    pane = editor_size
    while pane is not None and pane.getRoleName() != "scroll pane":
        pane = pane.parent
    # The scroll bar is shown from the start, beside the rows rather than over them: the view of
    # the rows is narrower than the scroll pane.
    viewport = pane.getChildAtIndex(0)
    assert _extents(viewport).width < _extents(pane).width - 4
    lines = app.wait_for(root=pane, name="Show line numbers", showing=False)
    assert _extents(lines).y + _extents(lines).height > _extents(pane).y + _extents(pane).height

    # Wheel turns down the middle of the popover, where every slider of it lies.
    on_screen = _popover_screen_mapping(app, pane)
    start = on_screen(editor_size)
    box = on_screen(pane)
    for y in range(box.y + 20, box.y + box.height - 20, 10):
        move_pointer(start.x + start.width // 2, y)
        subprocess.run(["xdotool", "click", "5"], check=True)
    move_pointer(start.x + start.width // 2, start.y + start.height // 2)
    for _ in range(5):
        subprocess.run(["xdotool", "click", "5"], check=True)
    wait_until(lambda: on_screen(editor_size).y < start.y - 20, timeout=5,
               message="the popover's rows scrolled up")
    # The last row comes fully into view.
    wait_until(lambda: _extents(lines).y + _extents(lines).height
               <= _extents(pane).y + _extents(pane).height, timeout=5,
               message="the last row shown whole")
    for name in ("Reading text size", "Reading width", "Editor text size"):
        slider = app.wait_for(root=pane, role="slider", name=name, showing=False)
        assert slider.queryValue().currentValue == {"Reading text size": 15,
                                                    "Reading width": 1200}.get(name, 16), name
    app.key("Escape")
    app.stop()
    stored = _stored(app)
    for key in ("renderedFontSize", "renderedContentMaxWidth", "editorFontSize"):
        assert key not in stored, key
