"""A setting changed in the settings is saved to the settings file a moment later, without
waiting for the program to quit: after the program is killed (SIGKILL, no chance to save), the
next start shows the setting as it was left, and a vault moved to an external folder is still
the vault."""

import json
import os
import signal

import pyatspi

from kestrow_e2e import wait_until

NOTE = "# Plan\n* buy paper\n"
ROW = "Show link previews"


def _stored(app) -> dict:
    try:
        return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]
    except (OSError, ValueError, KeyError):
        return {}


def _switch(app, settings):
    return next(node for node in app.find_all(root=settings, name=ROW)
                if node.getRoleName() != "label")


def _checked(node) -> bool:
    return node.getState().contains(pyatspi.STATE_CHECKED)


def _kill_and_start_again(app):
    os.kill(app.pid, signal.SIGKILL)
    assert app.wait_exit() == -signal.SIGKILL
    app.launch()


def _open_general_settings(app):
    app.wait_for(name="Rendered note", timeout=30)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.wait_for(root=settings, role="label", name="Kestrow", timeout=10)
    return settings


def test_a_changed_setting_outlives_a_kill(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    settings = _open_general_settings(app)
    row = _switch(app, settings)
    before = _checked(row)
    app.scroll_into_view(settings, row)
    app.click(row)
    wait_until(lambda: _checked(row) != before, timeout=10, message="the switch flipped")
    wait_until(lambda: _stored(app).get("allowLinkPreviews") == {"bool": not before},
               timeout=15, message="the change in the settings file while the program runs")

    _kill_and_start_again(app)
    settings = _open_general_settings(app)
    row = _switch(app, settings)
    assert _checked(row) == (not before)


def _open_data_settings(app):
    app.wait_for(name="Rendered note", timeout=30)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Data"))
    app.wait_for(root=settings, role="label", name="VAULT", timeout=10)
    return settings


def test_an_external_vault_is_still_the_vault_after_a_kill(kestrow):
    app = kestrow.start(vault=None)
    external = app.home / "Notes"
    external.mkdir()
    settings = _open_data_settings(app)
    app.click(app.wait_for(root=settings, role="push button", name="Move Vault to External Folder…"))
    # The chooser's confirm button reads "Choose".
    app.wait_for(role="push button", timeout=20,
                 where=lambda button: button.name.split()[:1] == ["Choose"])
    app.key("ctrl+l")
    app.type_text(str(external) + "\n")
    app.wait_for(root=settings, role="label", name=str(external), timeout=20)
    wait_until(lambda: "vaultBookmarkData" in _stored(app), timeout=15,
               message="the vault's folder in the settings file while the program runs")

    _kill_and_start_again(app)
    settings = _open_data_settings(app)
    app.wait_for(root=settings, role="label", name=str(external), timeout=20)
    assert app.find(root=settings, role="label",
                    name="Internal default (sandbox-protected)") is None
