"""Browse Notes: the vault's notes listed under "Today" in the text pane with the rendered pane
beside it titled by the highlighted note; Down and Return open the next note and leave the
browser; Escape returns to the editor; scrolled to its end, the list leaves room under its last
row. Letters typed into the list change nothing: no note, no search (Ctrl+F starts one)."""

import os
import subprocess
import time

from kestrow_e2e import move_pointer, wait_until

NOTES = {
    "Alpha.kestrow": "Alpha\n- first of alpha\n",
    "Beta.kestrow": "Beta\n- first of beta\n",
    "Gamma.kestrow": "Gamma\n- first of gamma\n",
}


def _start(kestrow, settings=None):
    """Alpha is the newest note (the window opens it), then Beta, then Gamma, all of today."""
    app = kestrow.start(notes=NOTES, settings=settings, wait=False)
    now = time.time()
    for offset, name in enumerate(["Alpha", "Beta", "Gamma"]):
        stamp = now - 60 * offset
        os.utime(app.note_path(f"{name}.kestrow"), (stamp, stamp))
    app.launch()
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=30, message="Alpha open in the window")
    return app, window


def _browser(app, timeout=10):
    return app.wait_for(name="Notes", timeout=timeout)


def _rendered_title(app, title):
    rendered = app.wait_for(name="Rendered note")
    return app.wait_for(root=rendered, role="heading", name=title, timeout=10)


def _browser_shown(app) -> bool:
    return any(True for _ in app.find_all(name="Notes"))


def test_browse_down_and_return_open_the_next_note(kestrow):
    app, window = _start(kestrow)
    app.key("ctrl+t")
    browser = _browser(app)
    app.wait_for(root=browser, text="Today")
    app.wait_for(root=browser, text="3 notes")
    for name in ["Alpha", "Beta", "Gamma"]:
        app.wait_for(root=browser, name=name)
    _rendered_title(app, "Alpha")

    app.key("Down")
    _rendered_title(app, "Beta")
    app.key("Return")
    wait_until(lambda: "Beta" in window.name, timeout=15, message="Beta open in the editor")
    wait_until(lambda: not _browser_shown(app), timeout=10, message="the browser gone")
    _rendered_title(app, "Beta")


def test_escape_leaves_the_browser_for_the_editor(kestrow):
    app, window = _start(kestrow)
    app.key("ctrl+t")
    _browser(app)
    app.key("Escape")
    wait_until(lambda: not _browser_shown(app), timeout=10, message="the browser gone")
    assert "Alpha" in window.name


def test_a_click_highlights_and_a_double_click_opens(kestrow):
    app, window = _start(kestrow)
    app.key("ctrl+t")
    browser = _browser(app)
    gamma = app.wait_for(root=browser, name="Gamma")
    app.click(gamma, at=(0.1, 0.5))
    _rendered_title(app, "Gamma")
    assert _browser_shown(app)
    # The highlighted row has grown its buttons under the title: double-click the title itself,
    # not the middle of the taller row (which may be a button), once the list has settled.
    app.wait_for(root=browser, role="push button", name="Rename", timeout=10)
    time.sleep(0.6)
    title = app.wait_for(root=app.wait_for(root=browser, name="Gamma"), role="label", name="Gamma")
    app.click(title, at=(0.5, 0.5), repeat=2)
    wait_until(lambda: "Gamma" in window.name, timeout=15, message="Gamma open in the editor")
    wait_until(lambda: not _browser_shown(app), timeout=10, message="the browser gone")


def test_browsing_reveals_a_hidden_text_pane(kestrow):
    app, window = _start(kestrow, settings={"showTextPane": False})
    app.key("ctrl+t")
    browser = _browser(app)
    gamma = app.wait_for(root=browser, name="Gamma")
    wait_until(lambda: app.box(browser).width >= 200, timeout=10,
               message="the browser laid out in the revealed text pane")
    app.click(gamma, at=(0.1, 0.5), repeat=2)
    wait_until(lambda: "Gamma" in window.name, timeout=15, message="Gamma open")


