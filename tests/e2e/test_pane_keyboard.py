"""The rendered pane's items from the keyboard and through their accessibility actions, as a user
without a pointer or a screen reader meets them. Tab and Shift+Tab move through the items in
reading order with a ring on the focused one: Space ticks a task (the file gains its completion
line), Ctrl+C copies an item, Return restarts a timer, copies a table from its title, copies a
plain line and follows the first link of a line that has one. The
same things through AT-SPI: "item.copy" copies a task without ticking it, "timer.restart" and
"table.copy-table" do what their clicks do, on a full-pane timer card too, and "link.open",
"link.open-2"… follow a line's links as clicks on them do. The chevron of a
section holding a table keeps the focus through its click, and the Menu key or Shift+F10 on a
table's focused title, a timer's line or a full-pane timer card opens the menu its right click
opens, with the focus on its first item; Escape leaves the focus where the menu was opened. In a note longer than
the rows laid out, Tab reaches its last task and scrolls it into view."""

import time

import pyatspi

from kestrow_e2e import clipboard_text, copy_text, start_with_newest, wait_until

NOTE = """# Errands
+ buy stamps
: 10s tea
= 2 * 21
&& Prices
Crop | Kilograms
Beans | 4
&&
"""
# The keys start from the chevron of a section before the one holding the items.
KEYS_NOTE = "# Inbox\n* read the mail\n" + NOTE


def _focused(accessible) -> bool:
    try:
        return accessible.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def _focused_name(app, pane) -> str:
    found = [node for node in app.find_all(root=pane) if _focused(node)]
    return found[0].name if found else ""


def _tab_to(app, pane, name: str, key: str = "Tab", presses: int = 12):
    """Presses `key` until the element named `name` holds the focus; answers it."""
    for _ in range(presses):
        app.key(key)
        # The element may be one the move itself laid out; the focus lands as the key is handled.
        for pause in (0.2, 0.6):
            time.sleep(pause)
            target = app.find(root=pane, name=name)
            if target is None:
                break
            if _focused(target):
                return target
    raise AssertionError(f"{key} never reached {name!r}; the focus is on "
                         f"{_focused_name(app, pane)!r}")


def _ringed_share(app, element) -> float:
    """The share of the outermost 2 pixels of `element`'s box drawn dark, as a focus ring in the
    text colour draws them (the pane's background and the items' own frames are light)."""
    image = app.screenshot(element, name="ring")
    width, height = image.size
    band = [(x, y) for x in range(width) for y in range(height)
            if min(x, y, width - 1 - x, height - 1 - y) < 2]
    dark = sum(1 for point in band if sum(image.getpixel(point)) < 3 * 120)
    return dark / max(1, len(band))


def _into_the_pane(app, pane, section: str):
    """The section's chevron takes the focus as a click collapses it; Space expands it again and
    leaves the focus there, the pane's first stop before the items."""
    heading = app.wait_for(root=pane, role="heading", name=f"Section: {section}", timeout=30)
    app.click(app.wait_for(root=heading, role="push button", name="Collapse section"))
    heading = app.wait_for(root=pane, role="heading", name=f"Section: {section}", timeout=10)
    chevron = app.wait_for(root=heading, role="push button", name="Expand section", timeout=10)
    wait_until(lambda: _focused(chevron), timeout=10, message="the chevron focused by its click")
    app.key("space")
    app.wait_for(root=pane, role="push button", name="Collapse section", timeout=10)


def _clock(app, timer) -> str:
    label = app.find(root=timer, role="label")
    return label.name if label is not None else ""


def _do(accessible, action: str):
    actions = accessible.queryAction()
    names = [actions.getName(index) for index in range(actions.nActions)]
    assert action in names, f"{accessible.name!r} offers {names}, not {action!r}"
    assert actions.doAction(names.index(action))


