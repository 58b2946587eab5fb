"""Settings ▸ Markup, below "Syntax Features": the ignored-words row, "Tables", "Autocomplete"
and "Localization". Switching Inline Formatting off in a settings suite of its own stores it in
that suite's file, and the open note then shows its asterisks. Choosing CSV stores the table
format; choosing the comma math input stores it in the vault and the open note's math follows.
The ignored words are listed, sorted, and one stops being ignored. An autocomplete switch and a
quote style are stored."""

import json
import subprocess
import time

import pyatspi

from kestrow_e2e import JourneyError, wait_until


def _values(path) -> dict:
    return json.loads(path.read_text(encoding="utf-8"))["values"]


def _open_markup_settings(app):
    # A menu bar's menus are popovers under its items.
    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name="Kestrow"))
    app.activate(app.wait_for(root=bar, role="menu item", name="Settings\u2026"))
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Markup"))
    app.wait_for(root=settings, role="label", name="LOCALIZATION", timeout=10)
    return settings


def _scroll_into_view(app, settings, accessible):
    """Turns the wheel over the settings until `accessible` is well inside them. Once a turn
    has shown how far one notch moves the row, the next turns give as many notches as bring
    it about to the middle."""
    area = app.box(settings)
    step, last, notches = None, None, 0
    for _ in range(60):
        row = app.box(accessible)
        if area.y + 30 < row.y and row.y + row.height < area.y + area.height - 80:
            return
        if last is not None and notches and row.y != last:
            step = abs(row.y - last) / notches
        middle = area.y + 30 + (area.height - 110 - row.height) // 2
        notches = max(1, min(10, int(abs(row.y - middle) / step))) if step else 1
        button = "5" if row.y > area.y + 30 else "4"
        subprocess.run(["xdotool", "mousemove", str(area.x + 100),
                        str(area.y + area.height // 2), "click", "--repeat", str(notches),
                        "--delay", "30", button], check=True)
        last = row.y
        time.sleep(0.2)


def _list_window(app, combo, rows: int, pitch: float):
    """The drop-down's open list: a window of its own, as wide as the drop-down about (under
    it or over it) and tall enough for its rows; none while it is closed. Tooltips and the
    main window do not fit that."""
    button = app.box(combo)
    for box in app.x_windows():
        if (abs(box.x - button.x) < 40 and abs(box.width - button.width) < 80
                and rows * pitch <= box.height < rows * pitch + 80):
            return box
    return None


def _choose(app, settings, name, title):
    """Opens the drop-down named `name` and clicks its item `title`. The list's items are the
    drop-down's labels after the two of its button; once it is open their extents give their
    spacing, and the list is centred in its window."""
    combo = app.wait_for(root=settings, role="combo box", name=name)
    _scroll_into_view(app, settings, combo)

    def opened():
        items = app.find_all(root=combo, role="label")[2:]
        if len(items) < 2 or title not in [item.name for item in items]:
            return None
        tops = [item.queryComponent().getExtents(pyatspi.WINDOW_COORDS).y for item in items]
        pitch = (tops[-1] - tops[0]) / (len(tops) - 1)
        popup = _list_window(app, combo, len(items), pitch) if pitch > 0 else None
        if popup is None:
            return None
        return popup, pitch, len(items), [item.name for item in items].index(title)

    # On a loaded machine a click that comes just after another list has closed can go
    # unseen: the button is clicked again while it has no list open.
    found = None
    for _ in range(3):
        app.click(combo)
        try:
            found = wait_until(opened, timeout=4, message=f"the list of {name} open")
            break
        except JourneyError:
            if len(app.find_all(root=combo, role="label")) > 2:
                raise
    if found is None:
        raise JourneyError(f"the list of {name} did not open")
    popup, pitch, rows, index = found
    inset = (popup.height - pitch * rows) / 2
    app.click_at(popup.x + popup.width // 2, int(popup.y + inset + pitch * (index + 0.5)))
    wait_until(lambda: _list_window(app, combo, rows, pitch) is None, timeout=10,
               message=f"the list of {name} closed")
    _wait_showing(app, settings, name, title, combo)


def _wait_showing(app, settings, name, title, combo=None):
    """Waits until the drop-down named `name` shows `title` on its button."""
    combo = combo or app.wait_for(root=settings, role="combo box", name=name)
    wait_until(lambda: title in [label.name for label in
                                 app.find_all(root=combo, role="label")[:2]],
               timeout=10, message=f"{name} showing {title}")


def _switch(app, settings, name):
    """The control named `name`, not its label: the walk stops at the first."""
    return app.wait_for(root=settings, name=name, where=lambda node: node.getRoleName() != "label")


def _ink_width(image) -> int:
    """How wide the drawn text is: the span of columns holding a pixel far from the row's
    background (its most common colour). A column inked from top to bottom is a divider, not
    text."""
    background = max(image.getcolors(image.width * image.height))[1]

    def inked(x):
        return sum(1 for y in range(image.height)
                   if sum(abs(a - b) for a, b in zip(image.getpixel((x, y)), background)) > 120)

    columns = [x for x in range(image.width) if 0 < inked(x) < image.height * 0.8]
    return columns[-1] - columns[0] if columns else 0


def test_inline_formatting_off_reaches_the_suite_and_the_open_note(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\nsome *word* here\n"},
                        arguments=["--userdefaults-suite", "e2e.markup"])
    pane = app.wait_for(name="Rendered note", timeout=30)
    row = app.wait_for(root=pane, role="filler", name="some word here", timeout=30)
    time.sleep(1)
    before = _ink_width(app.screenshot(row, name="formatted"))

    settings = _open_markup_settings(app)
    switch = _switch(app, settings, "Inline Formatting")
    _scroll_into_view(app, settings, switch)
    app.click(switch)
    wait_until(lambda: not switch.getState().contains(pyatspi.STATE_CHECKED), timeout=10,
               message="the switch off")
    app.close_settings(settings)

    pane = app.wait_for(name="Rendered note", timeout=30)
    # The two asterisks are drawn now: the line is wider.
    wait_until(lambda: _ink_width(app.screenshot(
        app.wait_for(root=pane, role="filler", name="some *word* here"),
        name="plain")) > before + 6, timeout=15, message="the asterisks drawn")

    app.stop()
    suite = app.config / "kestrow" / "e2e.markup.json"
    assert _values(suite)["inlineFormattingDisabled"]["bool"] is True, _values(suite)
    if app.settings_path.exists():
        assert "inlineFormattingDisabled" not in _values(app.settings_path)


def test_tables_math_input_and_locale_pickers(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n= 1,5 + 1\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="panel", contains="1,5 + 1", timeout=30)
    assert app.find(root=pane, role="panel", name="Math: 1,5 + 1 = 2,5") is None

    settings = _open_markup_settings(app)
    app.wait_for(root=settings, role="label", name="TABLES")
    app.wait_for(root=settings, role="label", name="AUTOCOMPLETE")
    # A picker's title takes one line where the row has room for it.
    title = app.box(app.wait_for(root=settings, role="label", name="Default table format"))
    other = app.box(app.wait_for(root=settings, role="label", name="Math input"))
    assert title.height == other.height, (title, other)
    _choose(app, settings, "Default table format", "CSV")
    _choose(app, settings, "Math input", ", (max(1,5; 2))")
    # With the separator automatic, math output takes the comma too.
    _wait_showing(app, settings, "Decimal separator", ", (1,5)")
    _choose(app, settings, "Quote style", "French « »")
    media = _switch(app, settings, "Media references")
    _scroll_into_view(app, settings, media)
    app.click(media)
    wait_until(lambda: not media.getState().contains(pyatspi.STATE_CHECKED), timeout=10,
               message="Media references off")
    app.close_settings(settings)

    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="panel", name="Math: 1,5 + 1 = 2,5", timeout=15)

    app.stop()
    values = _values(app.settings_path)
    assert values["defaultTableFormat"]["string"] == "csv", values
    assert values["localeDecimalSeparator"]["string"] == ",", values
    assert values["localeQuoteStyle"]["string"] == "french", values
    assert values["autocompleteMedia"]["bool"] is False, values
    vault = json.loads((app.vault / ".kestrow" / "settings.json").read_text(encoding="utf-8"))
    assert vault["mathInputConvention"] == "commaDecimal", vault
    assert vault["mathInputConventionAutomatic"] is False, vault


def test_the_ignored_words_are_listed_and_one_stops_being_ignored(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n* milk\n"}, wait=False)
    state = app.vault / ".kestrow"
    state.mkdir(parents=True, exist_ok=True)
    (state / "spelling.json").write_text(
        json.dumps({"version": 1, "words": ["Zeta", "alpha", "Alpha"]}), encoding="utf-8")
    app.launch()
    app.wait_for(name="Rendered note", timeout=30)

    settings = _open_markup_settings(app)
    manage = app.wait_for(root=settings, role="push button", name="Manage (3)")
    _scroll_into_view(app, settings, manage)
    app.click(manage)
    # The list is a popover under the button.
    app.wait_for(root=manage, role="label", name="Ignored Words", timeout=10)
    words = [label.name for label in app.find_all(root=manage, role="label")
             if label.name in ("Alpha", "Zeta", "alpha")]
    assert words == ["Alpha", "Zeta", "alpha"], words
    remove = app.wait_for(root=manage, role="push button", name="Stop ignoring Zeta")
    app.activate(remove)
    app.wait_for(root=settings, role="push button", name="Manage (2)", timeout=10)
    wait_until(lambda: json.loads((state / "spelling.json").read_text(encoding="utf-8"))
               ["words"] == ["Alpha", "alpha"], timeout=10, message="Zeta gone from the file")
    app.key("Escape")
    app.stop()
