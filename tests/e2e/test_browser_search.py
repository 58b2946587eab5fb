"""The note browser's search and pinned order: Ctrl+F opens the search bar over the list (with
the focus in the browser; in the rendered pane beside it, it does not), the
bookmark button saves the query as a smart folder ("Work" becomes a chip above the list and an
entry of ".kestrow/smartFolders.json"), a chip's menu opens the cross-note sheet, and "Move Up"
in a pinned row's menu swaps two pins' orders in ".kestrow/pins.json". The bottom toolbar fades
in while the pointer rests at the bottom edge, stays away while a search runs and goes once the
pointer has left; the search bar's field is listed only while the bar shows. A note renamed from
its row while a search finds it stays among the results under its new name, and the rendered pane
beside the list takes that name as its title. A note imported from the File menu while a search
runs is added with the browser and its search left as they are; the toolbar's Open File opens the
imported note."""

import json
import os
import time

from kestrow_e2e import Box, JourneyError, wait_until

NOTES = {
    "Plan.kestrow": "Plan\n+ draft the plan\n",
    "Beta.kestrow": "Beta\n- first of beta\n",
    "Gamma.kestrow": "Gamma\n- first of gamma\n",
}


def _start(kestrow):
    app = kestrow.start(notes=NOTES, wait=False)
    now = time.time()
    for offset, name in enumerate(["Plan", "Beta", "Gamma"]):
        stamp = now - 60 * offset
        os.utime(app.note_path(f"{name}.kestrow"), (stamp, stamp))
    app.launch()
    window = app.window()
    wait_until(lambda: "Plan" in window.name, timeout=30, message="Plan open in the window")
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=10)
    for name in NOTES:
        app.wait_for(root=browser, name=name[: -len(".kestrow")])
    return app, browser


def _wait_focused(accessible, what):
    import pyatspi
    wait_until(lambda: accessible.getState().contains(pyatspi.STATE_FOCUSED), timeout=10,
               message=f"{what} has the focus")


def _json(path):
    if not path.exists():
        return None
    try:
        return json.loads(path.read_text(encoding="utf-8"))
    except ValueError:
        return None


def _folders(app):
    data = _json(app.vault / ".kestrow" / "smartFolders.json")
    return json.dumps(data) if data is not None else ""


def _orders(app):
    data = _json(app.vault / ".kestrow" / "pins.json") or {}
    entries = data.get("entries", {})
    return {path: entry.get("order") for path, entry in entries.items()}


def test_find_and_save_the_search_as_a_smart_folder(kestrow):
    app, browser = _start(kestrow)
    app.key("ctrl+f")
    field = app.wait_for(root=browser, name="Search", timeout=10)
    _wait_focused(field, "the search field")
    app.type_text("plan")
    app.wait_for(root=browser, text="1 of 3 notes", timeout=10)
    app.click(app.wait_for(root=browser, role="push button", name="Save as smart folder",
                           timeout=5))
    app.wait_for(name="Save Smart Folder", timeout=10)
    time.sleep(0.3)
    # Escape cancels the alert and saves nothing; the bookmark opens it again.
    app.key("Escape")
    wait_until(lambda: app.find(name="Save Smart Folder") is None, timeout=10,
               message="the alert closed")
    assert '"Work"' not in _folders(app)
    app.click(app.wait_for(root=browser, role="push button", name="Save as smart folder"))
    alert = app.wait_for(name="Save Smart Folder", timeout=10)
    _wait_focused(app.wait_for(root=alert, role="text", timeout=10), "the folder name field")
    app.type_text("Work")
    app.key("Return")
    wait_until(lambda: '"Work"' in _folders(app) and '"plan"' in _folders(app), timeout=10,
               message="Work saved in smartFolders.json")
    chip = app.wait_for(root=browser, role="push button", name="Work", timeout=10)
    # Escape ends the search; the chip starts it again with its query.
    app.key("Escape")
    app.wait_for(root=browser, text="3 notes", timeout=10)
    app.click(chip)
    app.wait_for(root=browser, text="1 of 3 notes", timeout=10)
    # The chip's menu opens the folder's tasks over the window.
    app.click(app.wait_for(root=browser, role="push button", name="Work"), button=3)
    app.click_popup_item(app.wait_for(role="menu item", name="Show all tasks\u2026", timeout=5))
    sheet = app.wait_for(name="Cross-note view", timeout=10)
    app.wait_for(root=sheet, text="1 task in 1 note", timeout=10)
    app.wait_for(root=sheet, text="draft the plan", timeout=10)
    app.key("ctrl+Escape")
    wait_until(lambda: app.find(name="Cross-note view") is None, timeout=10,
               message="the sheet closed")
    # Opened again, a note's header closes the sheet and opens the note.
    app.click(app.wait_for(root=browser, role="push button", name="Work"), button=3)
    app.click_popup_item(app.wait_for(role="menu item", name="Show all tasks\u2026", timeout=5))
    sheet = app.wait_for(name="Cross-note view", timeout=10)
    app.activate(app.wait_for(root=sheet, role="push button", name="Plan", timeout=10))
    wait_until(lambda: app.find(name="Cross-note view") is None, timeout=10,
               message="the sheet closed")
    wait_until(lambda: app.find(name="Notes") is None, timeout=10, message="the browser left")
    assert "Plan" in app.window().name


