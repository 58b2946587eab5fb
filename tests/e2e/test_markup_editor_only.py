"""Settings ▸ Markup lists the editor-only prefixes and the callouts after the content types.
Switching Find off there stores "find" in "disabledPrefixes". A letter typed as the Find prefix
draws the field's red border and "Duplicate or invalid", a type's prefix typed as the escape
character "Invalid character"; leaving the field brings the stored character back. Switching
the escape row off and on again stores the backslash. One click on the built-in "Important"
callout's remove button removes it and offers "Restore Built-ins", which brings it back after
"Quote". Switching Inline Formatting off in "Syntax Features" stores
"inlineFormattingDisabled"."""

import json

import pyatspi

from kestrow_e2e import Box, wait_until

NOTE = "# Plan\n* milk\n"
DEFAULT_PREFIXES = {
    "heading": "#", "task": "+", "completion": "-", "removal": "_", "highlight": "!",
    "quotation": "\"", "bullet": "*", "numbered": "%", "code": "`", "media": "@", "math": "=",
    "timer": ":", "table": "&", "move": ">", "writeTo": ".", "comment": "/",
    "horizontalRule": "~", "find": ",", "metadata": "$", "footnote-definition": "^",
    "escape": "\\",
}


def _stored(app) -> dict:
    return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]


def test_switching_find_off_stores_the_disabled_prefixes(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)

    settings = app.open_settings_tab("Markup", "EDITOR-ONLY PREFIXES")
    for name in ["Heading", "Move", "Find", "Metadata", "Escape"]:
        app.wait_for(root=settings, role="label", name=name)
    disable = app.wait_for(root=settings, role="push button", name="Disable Find")
    app.scroll_into_view(settings, disable)
    app.click(disable)
    app.wait_for(root=settings, role="push button", name="Enable Find", timeout=10)
    app.close_settings(settings)

    app.stop()
    stored = _stored(app)
    assert json.loads(stored["disabledPrefixes"]["string"]) == ["find"], stored


def _red_pixels(app, field, name: str) -> int:
    """How many strongly red pixels the field and a few pixels around it (its border) show."""
    box = app.box(field)
    image = app.screenshot(box=Box(box.x - 3, box.y - 3, box.width + 6, box.height + 6),
                           name=name)
    return sum(1 for r, g, b in image.getdata() if r > 150 and r > g + 70 and r > b + 70)


def _field_text(field) -> str:
    """The text of an entry: GTK puts the text interface on the entry or on its inner text."""
    for node in [field] + [field.getChildAtIndex(i) for i in range(field.childCount)]:
        try:
            text = node.queryText()
            return text.getText(0, text.characterCount)
        except NotImplementedError:
            continue
    raise AssertionError("the field has no text interface")


def _type_into(app, field, text: str):
    app.click(field)
    wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), timeout=10,
               message="the field focused")
    app.key("ctrl+a")
    app.type_text(text)


def test_a_refused_prefix_draws_the_red_border_and_names_the_fault(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)

    settings = app.open_settings_tab("Markup", "EDITOR-ONLY PREFIXES")
    find = app.wait_for(root=settings, role="text", name="Find prefix", timeout=10)
    app.scroll_into_view(settings, find)
    clean = _red_pixels(app, find, "find-clean")
    _type_into(app, find, "a")
    app.wait_for(root=settings, role="label", name="Duplicate or invalid", timeout=10)
    wait_until(lambda: _red_pixels(app, find, "find-refused") > clean + 20, timeout=10,
               message="the red border around the Find prefix")
    # Return leaves the field: the stored prefix comes back, the message and border go.
    app.key("Return")
    wait_until(lambda: app.find(root=settings, role="label", name="Duplicate or invalid") is None,
               timeout=10, message="the message gone")
    wait_until(lambda: _field_text(find) == ",", timeout=10,
               message="the stored Find prefix shown again")
    assert _red_pixels(app, find, "find-restored") <= clean + 20

    escape = app.wait_for(root=settings, role="text", name="Escape prefix", timeout=10)
    app.scroll_into_view(settings, escape)
    _type_into(app, escape, "+")  # the task's prefix
    app.wait_for(root=settings, role="label", name="Invalid character", timeout=10)
    app.key("Return")
    wait_until(lambda: app.find(root=settings, role="label", name="Invalid character") is None,
               timeout=10, message="the escape row's message gone")
    app.close_settings(settings)

    app.stop()
    mapping = json.loads(_stored(app).get("prefixMapping", {}).get("string", "{}") or "{}")
    assert mapping.get("find", ",") == "," and mapping.get("escape", "\\") == "\\", mapping


def test_switching_the_escape_row_off_and_on_gives_the_backslash(kestrow):
    mapping = dict(DEFAULT_PREFIXES, escape="|")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"prefixMapping": json.dumps(mapping)})
    app.wait_for(name="Rendered note", timeout=30)

    settings = app.open_settings_tab("Markup", "EDITOR-ONLY PREFIXES")
    field = app.wait_for(root=settings, role="text", name="Escape prefix", timeout=10)
    assert _field_text(field) == "|"
    disable = app.wait_for(root=settings, role="push button", name="Disable Escape")
    app.scroll_into_view(settings, disable)
    app.click(disable)
    enable = app.wait_for(root=settings, role="push button", name="Enable Escape", timeout=10)
    # Off: the field shows a dimmed backslash and takes no edits.
    wait_until(lambda: not field.getState().contains(pyatspi.STATE_SENSITIVE), timeout=10,
               message="the escape field switched off")
    assert _field_text(field) == "\\"
    app.click(enable)
    app.wait_for(root=settings, role="push button", name="Disable Escape", timeout=10)
    wait_until(lambda: field.getState().contains(pyatspi.STATE_SENSITIVE), timeout=10,
               message="the escape field switched on")
    app.close_settings(settings)

    app.stop()
    stored = json.loads(_stored(app)["prefixMapping"]["string"])
    assert stored["escape"] == "\\", stored


def test_removing_a_built_in_callout_and_restoring_it(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)

    settings = app.open_settings_tab("Markup", "EDITOR-ONLY PREFIXES")
    app.wait_for(root=settings, role="label", name="Quote")
    assert app.find(root=settings, role="push button", name="Restore Built-ins") is None
    remove = app.wait_for(root=settings, role="push button", name="Remove Important")
    app.scroll_into_view(settings, remove)
    # One click removes the built-in, without confirmation.
    app.click(remove)
    restore = app.wait_for(root=settings, role="push button", name="Restore Built-ins",
                           timeout=10)
    app.scroll_into_view(settings, restore)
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

    settings = app.open_settings_tab("Markup", "EDITOR-ONLY PREFIXES")
    app.wait_for(root=settings, role="label", name="SYNTAX FEATURES", timeout=10)
    switch = next(node for node in app.find_all(root=settings, name="Inline Formatting")
                  if node.getRoleName() != "label")
    app.scroll_into_view(settings, switch)
    app.click(switch)
    wait_until(lambda: not switch.getState().contains(pyatspi.STATE_CHECKED), timeout=10,
               message="the switch off")
    app.close_settings(settings)

    app.stop()
    assert _stored(app)["inlineFormattingDisabled"]["bool"] is True, _stored(app)
