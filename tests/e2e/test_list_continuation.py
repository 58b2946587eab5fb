"""Return after a bullet line types the next bullet, and Return on the empty bullet ends the list.
With List Continuation switched off (in the settings file before the start, or in Settings ▸
Markup ▸ Syntax Features while the note is open) Return types a plain line."""

import json
import subprocess

import pyatspi

from kestrow_e2e import wait_until

NOTE = "# Groceries\n"
TYPED = "* milk\neggs\n\n"
CONTINUED = "# Groceries\n* milk\n* eggs\n"
PLAIN = "# Groceries\n* milk\neggs\n\n"


def _type_list(app):
    app.click_editor()
    app.type_text(TYPED)


def _wait_for_note(app, expected):
    app.wait_until(lambda: app.read_note("Groceries") == expected, timeout=15,
                   message=f"the note's file reads {expected!r}; it reads "
                           f"{app.read_note('Groceries')!r}")


def test_return_continues_a_bullet_list_and_ends_it_on_the_empty_item(kestrow):
    app = kestrow.start(notes={"Groceries.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Groceries", timeout=30)

    _type_list(app)

    _wait_for_note(app, CONTINUED)
    app.wait_for(root=pane, role="panel", name="eggs", timeout=10)


def test_with_list_continuation_off_in_the_settings_return_types_a_plain_line(kestrow):
    app = kestrow.start(notes={"Groceries.kestrow": NOTE},
                        settings={"listContinuationDisabled": True})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Groceries", timeout=30)

    _type_list(app)

    _wait_for_note(app, PLAIN)


def _scroll_into_view(app, settings, accessible):
    """Turns the wheel over the settings until `accessible` is well inside them."""
    area = app.box(settings)
    for _ in range(40):
        row = app.box(accessible)
        if area.y + 30 < row.y and row.y + row.height < area.y + area.height - 80:
            return
        subprocess.run(["xdotool", "mousemove", str(row.x + row.width // 2),
                        str(area.y + area.height // 2), "click", "5"], check=True)
        app.wait_until(lambda: True, timeout=0.2)


def test_switching_list_continuation_off_in_settings_applies_to_the_open_note(kestrow):
    app = kestrow.start(notes={"Groceries.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Groceries", timeout=30)

    app.click(app.wait_for(role="menu item", name="Kestrow"))
    app.activate(app.wait_for(role="menu item", name="Settings\u2026"))
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Markup"))
    app.wait_for(root=settings, role="label", name="SYNTAX FEATURES", timeout=10)
    switch = next(node for node in app.find_all(root=settings, name="List Continuation")
                  if node.getRoleName() != "label")
    _scroll_into_view(app, settings, switch)
    app.click(switch)
    wait_until(lambda: not switch.getState().contains(pyatspi.STATE_CHECKED), timeout=10,
               message="the switch off")
    app.close_settings(settings)

    _type_list(app)

    _wait_for_note(app, PLAIN)
    app.stop()
    stored = json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]
    assert stored["listContinuationDisabled"]["bool"] is True, stored