def test_find_searches_the_notes_only_with_the_focus_in_the_browser(kestrow):
    app, browser = _start(kestrow)
    pane = app.wait_for(name="Rendered note", timeout=10)
    _wait_focused(app.wait_for(root=browser, name="Note list", timeout=10), "the note list")
    # Tab takes the focus into the rendered pane beside the list (its metadata row's button).
    app.key("Tab")
    _wait_focused(app.wait_for(root=pane, role="push button", name="Expand metadata",
                               timeout=10), "the rendered pane's metadata button")
    app.key("ctrl+f")
    time.sleep(1.0)
    assert app.find(root=browser, name="Search") is None, "the rendered pane has no search"
    # Back in the list, Ctrl+F searches the notes.
    app.click(app.wait_for(root=browser, name="Beta"), at=(0.1, 0.5))
    app.key("ctrl+f")
    _wait_focused(app.wait_for(root=browser, name="Search", timeout=10), "the search field")


def test_a_note_renamed_while_searching_stays_in_the_results(kestrow):
    app, browser = _start(kestrow)
    app.key("ctrl+f")
    _wait_focused(app.wait_for(root=browser, name="Search", timeout=10), "the search field")
    app.type_text("gamma")
    app.wait_for(root=browser, text="1 of 3 notes", timeout=10)
    app.click(app.wait_for(root=browser, name="Gamma"), at=(0.1, 0.5))
    rendered = app.wait_for(name="Rendered note")
    app.wait_for(root=rendered, role="heading", name="Gamma", timeout=10)

    app.click(app.wait_for(root=browser, role="push button", name="Rename", timeout=5))
    time.sleep(0.5)
    app.key("ctrl+a")
    app.type_text("Delta")
    app.key("Return")
    wait_until(lambda: "Delta" in app.note_names(), timeout=15, message="Gamma renamed to Delta")
    # Its text still holds the word: it stays found, under its new name, and the pane beside the
    # list is titled with it (not with Plan, the note open in the editor).
    app.wait_for(root=browser, text="1 of 3 notes", timeout=10)
    app.wait_for(root=browser, name="Delta", timeout=10)
    assert app.find(root=browser, text="No results") is None
    app.wait_for(root=rendered, role="heading", name="Delta", timeout=10)


def test_move_up_swaps_two_pins(kestrow):
    app, browser = _start(kestrow)
    for name in ("Plan", "Beta"):
        app.click(app.wait_for(root=browser, name=name), button=3, at=(0.1, 0.5))
        app.click_popup_item(app.wait_for(role="menu item", name="Pin", timeout=5))
        wait_until(lambda n=name: any(n in path for path in _orders(app)), timeout=10,
                   message=f"{name} pinned")
    before = _orders(app)
    first = min(before, key=lambda path: before[path])
    second = max(before, key=lambda path: before[path])
    row = app.wait_for(root=browser, name=second[: -len(".kestrow")] if second.endswith(
        ".kestrow") else second)
    app.click(row, button=3, at=(0.1, 0.5))
    app.click_popup_item(app.wait_for(role="menu item", name="Move Up", timeout=5))
    wait_until(lambda: _orders(app).get(second) == before[first]
               and _orders(app).get(first) == before[second], timeout=10,
               message=f"the orders of {first} and {second} swapped")


