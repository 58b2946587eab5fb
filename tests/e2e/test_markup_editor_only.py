"""Settings ▸ Markup lists the editor-only prefixes and the callouts after the content types.
Switching Find off there stores "find" in "disabledPrefixes". Removing the built-in "Important"
callout offers "Restore Built-ins", which brings it back after "Quote". Switching Inline
Formatting off in "Syntax Features" stores "inlineFormattingDisabled"."""

import json
import subprocess

import pyatspi

from kestrow_e2e import wait_until

NOTE = "# Plan\n* milk\n"


def _stored(app) -> dict:
    return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]


def _open_markup_settings(app):
    app.click(app.wait_for(role="menu item", name="Kestrow"))
    app.activate(app.wait_for(role="menu item", name="Settings\u2026"))
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Markup"))
    app.wait_for(root=settings, role="label", name="EDITOR-ONLY PREFIXES", timeout=10)
    return settings


def _scroll_into_view(app, settings, accessible):
    """Turns the wheel over the settings' leading margin until `accessible` is well inside."""
    area = app.box(settings)
    for _ in range(40):
        row = app.box(accessible)
        if area.y + 30 < row.y and row.y + row.height < area.y + area.height - 80:
            return
        subprocess.run(["xdotool", "mousemove", str(row.x + row.width // 2),
                        str(area.y + area.height // 2), "click", "5"], check=True)
        app.wait_until(lambda: True, timeout=0.2)


def test_switching_find_off_stores_the_disabled_prefixes(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)

    settings = _open_markup_settings(app)
    for name in ["Heading", "Move", "Find", "Metadata", "Escape"]:
        app.wait_for(root=settings, role="label", name=name)
    disable = app.wait_for(root=settings, role="push button", name="Disable Find")
    _scroll_into_view(app, settings, disable)
    app.click(disable)
    app.wait_for(root=settings, role="push button", name="Enable Find", timeout=10)
    app.close_settings(settings)

    app.stop()
    stored = _stored(app)
    assert json.loads(stored["disabledPrefixes"]["string"]) == ["find"], stored


def test_removing_a_built_in_callout_and_restoring_it(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)

    settings = _open_markup_settings(app)
    app.wait_for(root=settings, role="label", name="Quote")
    assert app.find(root=settings, role="push button", name="Restore Built-ins") is None
    remove = app.wait_for(root=settings, role="push button", name="Remove Important")
    _scroll_into_view(app, settings, remove)
    # One click removes the built-in, without confirmation.
    app.click(remove)
    restore = app.wait_for(root=settings, role="push button", name="Restore Built-ins",
                           timeout=10)
    _scroll_into_view(app, settings, restore)
    app.click(restore)
    wait_until(lambda: app.find(root=settings, role="push button",
                                name="Restore Built-ins") is None,
               timeout=10, message="the built-ins restored")
    app.close_settings(settings)

    app.stop()
    stored = json.loads(_stored(app)["calloutDefinitions"]["string"])
    assert [definition["id"] for definition in stored] == ["quotation", "highlight"], stored


def test_switching_inline_formatting_off_stores_it(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\nsome *word* here\n"})
    app.wait_for(name="Rendered note", timeout=30)

    settings = _open_markup_settings(app)
    app.wait_for(root=settings, role="label", name="SYNTAX FEATURES", timeout=10)
    switch = next(node for node in app.find_all(root=settings, name="Inline Formatting")
                  if node.getRoleName() != "label")
    _scroll_into_view(app, settings, switch)
    app.click(switch)
    wait_until(lambda: not switch.getState().contains(pyatspi.STATE_CHECKED), timeout=10,
               message="the switch off")
    app.close_settings(settings)

    app.stop()
    assert _stored(app)["inlineFormattingDisabled"]["bool"] is True, _stored(app)
