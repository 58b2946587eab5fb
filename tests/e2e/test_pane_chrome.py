"""Pane chrome: the editor pane's toolbar shows while the pointer rests in the pane's bottom
48 pixels and goes after it leaves; in the note browser, dragging the second pinned note above
the first stores it first in ".kestrow/pins.json". The rendered pane's toolbar spreads along the
pane's bottom edge (text-pane toggle at the left, its middle group centred, copy at the right);
its buttons collapse and expand every section and hide and show the text pane, and their
accessibility actions do so too before the toolbar ever showed. A timer in a
section heading, the note's only one, brings Restart timers into the toolbar, which starts it
again from its full length."""

import json
import os
import re
import subprocess
import time

import pyatspi

from kestrow_e2e import Box, move_pointer, wait_until

NOTES = {
    "Alpha.kestrow": "Alpha\n- first of alpha\n",
    "Beta.kestrow": "Beta\n- first of beta\n",
    "Gamma.kestrow": "Gamma\n- first of gamma\n",
}


def _pointer_to(x: int, y: int):
    move_pointer(x, y)


def _strip(app, box) -> bytes:
    """The pixels of the pane's bottom strip, where the toolbar is drawn (the accessibility tree
    keeps listing the buttons of a hidden toolbar)."""
    strip = Box(box.x + 4, box.y + box.height - 44, box.width - 8, 40)
    return app.screenshot(box=strip, name="strip").tobytes()