def _hover_bottom(app, browser):
    box = app.box(browser)
    app.move_pointer(box.x + box.width // 2, box.y + box.height - 12)


def _in_bottom_strip(app, browser, button) -> bool:
    box, bottom = app.settled_box(button), app.box(browser)
    return box.y >= bottom.y + bottom.height - 60 and box.y + box.height <= bottom.y + bottom.height


def _toolbar_button(app, browser, name):
    """The toolbar's button `name`, hovering the bottom edge until it shows. A click that
    changes the layout under the pointer (the rendered pane coming back) can end the hover
    without the pointer moving, so the pointer leaves the edge and comes back between tries.
    While the browser is laid out again a button's box can read where it is not (a click there
    misses it and moves the pointer away from the edge): only a box in the bottom strip counts."""
    for _ in range(3):
        box = app.box(browser)
        app.move_pointer(box.x + box.width // 2, box.y + box.height // 3)
        _hover_bottom(app, browser)
        try:
            button = app.wait_for(root=browser, role="push button", name=name, timeout=5)
            # The toolbar fades in where it rests: clicked before it is placed, the click is lost.
            wait_until(lambda: _in_bottom_strip(app, browser, button), timeout=5,
                       message=f"{name} placed in the bottom strip")
        except JourneyError:
            continue
        return button
    return app.wait_for(root=browser, role="push button", name=name, timeout=5)


def test_the_toolbar_shows_at_the_bottom_but_not_while_searching(kestrow):
    app, browser = _start(kestrow)
    app.click(_toolbar_button(app, browser, "Hide Rendered Pane"))
    app.click(_toolbar_button(app, browser, "Show Rendered Pane"))
    # While searching the search bar takes the bottom edge; before, its field is not listed.
    assert app.find(root=browser, name="Search") is None
    app.click(_toolbar_button(app, browser, "Find"))
    app.wait_for(root=browser, name="Search", timeout=10)
    _hover_bottom(app, browser)
    wait_until(lambda: app.find(root=browser, role="push button", name="Close Browser") is None,
               timeout=10, message="the toolbar gone while searching")
    time.sleep(0.5)
    assert app.find(root=browser, role="push button", name="Close Browser") is None
    app.key("Escape")
    app.wait_for(root=browser, text="3 notes", timeout=10)
    # The closed search bar's field is not listed as if it were still there.
    wait_until(lambda: app.find(root=browser, name="Search") is None, timeout=10,
               message="the closed search bar out of the tree")
    app.click(_toolbar_button(app, browser, "Close Browser"))
    wait_until(lambda: app.find(name="Notes") is None, timeout=10, message="the browser closed")


def _bottom_strip(app, box) -> bytes:
    """The pixels of the browser's bottom strip, where the toolbar is drawn."""
    return app.screenshot(box=Box(box.x + 4, box.y + box.height - 44, box.width - 8, 40),
                          name="strip").tobytes()


def test_the_toolbar_fades_in_at_rest_and_goes_once_the_pointer_leaves(kestrow):
    app, browser = _start(kestrow)
    box = app.box(browser)
    app.move_pointer(box.x + box.width // 2, box.y + box.height // 3)
    # Past any first display of the toolbar, which goes once the pointer is away from it.
    wait_until(lambda: app.find(root=browser, role="push button", name="Close Browser") is None,
               timeout=10, message="the toolbar gone with the pointer mid-window")
    time.sleep(0.5)
    bare = _bottom_strip(app, box)

    # Resting at the bottom edge: the toolbar comes, in place.
    _hover_bottom(app, browser)
    button = app.wait_for(root=browser, role="push button", name="Close Browser", timeout=10)
    wait_until(lambda: _bottom_strip(app, box) != bare, timeout=10, message="the toolbar drawn")
    assert app.box(button).y + app.box(button).height <= box.y + box.height, app.box(button)

    # Out of the window through its bottom edge: the toolbar goes.
    app.move_pointer(box.x + box.width // 2, box.y + box.height + 60)
    wait_until(lambda: _bottom_strip(app, box) == bare, timeout=10,
               message="the toolbar hidden after the pointer left below the window")
    wait_until(lambda: app.find(root=browser, role="push button", name="Close Browser") is None,
               timeout=10, message="the hidden toolbar out of the accessibility tree")


def test_the_menus_import_leaves_the_browser_and_its_search(kestrow, tmp_path):
    trip = tmp_path / "Trip.md"
    trip.write_text("# Packing\n\n- [ ] tent\n", encoding="utf-8")
    app, browser = _start(kestrow)
    app.key("ctrl+f")
    _wait_focused(app.wait_for(root=browser, name="Search", timeout=10), "the search field")
    app.type_text("plan")
    app.wait_for(root=browser, text="1 of 3 notes", timeout=10)
    app.click(app.wait_for(role="menu item", name="File"))
    app.activate(app.wait_for(role="menu item", name="Import Note\u2026"))
    app.wait_for(name="Import Note", role="filler", timeout=20)
    app.key("ctrl+l")
    app.type_text(str(trip) + "\n")
    wait_until(lambda: "Trip" in app.note_names(), timeout=20, message="the imported note written")
    # The new note counts among the notes searched; the search and the browser stay.
    app.wait_for(root=browser, text="1 of 4 notes", timeout=15)
    time.sleep(1)
    assert app.find(name="Notes") is not None
    app.wait_for(root=browser, text="1 of 4 notes")


def test_the_toolbar_open_file_button_imports_the_chosen_note_and_opens_it(kestrow, tmp_path):
    trip = tmp_path / "Trip.md"
    trip.write_text("# Packing\n\n- [ ] tent\n", encoding="utf-8")
    app, browser = _start(kestrow)
    app.click(_toolbar_button(app, browser, "Open File"))
    app.wait_for(name="Import Note", role="filler", timeout=20)
    app.key("ctrl+l")
    app.type_text(str(trip) + "\n")
    wait_until(lambda: "Trip" in app.note_names(), timeout=20, message="the imported note written")
    assert "tent" in app.read_note("Trip")
    # Opened as a note chosen in the browser is: the browser gone, the note in the window.
    wait_until(lambda: app.find(name="Notes") is None, timeout=10, message="the browser closed")
    wait_until(lambda: "Trip" in app.window().name, timeout=15, message="the imported note open")
