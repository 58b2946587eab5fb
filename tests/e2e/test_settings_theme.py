"""Settings left open while the desktop turns dark repaint dark and stay legible, also on a tab
opened afterwards."""

import pytest

from fake_portal import FakeSettingsPortal
from kestrow_e2e import wait_until


def dominant_luminance(app, accessible) -> float:
    image = app.screenshot(box=app.box(accessible).inset(6))
    colour = max(image.getcolors(2 ** 24))[1]
    return sum(colour) / 3


def open_settings_tab(app, tab: str, shown: str):
    app.click(app.wait_for(role="menu item", name="Kestrow"))
    app.activate(app.wait_for(role="menu item", name="Settings\u2026"))
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name=tab))
    app.wait_for(root=settings, role="label", name=shown, timeout=10)
    return settings


def assert_legible(app, settings, names, when: str):
    for name in names:
        label = app.wait_for(root=settings, role="label", name=name, timeout=10)
        contrast = app.text_contrast(label, inset=0)
        assert contrast >= 3.0, f"{name!r} {when}: contrast {contrast:.2f}"


# Each tab with a section heading (drawn in the theme's secondary colour) and a row's or the
# header's name (in the text colour).
TABS = [
    ("Markup", ("CONTENT TYPES", "Bullet")),
    ("General", ("NETWORK & PRIVACY", "Kestrow")),
]


@pytest.mark.parametrize("tab,names", TABS, ids=[tab for tab, _ in TABS])
def test_open_settings_follow_the_desktop_turning_dark(kestrow, tab, names):
    portal = FakeSettingsPortal.start(dark=False)
    try:
        app = kestrow.start(notes={"Plan.kestrow": "# Plan\n* milk\n+ task\n"})
        app.wait_for(name="Rendered note", timeout=30)
        settings = open_settings_tab(app, tab, names[0])
        wait_until(lambda: dominant_luminance(app, settings) > 150, message="light settings")
        assert_legible(app, settings, names, "on the light desktop")

        portal.set_dark(True)
        wait_until(lambda: dominant_luminance(app, settings) < 100, timeout=10,
                   message="the open settings turning dark")
        assert_legible(app, settings, names, "once the desktop turned dark")

        # A tab's panel is built afresh when it is shown, in the theme current then.
        app.click(app.wait_for(root=settings, role="push button", name="Data"))
        assert_legible(app, settings, ("VAULT",), "on a tab first shown in the dark")
        app.click(app.wait_for(root=settings, role="push button", name=tab))
        app.wait_for(root=settings, role="label", name=names[0], timeout=10)
        assert dominant_luminance(app, settings) < 100
        assert_legible(app, settings, names, "after leaving the tab and coming back")
        assert app.is_running()
    finally:
        portal.stop()