def test_rename_in_the_browser_commits_on_return(kestrow):
    app, window = _start(kestrow)
    app.key("ctrl+t")
    _browser(app)
    app.click(app.wait_for(role="menu item", name="Note"))
    app.click_popup_item(app.wait_for(role="menu item", name="Rename Note\u2026", timeout=5))
    # The field opens holding the current title, all of it selected: typing replaces it.
    app.wait_for(root=_browser(app), role="text", text="Alpha", timeout=10)
    time.sleep(0.5)
    app.type_text("Delta")
    app.key("Return")
    wait_until(lambda: "Delta" in app.note_names(), timeout=15, message="Alpha renamed to Delta")
    assert "Alpha" not in app.note_names()
    assert _browser_shown(app)


def test_the_list_ends_with_room_after_its_last_row(kestrow):
    """Scrolled to its end, the list leaves 24 points under its last row, where rows follow one
    another with no such room."""
    notes = {f"Note {n:02}.kestrow": f"Note {n:02}\n- line\n" for n in range(30)}
    app = kestrow.start(notes=notes, wait=False)
    now = time.time()
    for n in range(30):
        stamp = now - 60 * n
        os.utime(app.note_path(f"Note {n:02}.kestrow"), (stamp, stamp))
    app.launch()
    window = app.window()
    wait_until(lambda: "Note 00" in window.name, timeout=30, message="Note 00 open")
    app.key("ctrl+t")
    browser = _browser(app)
    app.wait_for(root=browser, text="30 notes")
    listing = app.wait_for(root=browser, role="list")
    box = app.box(listing)
    move_pointer(box.x + box.width // 2, box.y + box.height // 2)

    def last_title():
        rows = app.find_all(root=browser, name="Note 29")
        return app.find(root=rows[0], role="label", name="Note 29") if rows else None

    def scrolled_to_the_end():
        subprocess.run(["xdotool", "click", "--repeat", "20", "--delay", "10", "5"], check=True)
        time.sleep(0.3)
        title = last_title()
        if title is None:
            return False
        before = app.box(title)
        subprocess.run(["xdotool", "click", "--repeat", "5", "--delay", "10", "5"], check=True)
        time.sleep(0.3)
        return app.box(title) == before
    wait_until(scrolled_to_the_end, timeout=30, message="the list scrolled to its end")

    last = app.settled_box(last_title())
    previous_row = app.wait_for(root=browser, name="Note 28")
    previous = app.box(app.find(root=previous_row, role="label", name="Note 28"))
    listing = app.box(app.find(root=browser, role="list"))
    # From a title's foot to the next title's top: what a row adds under its title, plus the
    # room above the next title. The last row has 24 points more under it than that room.
    between = last.y - (previous.y + previous.height)
    under = listing.y + listing.height - (last.y + last.height)
    assert under - between >= 12, (under, between)


def test_letters_typed_in_the_browser_change_nothing_and_its_keys_still_work(kestrow):
    # The browser has no type-to-search: Ctrl+F starts a search. Letters typed into the list
    # reach no note and start nothing, and the keys the browser answers keep working.
    app, window = _start(kestrow)
    app.key("ctrl+t")
    browser = _browser(app)
    app.wait_for(root=browser, text="3 notes")
    _rendered_title(app, "Alpha")
    app.type_text("eggs")
    time.sleep(0.5)
    assert app.find(root=browser, name="Search") is None
    assert app.read_note("Alpha.kestrow") == NOTES["Alpha.kestrow"]
    assert "Alpha" in window.name

    app.key("Down")
    _rendered_title(app, "Beta")
    app.key("ctrl+f")
    field = app.wait_for(root=browser, name="Search", timeout=10)
    assert field.queryText().getText(0, -1) == ""
    app.key("Escape")
    wait_until(lambda: app.find(root=browser, name="Search") is None, timeout=10,
               message="the search ended")
    app.key("Return")
    wait_until(lambda: "Beta" in window.name, timeout=15, message="Beta open in the editor")
    wait_until(lambda: not _browser_shown(app), timeout=10, message="the browser gone")
    app.stop()
    assert {name: app.read_note(name) for name in NOTES} == NOTES
