"""Return after a bullet line types the next bullet, and Return on the empty bullet ends the list.
With List Continuation switched off (in the settings file before the start, or in Settings ▸
Markup ▸ Syntax Features while the note is open) Return types a plain line."""

import json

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


def test_switching_list_continuation_off_in_settings_applies_to_the_open_note(kestrow):
    app = kestrow.start(notes={"Groceries.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Groceries", timeout=30)

    settings = app.open_settings_tab("Markup", "SYNTAX FEATURES")
    switch = next(node for node in app.find_all(root=settings, name="List Continuation")
                  if node.getRoleName() != "label")
    app.scroll_into_view(settings, switch)
    app.click(switch)
    wait_until(lambda: not switch.getState().contains(pyatspi.STATE_CHECKED), timeout=10,
               message="the switch off")
    app.close_settings(settings)

    _type_list(app)

    _wait_for_note(app, PLAIN)
    app.stop()
    stored = json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]
    assert stored["listContinuationDisabled"]["bool"] is True, stored
