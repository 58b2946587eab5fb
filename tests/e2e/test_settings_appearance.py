"""Kestrow ▸ Settings… shows the settings in place of the panes, on its Appearance tab the arrow keys
raise the rendered font size to 20, which is stored; the gear of the bottom toolbar returns to
the panes, where the rendered note is drawn larger. A stored font that is not installed falls
back to the system font once the Appearance tab is shown, and that is saved. The gear shows while the pointer rests at the bottom of the settings and goes once the
pointer has left, also through the window's bottom edge. Moving "Window opacity:" redraws the
settings' own background at once, while they stay open. The mouse wheel over "Reading width:" or
"Window opacity:" scrolls the settings and leaves the slider and its stored value alone. The
rendered font's "Family:" menu heads its groups without dividers and opens inside the window."""

import json
import subprocess
import time

import pyatspi

from kestrow_e2e import Box, move_pointer, wait_until

NOTE = "# Plan\n+ buy stamps\n"


def _task(app):
    pane = app.wait_for(name="Rendered note", timeout=30)
    return app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)


def _stored(app) -> dict:
    return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]


def _gear_corner(app, box) -> bytes:
    """The pixels of the settings' bottom-left corner, where the gear is drawn (the
    accessibility tree keeps listing the button of a hidden toolbar)."""
    return app.screenshot(box=Box(box.x + 4, box.y + box.height - 40, 80, 36),
                          name="gear").tobytes()