def test_tab_reaches_the_items_and_their_keys_copy_restart_and_tick(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": KEYS_NOTE}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    _into_the_pane(app, pane, "Inbox")

    task = _tab_to(app, pane, "Task: buy stamps")
    assert _ringed_share(app, task) > 0.6, "no focus ring around the focused task"
    copy_text("another program's copy")
    app.key("ctrl+c")
    wait_until(lambda: clipboard_text() == "- [ ] buy stamps", timeout=10,
               message=f"the task's line on the clipboard (it holds {clipboard_text()!r})")
    assert app.read_note("Errands") == KEYS_NOTE

    timer = _tab_to(app, pane, "Timer: 10s tea")
    assert _ringed_share(app, timer) > 0.6, "no focus ring around the focused timer"
    assert _ringed_share(app, task) < 0.2, "the ring stayed on the task the focus left"
    wait_until(lambda: _clock(app, timer) not in ("", "0:10", "0:09"), timeout=15,
               message="the timer counting down below 0:09")
    app.key("Return")
    wait_until(lambda: _clock(app, timer) in ("0:10", "0:09"), timeout=5,
               message=f"the timer back at 0:10 after Return (it shows {_clock(app, timer)!r})")

    _tab_to(app, pane, "Math: 2 * 21 = 42")
    app.key("ctrl+c")
    wait_until(lambda: "2 * 21" in clipboard_text(), timeout=10,
               message=f"the math line on the clipboard (it holds {clipboard_text()!r})")

    _tab_to(app, pane, "Prices")
    app.key("Return")
    wait_until(lambda: "Beans" in clipboard_text() and "Kilograms" in clipboard_text(),
               timeout=10, message=f"the table on the clipboard (it holds {clipboard_text()!r})")

    # Back up the pane with Shift+Tab, and Space ticks the task as its click does.
    _tab_to(app, pane, "Task: buy stamps", key="shift+Tab")
    app.key("space")
    wait_until(lambda: "+ buy stamps\n- buy stamps" in app.read_note("Errands"), timeout=10,
               message=f"the completion line in the file: {app.read_note('Errands')!r}")
    assert _focused(task) or _focused_name(app, pane) == "Task: buy stamps"


def _menu_item(app, name: str):
    return app.find(role="menu item", name=name)


def test_a_tables_section_keeps_the_focus_on_its_chevron_and_the_menu_key_opens_its_menu(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": NOTE}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    # The section holds a table: its chevron keeps the focus through the click and the Space.
    _into_the_pane(app, pane, "Errands")
    heading = app.wait_for(root=pane, role="heading", name="Section: Errands", timeout=10)
    chevron = app.wait_for(root=heading, role="push button", name="Collapse section", timeout=10)
    wait_until(lambda: _focused(chevron), timeout=10,
               message=f"the chevron focused after Space (the focus is on "
                       f"{_focused_name(app, pane)!r})")

    # The Menu key on the focused title opens the menu its right click opens; Escape closes it
    # and leaves the focus on the title.
    title = _tab_to(app, pane, "Prices")
    for key in ("Menu", "shift+F10"):
        app.key(key)
        app.wait_for(role="menu item", name="Copy Table", timeout=10)
        app.key("Escape")
        wait_until(lambda: _menu_item(app, "Copy Table") is None, timeout=10,
                   message=f"the menu closed by Escape after {key}")
        wait_until(lambda: _focused(title), timeout=10,
                   message=f"the focus back on the title (it is on {_focused_name(app, pane)!r})")

    copy_text("another program's copy")
    app.key("Menu")
    app.click_popup_item(app.wait_for(role="menu item", name="Copy Table", timeout=10))
    wait_until(lambda: "Beans" in clipboard_text(), timeout=10,
               message=f"the table on the clipboard (it holds {clipboard_text()!r})")


def _restart_menu_from_the_keys(app, stop, clock, start: str):
    """The Menu key and Shift+F10 on the focused `stop` open its "Restart timer" menu with the
    focus on the item; Escape closes it and gives the focus back; Return on the item restarts the
    timer, whose `clock()` shows `start` (its full length, as the first of its seconds) again."""
    for key in ("Menu", "shift+F10"):
        app.key(key)
        item = app.wait_for(role="push button", name="Restart timer", timeout=10)
        wait_until(lambda: _focused(item), timeout=10,
                   message=f"the focus on the menu's item after {key}")
        app.key("Escape")
        wait_until(lambda: app.find(role="push button", name="Restart timer") is None, timeout=10,
                   message=f"the menu closed by Escape after {key}")
        wait_until(lambda: _focused(stop), timeout=10,
                   message=f"the focus back on {stop.name!r} after Escape")
    wait_until(lambda: not clock().startswith(start), timeout=15,
               message=f"the timer counting down from {start}")
    app.key("Menu")
    item = app.wait_for(role="push button", name="Restart timer", timeout=10)
    wait_until(lambda: _focused(item), timeout=10, message="the focus on the menu's item")
    app.key("Return")
    wait_until(lambda: clock().startswith(start), timeout=5,
               message=f"the timer back at {start} after Restart timer (it shows {clock()!r})")
    wait_until(lambda: _focused(stop), timeout=10,
               message=f"the focus back on {stop.name!r} after the item was chosen")


def test_the_menu_key_opens_a_timer_lines_restart_menu(kestrow):
    app = kestrow.start(notes={"Tea.kestrow": "# Inbox\n* read the mail\n# Tea\n: 30s tea\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    _into_the_pane(app, pane, "Inbox")
    timer = _tab_to(app, pane, "Timer: 30s tea")
    _restart_menu_from_the_keys(app, timer, lambda: _clock(app, timer), "0:3")


def test_the_menu_key_opens_a_full_pane_timer_cards_restart_menu(kestrow):
    app = kestrow.start(notes={"Focus.kestrow": "# Focus\n:repeat 30s\n"},
                        settings={"fullPaneTimerUI": True})
    exit_button = app.wait_for(name="Exit full-pane timer view", timeout=30)
    overlay = exit_button.parent
    card = app.wait_for(root=overlay, name="Looping timer: 30s")
    # Ctrl+Tab leaves the editor, which keeps Tab for its text: the exit button, then the card.
    _tab_to(app, overlay, "Looping timer: 30s", key="ctrl+Tab", presses=4)
    _restart_menu_from_the_keys(app, card, lambda: _clock(app, card), "0:3")
    assert app.find(name="Exit full-pane timer view") is not None, "Escape left the timer view"


def test_return_copies_a_plain_line_and_follows_the_link_of_a_line_with_one(kestrow):
    app = start_with_newest(kestrow, "Plan", {
        "Plan.kestrow": "# Plan\n* one\nSee [[Inbox]] for more.\nplain words\n",
        "Inbox.kestrow": "# Inbox\n* read the mail\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    _into_the_pane(app, pane, "Plan")

    _tab_to(app, pane, "plain words")
    copy_text("another program's copy")
    app.key("Return")
    wait_until(lambda: clipboard_text() == "plain words", timeout=10,
               message=f"the line on the clipboard (it holds {clipboard_text()!r})")

    _tab_to(app, pane, "See Inbox for more.", key="shift+Tab")
    app.key("Return")
    wait_until(lambda: "Inbox" in app.window().name, timeout=15,
               message=f"the linked note open (the window shows {app.window().name!r})")
    assert clipboard_text() == "plain words"


def test_the_accessibility_actions_copy_restart_and_copy_the_table(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": NOTE}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note", timeout=30)

    # The element read as the task, there once, offers the copy, which leaves the task open.
    tasks = app.find_all(root=pane, name="Task: buy stamps")
    assert len(tasks) == 1, [task.getRoleName() for task in tasks]
    copy_text("another program's copy")
    _do(tasks[0], "item.copy")
    wait_until(lambda: clipboard_text() == "- [ ] buy stamps", timeout=10,
               message=f"the task's line on the clipboard (it holds {clipboard_text()!r})")
    assert app.read_note("Errands") == NOTE

    timer = app.wait_for(root=pane, name="Timer: 10s tea")
    wait_until(lambda: _clock(app, timer) not in ("", "0:10", "0:09"), timeout=15,
               message="the timer counting down below 0:09")
    _do(timer, "timer.restart")
    wait_until(lambda: _clock(app, timer) in ("0:10", "0:09"), timeout=5,
               message=f"the timer back at 0:10 (it shows {_clock(app, timer)!r})")

    copy_text("another program's copy")
    _do(app.wait_for(root=pane, role="push button", name="Prices"), "table.copy-table")
    wait_until(lambda: "Beans" in clipboard_text(), timeout=10,
               message=f"the table on the clipboard (it holds {clipboard_text()!r})")


def _actions(accessible) -> list[str]:
    actions = accessible.queryAction()
    return [actions.getName(index) for index in range(actions.nActions)]


def test_a_links_action_follows_it_as_a_click_does(kestrow):
    plan = "# Plan\n+ call [[Alpha]] now\nSee [[Alpha]] or [[Inbox]].\n# Next [[Alpha]]\n* b\n"
    app = start_with_newest(kestrow, "Plan", {
        "Plan.kestrow": plan, "Alpha.kestrow": "# Alpha\n* a\n",
        "Inbox.kestrow": "# Inbox\n* read the mail\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    # The element read as the task offers its link beside its copy.
    task = app.wait_for(root=pane, name="Task: call Alpha now")
    assert {"item.copy", "link.open"} <= set(_actions(task)), _actions(task)
    # So does a heading's title.
    heading = app.wait_for(root=pane, role="heading", name="Section: Next [[Alpha]]")
    title = app.wait_for(root=heading, role="label", name="Next Alpha")
    assert "link.open" in _actions(title), _actions(title)
    # A line of two links offers one action for each, in reading order: the second opens Inbox.
    line = app.wait_for(root=pane, name="See Alpha or Inbox.")
    assert {"item.copy", "link.open", "link.open-2"} <= set(_actions(line)), _actions(line)
    copy_text("another program's copy")
    _do(line, "link.open-2")
    wait_until(lambda: "Inbox" in app.window().name, timeout=15,
               message=f"the linked note open (the window shows {app.window().name!r})")
    assert clipboard_text() == "another program's copy"
    assert app.read_note("Plan") == plan


def test_a_full_pane_timer_card_restarts_through_its_action(kestrow):
    app = kestrow.start(notes={"Focus.kestrow": "# Focus\n:repeat 30s\n"},
                        settings={"fullPaneTimerUI": True})
    exit_button = app.wait_for(name="Exit full-pane timer view", timeout=30)
    card = app.wait_for(root=exit_button.parent, name="Looping timer: 30s")
    wait_until(lambda: app.find(root=card, role="label").name.startswith("0:2"), timeout=15,
               message="the card below 30 seconds")
    _do(card, "timer.restart")
    wait_until(lambda: app.find(root=card, role="label").name.startswith("0:3"), timeout=5,
               message="the card back at 0:30 after its action")


LONG = "# Start\n+ first task\n" + "".join(
    f"# Part {number}\n* line {number} a\n* line {number} b\n* line {number} c\n"
    for number in range(1, 9)) + "# End\n+ the last task\n"


def test_tab_goes_on_past_the_rows_laid_out_to_the_last_task(kestrow):
    app = kestrow.start(notes={"Long.kestrow": LONG})
    pane = app.wait_for(name="Rendered note", timeout=30)
    assert app.find(root=pane, name="Task: the last task") is None, "the whole note laid out"
    _into_the_pane(app, pane, "Start")

    last = _tab_to(app, pane, "Task: the last task", presses=80)
    # Scrolled into view: inside the pane's visible part.
    box, area = app.box(last), app.box(pane)
    assert area.y <= box.y and box.y + box.height <= area.y + area.height, (box, area)
    app.key("space")
    wait_until(lambda: "+ the last task\n- the last task" in app.read_note("Long"), timeout=10,
               message=f"the completion line in the file: {app.read_note('Long')[-80:]!r}")

    _tab_to(app, pane, "Task: first task", key="shift+Tab", presses=80)