def test_the_editor_toolbar_follows_the_pointer_in_the_bottom_zone(kestrow):
    app = kestrow.start(notes={"Alpha.kestrow": NOTES["Alpha.kestrow"]})
    editor = app.editor()
    box = app.box(editor)
    _pointer_to(box.x + box.width // 2, box.y + box.height // 2)
    time.sleep(1)
    bare = _strip(app, box)

    # Resting in the bottom strip: the toolbar fades in after a moment.
    _pointer_to(box.x + box.width // 2, box.y + box.height - 20)
    gear = app.wait_for(role="push button", name="Settings", timeout=10)
    assert app.box(gear).y > box.y + box.height // 2, app.box(gear)
    wait_until(lambda: _strip(app, box) != bare, timeout=10, message="the toolbar drawn")

    # Leaving the strip: it goes again.
    _pointer_to(box.x + box.width // 2, box.y + box.height // 3)
    wait_until(lambda: _strip(app, box) == bare, timeout=10, message="the toolbar hidden")


def _write_pins(app, order):
    folder = app.vault / ".kestrow"
    folder.mkdir(exist_ok=True)
    entries = {name: {"pinnedAt": "2026-01-01T00:00:00Z", "order": index + 1}
               for index, name in enumerate(order)}
    (folder / "pins.json").write_text(
        json.dumps({"version": 1, "entries": entries, "tombstones": {}}), encoding="utf-8")


def _pin_order(app) -> list[str]:
    try:
        entries = json.loads((app.vault / ".kestrow" / "pins.json").read_text("utf-8"))["entries"]
    except (OSError, ValueError, KeyError):
        return []
    return [name for name, entry in sorted(entries.items(),
                                           key=lambda item: item[1].get("order", 1 << 30))]


def test_dragging_a_pinned_note_above_the_first_stores_the_new_order(kestrow):
    app = kestrow.start(notes=NOTES, wait=False)
    now = time.time()
    for offset, name in enumerate(["Alpha", "Beta", "Gamma"]):
        stamp = now - 60 * offset
        os.utime(app.note_path(f"{name}.kestrow"), (stamp, stamp))
    _write_pins(app, ["Alpha", "Beta"])
    app.launch()
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=30, message="Alpha open in the window")

    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=10)
    app.wait_for(root=browser, text="Pinned • Drag to Reorder", timeout=10)
    first = app.box(app.wait_for(root=browser, name="Alpha", timeout=10))
    second = app.box(app.wait_for(root=browser, name="Beta", timeout=10))
    assert second.y > first.y, (first, second)

    # Press on Beta, move up to Alpha's top edge in small steps (each its own motion event, as a
    # hand's would be), release.
    x, y = second.centre
    _pointer_to(x, y)
    subprocess.run(["xdotool", "mousedown", "1"], check=True)
    target = first.y - 2
    for step in range(1, 16):
        _pointer_to(x, y + (target - y) * step // 15)
        time.sleep(0.08)
    time.sleep(0.3)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)

    wait_until(lambda: _pin_order(app)[:2] == ["Beta", "Alpha"], timeout=10,
               message=f"Beta stored first (pins: {_pin_order(app)})")
    app.screenshot(browser)


SECTIONS = "# Errands\n+ buy stamps\n# Later\n+ call Bo\n"
TASKS = ["Task: buy stamps", "Task: call Bo"]


def _rendered_toolbar(app, pane, name):
    """Rests the pointer in the rendered pane's bottom strip and gives its toolbar button `name`
    once the toolbar is drawn (it fades in after a 0.3 s rest)."""
    box = app.box(pane)
    move_pointer(box.x + box.width // 2, box.y + box.height - 20)
    button = app.wait_for(role="push button", name=name, timeout=10)
    time.sleep(0.8)
    return button


def test_the_rendered_toolbar_spreads_along_the_bottom_and_acts_on_the_note(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": SECTIONS})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for_each(TASKS, root=pane, role="panel", timeout=20)
    box = app.box(pane)

    # The text-pane toggle at the bottom left, the middle group centred, copy at the bottom right.
    toggle = app.box(_rendered_toolbar(app, pane, "Hide Text Pane"))
    appearance = app.box(app.wait_for(role="push button", name="Appearance"))
    collapse = app.box(app.wait_for(role="push button", name="Collapse all sections"))
    copy = app.box(app.wait_for(role="push button", name="Copy"))
    for button in (toggle, appearance, collapse, copy):
        assert box.y + box.height - 48 < button.y < box.y + box.height, (button, box)
    assert toggle.x - box.x < 40, (toggle, box)
    assert box.x + box.width - (copy.x + copy.width) < 40, (copy, box)
    middle = (collapse.x + appearance.x + appearance.width) / 2
    assert abs(middle - (box.x + box.width / 2)) < 60, (collapse, appearance, box)

    # Collapse all hides every section's items; the button then expands them again.
    app.click(app.wait_for(role="push button", name="Collapse all sections"))
    wait_until(lambda: all(app.find(root=pane, role="panel", name=task) is None
                           for task in TASKS), timeout=10, message="every section collapsed")
    for heading in ("Errands", "Later"):
        section = app.wait_for(root=pane, role="heading", name=f"Section: {heading}")
        app.wait_for(root=section, role="push button", name="Expand section", timeout=5)
    app.click(_rendered_toolbar(app, pane, "Expand all sections"))
    app.wait_for_each(TASKS, root=pane, role="panel", timeout=10)
    app.wait_for(role="push button", name="Collapse all sections", timeout=5)

    # Hiding the text pane leaves the rendered pane alone in the window; showing it brings the
    # editor back.
    editor = app.box(app.editor())
    app.click(_rendered_toolbar(app, pane, "Hide Text Pane"))
    wait_until(lambda: app.find(name="Note editor") is None
               or app.box(app.find(name="Note editor")).width < 10,
               timeout=10, message="the editor hidden")
    wait_until(lambda: app.box(pane).width > box.width + editor.width // 2, timeout=10,
               message="the rendered pane widened")
    app.click(_rendered_toolbar(app, pane, "Show Text Pane"))
    wait_until(lambda: app.find(name="Note editor") is not None
               and app.box(app.find(name="Note editor")).width > 100,
               timeout=10, message="the editor shown again")
    assert app.read_note("Errands") == SECTIONS


def test_the_rendered_toolbars_buttons_act_for_a_screen_reader_before_it_first_shows(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": SECTIONS})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for_each(TASKS, root=pane, role="panel", timeout=20)
    box = app.box(pane)
    move_pointer(box.x + box.width // 2, box.y + box.height // 3)
    time.sleep(1)
    bare = _strip(app, box)

    # Its action does what its click does, the toolbar never drawn; so does the next one's.
    app.activate(app.wait_for(role="push button", name="Collapse all sections", showing=False))
    wait_until(lambda: all(app.find(root=pane, role="panel", name=task) is None
                           for task in TASKS), timeout=10, message="every section collapsed")
    app.activate(app.wait_for(role="push button", name="Expand all sections", showing=False))
    app.wait_for_each(TASKS, root=pane, role="panel", timeout=10)
    assert _strip(app, box) == bare, "the toolbar drawn by its actions"
    # The pointer still brings it in.
    _rendered_toolbar(app, pane, "Collapse all sections")
    wait_until(lambda: _strip(app, box) != bare, timeout=10, message="the toolbar drawn")
    assert app.read_note("Errands") == SECTIONS


def _seconds_left(name: str):
    """The seconds a title's clock shows ("Steep  4:58" → 298); none without a clock."""
    found = re.search(r"(\d+):(\d\d)", name)
    return int(found.group(1)) * 60 + int(found.group(2)) if found else None


def test_restart_timers_restarts_a_timer_in_a_heading(kestrow):
    app = kestrow.start(notes={"Tea.kestrow": "# Steep {: 5m}\n* the leaves\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    heading = app.wait_for(root=pane, role="heading", name="Section: Steep {: 5m}", timeout=30)
    title = app.wait_for(root=heading, role="label", contains="Steep", timeout=15)
    wait_until(lambda: (_seconds_left(title.name) or 300) <= 296, timeout=20,
               message=f"the heading's timer counting down ({title.name!r})")

    app.click(_rendered_toolbar(app, pane, "Restart timers"))
    wait_until(lambda: (_seconds_left(title.name) or 0) >= 298, timeout=5,
               message=f"the heading's timer back at its full length ({title.name!r})")


def _editor_toolbar(app, name, timeout=10):
    """The editor pane's toolbar button `name`, once the pointer rests in the pane's bottom strip
    and the toolbar is drawn there."""
    box = app.box(app.editor())
    move_pointer(box.x + box.width // 2, box.y + box.height // 3)
    move_pointer(box.x + box.width // 2, box.y + box.height - 20)
    button = app.wait_for(role="push button", name=name, timeout=timeout)
    wait_until(lambda: app.box(button).y > box.y + box.height // 2, timeout=5,
               message=f"{name} placed at the bottom")
    time.sleep(0.5)
    return button


def _pressed(button) -> bool:
    return button.getState().contains(pyatspi.STATE_PRESSED)


def _toolbar_reads(app, name, pressed):
    """Waits until the editor's toolbar has the button `name`, drawn active or not."""
    def reads():
        button = app.find(role="push button", name=name, showing=False)
        return button is not None and _pressed(button) == pressed
    wait_until(reads, timeout=10,
               message=f"the editor toolbar reading {name} ({'' if pressed else 'not '}active)")


def _menu_choose(app, menu, item):
    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name=menu))
    app.click_popup_item(app.wait_for(root=bar, role="menu item", name=item, timeout=5), root=bar)


def test_the_editor_toolbar_follows_panes_pin_and_cheat_sheet_changed_elsewhere(kestrow):
    app = kestrow.start(notes={"Alpha.kestrow": NOTES["Alpha.kestrow"]})
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=30, message="Alpha open")
    _editor_toolbar(app, "Settings")
    _toolbar_reads(app, "Hide Rendered Pane", True)
    _toolbar_reads(app, "Pin on Top", False)
    _toolbar_reads(app, "Cheat Sheet", False)

    # The toolbar's own toggle, the shortcut and the View menu: each time the title follows.
    app.click(_editor_toolbar(app, "Hide Rendered Pane"))
    wait_until(lambda: app.find(name="Rendered note") is None, timeout=10,
               message="the rendered pane hidden")
    _toolbar_reads(app, "Show Rendered Pane", False)
    app.click_editor()
    app.key("ctrl+r")
    app.wait_for(name="Rendered note", timeout=10)
    _toolbar_reads(app, "Hide Rendered Pane", True)
    _menu_choose(app, "View", "Hide Rendered Pane")
    wait_until(lambda: app.find(name="Rendered note") is None, timeout=10,
               message="the rendered pane hidden from the menu")
    _toolbar_reads(app, "Show Rendered Pane", False)
    _menu_choose(app, "View", "Show Rendered Pane")
    _toolbar_reads(app, "Hide Rendered Pane", True)

    # Pin on Top from the Window menu, unpinned again from the command palette.
    _menu_choose(app, "Window", "Pin Window on Top")
    _toolbar_reads(app, "Unpin Window", True)
    app.click_editor()
    app.key("ctrl+p")
    app.wait_for(name="Search commands", timeout=10)
    time.sleep(0.3)
    app.type_text("pin window")
    app.wait_for(name="Pin Window on Top", role="list item", timeout=5)
    app.key("Return")
    wait_until(lambda: app.find(name="Search commands") is None, timeout=10,
               message="the palette closed")
    _toolbar_reads(app, "Pin on Top", False)

    # The cheat sheet beside the editor: its button is drawn active while it shows.
    _menu_choose(app, "Help", "Kestrow Cheat Sheet")
    app.wait_for(name="Cheat Sheet", role="scroll pane", timeout=15)
    _toolbar_reads(app, "Cheat Sheet", True)
    app.click(_editor_toolbar(app, "Cheat Sheet"))
    wait_until(lambda: app.find(name="Cheat Sheet", role="scroll pane") is None, timeout=10,
               message="the cheat sheet closed")
    _toolbar_reads(app, "Cheat Sheet", False)
