"""Settings ▸ Markup ▸ "New Callout" opens a draft row whose Add stays off until the callout has
a name and a free prefix. Add stores the callout and its prefix, lists its row under the
callouts, groups it at the top of the content types, the editor colours lines with its prefix,
and the cheat sheet's table of contents lists it by name."""

import json

import pyatspi

from kestrow_e2e import EDITOR_FIRST_LINE_Y, Box, wait_until

# The editor's line pitch at the default font size, in pixels.
LINE_HEIGHT = 22

NOTE = "# Plan\n* milk\n"


def _stored(app) -> dict:
    return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]


def _type_into(app, field, text: str):
    app.click(field)
    wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), timeout=10,
               message="the field focused")
    app.type_text(text)


def _darkest(app, line: int) -> int:
    """The darkest grey level of the text of the note's line `line` (from 0) in the editor."""
    box = app.box(app.editor())
    top = box.y + EDITOR_FIRST_LINE_Y - LINE_HEIGHT // 2 + line * LINE_HEIGHT
    image = app.screenshot(box=Box(box.x + 24, top + 3, 120, LINE_HEIGHT - 6), name=f"line{line}")
    return min(sum(pixel) // 3 for pixel in image.getdata())


def _sensitive(accessible) -> bool:
    return accessible.getState().contains(pyatspi.STATE_SENSITIVE)


def test_a_new_callout_is_added_listed_and_shown_in_the_cheat_sheet(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)

    settings = app.open_settings_tab("Markup", "CALLOUTS")
    new = app.wait_for(root=settings, role="push button", name="New Callout")
    app.scroll_into_view(settings, new)
    app.click(new)
    add = app.wait_for(root=settings, role="push button", name="Add", timeout=10)
    app.scroll_into_view(settings, add)
    assert not _sensitive(add)
    wait_until(lambda: not _sensitive(new), timeout=10, message="New Callout off while drafting")

    _type_into(app, app.wait_for(root=settings, role="text", name="Name"), "Idea")
    # A name alone is not enough: the prefix must be one free character.
    assert not _sensitive(add)
    _type_into(app, app.wait_for(root=settings, role="text", name="Prefix"), ";")
    wait_until(lambda: _sensitive(add), timeout=10, message="Add enabled")
    app.click(add)
    remove = app.wait_for(root=settings, role="push button", name="Remove Idea", timeout=10)
    wait_until(lambda: app.find(root=settings, role="push button", name="Add") is None,
               timeout=10, message="the draft row closed")
    assert remove is not None
    # Its content-type row edits the same prefix.
    app.wait_for(root=settings, role="text", name="Idea prefix", timeout=10)
    app.close_settings(settings)

    # The editor colours the new prefix's lines at once, as it colours the built-in types'.
    app.click_editor()
    app.type_text("; an idea\nplain words")
    wait_until(lambda: app.read_note("Plan").endswith("; an idea\nplain words"), timeout=10,
               message="the two lines in the note")
    wait_until(lambda: _darkest(app, 2) - _darkest(app, 3) > 40, timeout=10,
               message="the callout line in a colour of its own, lighter than plain text")

    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name="View"))
    app.activate(app.wait_for(root=bar, role="menu item", name="Cheat Sheet"))
    sheet = app.wait_for(name="Cheat Sheet", role="scroll pane", timeout=15)
    wait_until(lambda: app.find(root=sheet, role="push button", name="Idea") is not None
               or app.find(root=sheet, role="panel", name="Idea") is not None,
               timeout=10, message="the callout's row in the table of contents")

    app.stop()
    stored = _stored(app)
    definitions = json.loads(stored["calloutDefinitions"]["string"])
    custom = definitions[-1]
    assert [d["id"] for d in definitions[:2]] == ["highlight", "quotation"], definitions
    assert custom["name"] == "Idea" and custom["isBuiltIn"] is False, custom
    assert custom["icon"] == "star.fill" and custom["paletteColorId"] == "blue", custom
    key = "callout:" + custom["id"]
    assert json.loads(stored["prefixMapping"]["string"])[key] == ";", stored["prefixMapping"]
    assert key in json.loads(stored["defaultUpliftedCategories"]["string"]), stored
