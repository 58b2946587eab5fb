"""Ctrl+, opens the settings on the General tab: the name and version with an insensitive,
faded "Check for Updates" (the package manager updates the program), the network and privacy
switches and the acknowledgements. "Disable background network activity" dims its three rows,
which then ignore clicks, and stores a snapshot with remote media, link previews and crash
reports off; turning it off again gives the rows their earlier values. The switches are reached
with Tab and flipped with Space or Return; Tab also reaches Close Settings."""

import json
import subprocess
import time

import pyatspi

from kestrow_e2e import move_pointer, wait_until

NOTE = "# Plan\n* buy paper\n"
ROWS = ["Load remote images & videos", "Show link previews", "Send anonymous crash reports"]


def _stored(app) -> dict:
    return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]


def _switch(app, settings, name):
    return next(node for node in app.find_all(root=settings, name=name)
                if node.getRoleName() != "label")


def _checked(node) -> bool:
    return node.getState().contains(pyatspi.STATE_CHECKED)


def _sensitive(node) -> bool:
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def _click_in_view(app, settings, obj):
    """Scrolls the settings with the wheel until `obj` is inside them, then clicks it."""
    area = app.box(settings)
    for _ in range(40):
        box = app.box(obj)
        if area.y + 30 <= box.y and box.y + box.height <= area.y + area.height - 30:
            break
        wheel = "5" if box.y + box.height > area.y + area.height - 30 else "4"
        move_pointer(area.x + 90, area.y + area.height // 2)
        subprocess.run(["xdotool", "click", wheel], check=True)
        time.sleep(0.2)
    app.click(obj)


def test_the_network_master_switch_dims_its_rows_and_gives_them_back(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"allowLinkPreviews": False})
    app.wait_for(name="Rendered note", timeout=30)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.wait_for(root=settings, role="label", name="Kestrow", timeout=10)
    update = app.wait_for(root=settings, role="push button", name="Check for Updates")
    assert not _sensitive(update)
    # Drawn faded, not as a button that Space would press: its title stands below the 3:1 of
    # text meant to be read (drawn as enabled it measures about 4:1).
    assert app.text_contrast(update) < 3.0, app.text_contrast(update)
    app.wait_for(root=settings, name="ACKNOWLEDGEMENTS")

    master = _switch(app, settings, "Disable background network activity")
    rows = [_switch(app, settings, name) for name in ROWS]
    assert [_checked(row) for row in rows] == [True, False, False]
    assert not _checked(master)

    _click_in_view(app, settings, master)
    wait_until(lambda: _checked(master), timeout=10, message="the master switch on")
    wait_until(lambda: not any(_checked(row) for row in rows), timeout=10,
               message="the three rows off")
    assert not any(_sensitive(row) for row in rows)
    # A dimmed row ignores the click.
    _click_in_view(app, settings, rows[0])
    time.sleep(0.5)
    assert not _checked(rows[0])

    _click_in_view(app, settings, master)
    wait_until(lambda: not _checked(master), timeout=10, message="the master switch off")
    wait_until(lambda: [_checked(row) for row in rows] == [True, False, False], timeout=10,
               message="the earlier values back")
    assert all(_sensitive(row) for row in rows)

    # On again, and the settings file keeps the snapshot while the switches are off.
    _click_in_view(app, settings, master)
    wait_until(lambda: _checked(master), timeout=10, message="the master switch on again")
    app.stop()
    stored = _stored(app)
    assert "networkPrivacySnapshot" in stored, stored
    assert stored["disableBackgroundNetwork"] == {"bool": True}, stored
    for key in ("allowRemoteMedia", "allowLinkPreviews", "sendCrashReports"):
        assert stored[key] == {"bool": False}, (key, stored)


def _focused(node) -> bool:
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def test_tab_reaches_a_switch_and_space_or_return_flip_it(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.wait_for(root=settings, name="ACKNOWLEDGEMENTS", timeout=10)
    master = _switch(app, settings, "Disable background network activity")
    previews = _switch(app, settings, "Show link previews")
    assert not _checked(master)

    for _ in range(40):
        if _focused(master):
            break
        app.key("Tab")
    assert _focused(master), "Tab never reached the switch"
    app.key("space")
    wait_until(lambda: _checked(master), timeout=10, message="the switch on by Space")
    assert not _sensitive(previews)
    app.key("Return")
    wait_until(lambda: not _checked(master), timeout=10, message="the switch off by Return")
    assert _sensitive(previews)
    # The next Tab stops on the next switch, which Space flips in its turn.
    for _ in range(5):
        app.key("Tab")
        if not _focused(master):
            break
    app.wait_until(lambda: any(_focused(_switch(app, settings, name)) for name in ROWS),
                   timeout=5)
    app.key("space")
    app.stop()
    stored = _stored(app)
    assert stored.get("disableBackgroundNetwork", {"bool": False}) == {"bool": False}, stored
    assert stored["allowRemoteMedia"] == {"bool": False}, stored


def test_tab_reaches_close_settings_which_space_presses(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.wait_for(root=settings, name="ACKNOWLEDGEMENTS", timeout=10)
    # The gear lives in the hover toolbar, which Tab holds shown: it is one stop of the cycle.
    close = None
    for _ in range(60):
        app.key("Tab")
        close = app.find(root=settings, role="push button", name="Close Settings")
        if close is not None and _focused(close):
            break
    assert close is not None and _focused(close), "Tab never reached Close Settings"
    box = app.box(close)
    assert box.width > 0 and box.y + box.height <= app.box(settings).y + app.box(settings).height
    app.key("space")
    wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
               message="the settings closed")


def test_the_acknowledgements_open_on_the_shipped_licences(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    header = app.wait_for(root=settings, role="push button", name="ACKNOWLEDGEMENTS", timeout=10)
    _click_in_view(app, settings, header)
    app.wait_for(root=settings, role="label", name="LIBRARIES", timeout=10)
    app.wait_for(root=settings, role="label", name="COLOR SCHEMES")
    app.wait_for(root=settings, role="label", name="FONTS")
    app.wait_for(root=settings, role="push button", name="Share Tech")
    app.wait_for(root=settings, role="push button", name="GTK")
    app.stop()