def test_settings_raise_the_rendered_font_and_the_gear_returns(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"editorFontFamily": "Gone Mono"})
    before = app.box(_task(app)).height

    app.click(app.wait_for(role="menu item", name="Kestrow"))
    app.activate(app.wait_for(role="menu item", name="Settings\u2026"))
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    # The settings open on the General tab.
    app.click(app.wait_for(root=settings, role="push button", name="Appearance"))
    app.wait_for(root=settings, role="slider", name="Editor font size", timeout=10)
    rendered = app.wait_for(root=settings, role="slider", name="Rendered font size", timeout=10)
    app.wait_for(root=settings, role="label", name="15 pt")
    app.wait_for(root=settings, role="label", name="Full")
    app.wait_for(root=settings, role="label", name="100%")
    # A stored family that is not installed goes back to the system font.
    family = app.wait_for(root=settings, role="push button", name="Editor font family")
    wait_until(lambda: family.description == "System Monospaced", timeout=10,
               message="the editor family showing the system font")

    # Scrolled into view with the wheel over the row titles (not over a slider, which the wheel
    # would move).
    area = app.box(settings)
    for _ in range(30):
        row = app.box(rendered)
        if area.y + 30 < row.y and row.y + row.height < area.y + area.height - 80:
            break
        move_pointer(area.x + 90, area.y + area.height // 2)
        subprocess.run(["xdotool", "click", "5"], check=True)
        app.wait_until(lambda: True, timeout=0.2)
    app.click(rendered)
    app.key("Home")
    for _ in range(12):
        app.key("Right")
    wait_until(lambda: rendered.queryValue().currentValue == 20, timeout=10,
               message="the rendered size slider at 20")
    app.wait_for(root=settings, role="label", name="20 pt")

    app.close_settings(settings)
    wait_until(lambda: app.box(_task(app)).height > before, timeout=15,
               message="the rendered note drawn larger")

    app.stop()
    stored = _stored(app)
    assert stored["renderedFontSize"] in ({"double": 20.0}, {"int": 20}), stored
    assert stored["editorFontFamily"] == {"string": ""}, stored


def test_the_editor_toolbars_gear_opens_the_settings_and_escape_closes_them(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    _task(app)
    editor = app.editor()
    box = app.box(editor)
    move_pointer(box.x + box.width // 2, box.y + box.height - 20)
    gear = app.wait_for(role="push button", name="Settings", timeout=10)
    time.sleep(0.6)  # the toolbar slides up before it rests where the click goes
    app.click(gear)
    app.wait_for(name="Settings", role="filler", timeout=10)
    app.key("Escape")
    wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
               message="the settings closed by Escape")
    _task(app)


def test_the_settings_gear_follows_the_pointer_at_the_bottom_edge(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    _task(app)
    app.click(app.wait_for(role="menu item", name="Kestrow"))
    app.activate(app.wait_for(role="menu item", name="Settings\u2026"))
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    box = app.box(settings)
    move_pointer(box.x + box.width // 2, box.y + box.height // 2)
    time.sleep(2)  # past any first display of the toolbar
    bare = _gear_corner(app, box)

    # Resting in the bottom zone: the gear fades in.
    move_pointer(box.x + 100, box.y + box.height - 20)
    wait_until(lambda: _gear_corner(app, box) != bare, timeout=10, message="the gear drawn")
    # Out of the zone upwards: it goes.
    move_pointer(box.x + 100, box.y + box.height // 2)
    wait_until(lambda: _gear_corner(app, box) == bare, timeout=10,
               message="the gear hidden after the pointer went up")

    # Back, then out of the window through its bottom edge: it goes as well.
    move_pointer(box.x + 100, box.y + box.height - 20)
    wait_until(lambda: _gear_corner(app, box) != bare, timeout=10, message="the gear drawn again")
    move_pointer(box.x + 100, box.y + box.height + 60)
    wait_until(lambda: _gear_corner(app, box) == bare, timeout=10,
               message="the gear hidden after the pointer left below the window")


def _background_patch(app, settings) -> list:
    """A strip of the settings' background under the sidebar, where no control is drawn."""
    box = app.box(settings)
    image = app.screenshot(box=Box(box.x + 8, box.y + box.height - 120, 40, 40), name="backdrop")
    return sorted(set(image.getdata()))


def test_the_settings_background_follows_the_window_opacity_slider(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    _task(app)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Appearance"))
    opacity = app.wait_for(root=settings, role="slider", name="Window opacity", timeout=10)
    app.wait_for(root=settings, role="label", name="100%")
    area = app.box(settings)
    for _ in range(40):
        row = app.box(opacity)
        if area.y + 30 < row.y and row.y + row.height < area.y + area.height - 160:
            break
        move_pointer(area.x + 90, area.y + area.height // 2)
        subprocess.run(["xdotool", "click", "5"], check=True)
        app.wait_until(lambda: True, timeout=0.2)
    move_pointer(area.x + area.width // 2, area.y + 40)
    time.sleep(0.5)
    opaque = _background_patch(app, settings)

    # A click moves the slider wherever it lands; Home then puts it at its left end.
    app.click(opacity)
    app.key("Home")
    wait_until(lambda: opacity.queryValue().currentValue == 0.5, timeout=10,
               message="the opacity slider at 50%")
    app.wait_for(root=settings, role="label", name="50%")
    wait_until(lambda: _background_patch(app, settings) != opaque, timeout=10,
               message="the settings background redrawn at half opacity")
    # Still the settings, not the panes behind them.
    assert app.find(name="Settings", role="filler") is not None


def test_the_wheel_over_a_slider_scrolls_the_settings_and_leaves_the_slider(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    _task(app)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Appearance"))
    sliders = {name: app.wait_for(root=settings, role="slider", name=name, timeout=10)
               for name in ("Reading width", "Window opacity")}
    app.wait_for(root=settings, role="label", name="Full")
    values = {name: slider.queryValue().currentValue for name, slider in sliders.items()}
    area = app.box(settings)

    for name, slider in sliders.items():
        # Brought into the upper half with the wheel over the row titles, so there is page
        # left below it to scroll.
        for _ in range(40):
            row = app.box(slider)
            if area.y + 30 < row.y < area.y + area.height // 2:
                break
            move_pointer(area.x + 90, area.y + area.height // 2)
            subprocess.run(["xdotool", "click", "5" if row.y >= area.y + 30 else "4"],
                           check=True)
            app.wait_until(lambda: True, timeout=0.2)
        row = app.box(slider)
        assert area.y + 30 < row.y < area.y + area.height // 2, (name, row, area)
        # The wheel turned over the middle of the slider itself.
        move_pointer(*row.centre)
        for _ in range(3):
            subprocess.run(["xdotool", "click", "5"], check=True)
            time.sleep(0.1)
        wait_until(lambda: app.box(slider).y < row.y - 20, timeout=10,
                   message=f"the settings scrolled up under the {name} slider")
        time.sleep(0.3)
        assert slider.queryValue().currentValue == values[name], name

    app.wait_for(root=settings, role="label", name="Full")
    app.wait_for(root=settings, role="label", name="100%")
    app.stop()
    stored = _stored(app)
    assert "renderedContentMaxWidth" not in stored, stored
    assert "windowOpacity" not in stored, stored




def test_the_rendered_family_menu_has_headings_without_dividers_and_stays_in_the_window(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.click(app.wait_for(role="menu item", name="Kestrow"))
    app.activate(app.wait_for(role="menu item", name="Settings\u2026"))
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Appearance"))
    family = app.wait_for(root=settings, role="push button", name="Rendered font family",
                          timeout=10)
    app.scroll_into_view(settings, family)
    app.click(family)
    app.wait_for(role="menu item", name="System Font", timeout=10)
    windows = sorted(app.x_windows(), key=lambda box: box.width * box.height)
    assert len(windows) >= 2, windows
    menu, window = windows[0], windows[-1]
    # The menu opens inside the window (above the button when there is more room there) and
    # scrolls what does not fit.
    assert menu.y >= window.y and menu.y + menu.height <= window.y + window.height, (menu, window)
    # Its groups are set off by their headings alone.
    headings = [name for name in ("Monospaced", "Sans-Serif", "Serif")
                if app.find(role="label", name=name) is not None]
    assert headings, "no group heading"
    assert app.find_all(root=family, role="separator") == [], "a divider in the menu"
    app.key("Escape")


def _main_window_id(app) -> str:
    """The X window of the main window (the program's only visible one here)."""
    def found():
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)],
                             capture_output=True, text=True).stdout.split()
        return ids[0] if len(ids) == 1 else None
    return wait_until(found, timeout=20, message="the main window's X window")


def test_every_appearance_section_is_in_reach_at_every_width(kestrow):
    """The last section, "Timers", and the padding below it scroll into view, with each switch
    row at its full height, and Tab reaches its switches, whatever the window's width (the theme
    tiles and wrapped help texts grow taller as the column narrows)."""
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    _task(app)
    window = _main_window_id(app)
    notify_name = "Notify when a timer finishes or an alarm fires"
    for width in (700, 1000, 1300):
        subprocess.run(["xdotool", "windowsize", window, str(width), "800"], check=True)
        app.key("ctrl+comma")
        settings = app.wait_for(name="Settings", role="filler", timeout=10)
        app.click(app.wait_for(root=settings, role="push button", name="Appearance"))
        notify = app.wait_for(root=settings, role="check box", name=notify_name, showing=False,
                              timeout=10)
        snippet = app.wait_for(root=settings, role="check box", name="Show note snippet",
                               showing=False)
        wait_until(lambda: app.box(settings).width > width - 40, timeout=10,
                   message=f"the settings at the window's width {width}")
        area = app.box(settings)

        # To the end with the wheel over the page's left margin.
        move_pointer(area.x + 90, area.y + area.height // 2)
        for _ in range(60):
            subprocess.run(["xdotool", "click", "5"], check=True)
        wait_until(lambda: app.box(notify).y + app.box(notify).height < area.y + area.height,
                   timeout=10, message=f"the timer switch scrolled into view at {width}")
        time.sleep(0.5)
        row = app.box(notify)
        assert row.height >= 18, (width, row)  # its line of text, not a sliver of it
        # The page's bottom padding is in view below the last row.
        assert row.y + row.height <= area.y + area.height - 40, (width, row, area)

        if width != 700:
            app.key("Escape")
            wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
                       message="the settings closed")
            continue
        # The narrowest: back to the top, then by Tab through the page to the timer switches.
        for _ in range(60):
            subprocess.run(["xdotool", "click", "4"], check=True)
        app.scroll_into_view(settings, snippet)
        app.click(snippet)  # switches it on (a click leaves the focus where it was)

        def focused(accessible) -> bool:
            try:
                app.wait_until(lambda: accessible.getState().contains(pyatspi.STATE_FOCUSED),
                               timeout=0.3)
                return True
            except AssertionError:
                return False

        for _ in range(80):
            app.key("Tab")
            if focused(notify):
                break
        assert notify.getState().contains(pyatspi.STATE_FOCUSED), width
        # Scrolled into view with the focus (to a pixel or two of the edge).
        app.wait_until(lambda: area.y <= app.box(notify).y and app.box(notify).y
                       + app.box(notify).height <= area.y + area.height + 3,
                       timeout=5, message=f"the focused timer switch in view at {width}")
        app.key("space")
        app.wait_until(lambda: _stored(app).get("timerNotifications") == {"bool": True},
                       timeout=10, message="the timer notifications switched on by Space")
        app.key("space")
        app.wait_until(lambda: _stored(app).get("timerNotifications") == {"bool": False},
                       timeout=10, message="the timer notifications switched off again")
        app.key("Escape")
        wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
                   message="the settings closed")


def test_a_window_opacity_set_by_hand_below_the_slider_is_drawn_at_its_end(kestrow):
    """A stored opacity of 0.1 (a hand edit) draws the window as 0.5 does, so it stays
    legible; the label tells the stored "10%"."""
    patches = {}
    for stored, label in ((0.1, "10%"), (0.5, "50%")):
        app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"windowOpacity": stored})
        _task(app)
        app.key("ctrl+comma")
        settings = app.wait_for(name="Settings", role="filler", timeout=10)
        app.click(app.wait_for(root=settings, role="push button", name="Appearance"))
        opacity = app.wait_for(root=settings, role="slider", name="Window opacity",
                               showing=False, timeout=10)
        app.wait_for(root=settings, role="label", name=label, showing=False, timeout=10)
        assert opacity.queryValue().currentValue == 0.5
        area = app.box(settings)
        move_pointer(area.x + area.width // 2, area.y + 40)
        time.sleep(0.5)
        patches[stored] = _background_patch(app, settings)
        app.stop()
    assert patches[0.1] == patches[0.5], patches
