"""The window's commands while the note browser is shown: Delete Note (Ctrl+Shift+BackSpace or
the Note menu) turns the highlighted row's Delete into "Sure?" and a second use within 3 seconds
moves the note to the Trash and highlights the next note; File ▸ New Note (Ctrl+N) makes today's
note and opens it in the editor, closing the browser, while the browser's own New Note button adds
the note to the list with its title open for typing, and Return renames it; with the note switcher
or the command palette open over the browser, Return and the arrows are theirs."""

import datetime
import os
import time

from kestrow_e2e import wait_until

NOTES = {
    "Alpha.kestrow": "Alpha\n- first of alpha\n",
    "Beta.kestrow": "Beta\n- first of beta\n",
    "Gamma.kestrow": "Gamma\n- first of gamma\n",
}


def _start(kestrow):
    """Alpha is the newest note (the window opens it), then Beta, then Gamma, all of today."""
    app = kestrow.start(notes=NOTES, wait=False)
    now = time.time()
    for offset, name in enumerate(["Alpha", "Beta", "Gamma"]):
        stamp = now - 60 * offset
        os.utime(app.note_path(f"{name}.kestrow"), (stamp, stamp))
    app.launch()
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=30, message="Alpha open in the window")
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=10)
    for name in NOTES:
        app.wait_for(root=browser, name=name[: -len(".kestrow")])
    return app, window, browser


def _rendered_title(app, title):
    rendered = app.wait_for(name="Rendered note")
    return app.wait_for(root=rendered, role="heading", name=title, timeout=10)


def _browser_shown(app) -> bool:
    return any(True for _ in app.find_all(name="Notes"))


def test_delete_note_arms_the_highlighted_note_then_trashes_it(kestrow):
    app, window, browser = _start(kestrow)
    app.click(app.wait_for(root=browser, name="Beta"), at=(0.1, 0.5))
    _rendered_title(app, "Beta")

    app.key("ctrl+shift+BackSpace")
    sure = app.wait_for(root=browser, role="push button", name="Sure?", timeout=5)
    assert (app.vault / "Beta.kestrow").exists(), "the first use only arms"
    del sure
    app.key("ctrl+shift+BackSpace")
    trash = app.data / "Trash" / "files"
    wait_until(lambda: (trash / "Beta.kestrow").exists(), timeout=10, message="Beta in the Trash")
    assert not (app.vault / "Beta.kestrow").exists()
    _rendered_title(app, "Gamma")
    assert _browser_shown(app), "the browser stays"
    assert "Alpha" in window.name, "the open note stays open"

    # The Note menu's item asks the same way.
    app.click(app.wait_for(role="menu item", name="Note"))
    app.click_popup_item(app.wait_for(role="menu item", name="Delete Note\u2026", timeout=5))
    app.wait_for(root=browser, role="push button", name="Sure?", timeout=5)
    assert (app.vault / "Gamma.kestrow").exists()


def test_new_note_from_the_menus_opens_it_and_the_browsers_button_opens_its_title(kestrow):
    app, window, browser = _start(kestrow)
    today = datetime.date.today().isoformat()
    app.key("ctrl+n")
    wait_until(lambda: today in app.note_names(), timeout=15, message="the new note written")
    wait_until(lambda: not _browser_shown(app), timeout=10, message="the browser closed")
    wait_until(lambda: today in window.name, timeout=10, message="the new note open")
    app.wait_for(name="Note editor", timeout=10)
    assert sorted(app.note_names()) == sorted(["Alpha", "Beta", "Gamma", today])

    # The browser's own button keeps the note in the list, its title open for typing (today's
    # title being taken, the next free one).
    second = f"{today} (2)"
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=10)
    box = app.box(browser)
    for _ in range(3):
        app.move_pointer(box.x + box.width // 2, box.y + box.height // 3)
        app.move_pointer(box.x + box.width // 2, box.y + box.height - 12)
        button = app.find(root=browser, role="push button", name="New Note")
        if button is not None:
            wait_until(lambda: app.box(button).y > box.y + box.height - 60, timeout=5,
                       message="New Note placed in the bottom strip")
            break
        time.sleep(1)
    app.click(app.wait_for(root=browser, role="push button", name="New Note", timeout=5))
    wait_until(lambda: second in app.note_names(), timeout=15, message="the new note written")
    app.wait_for(root=browser, name=second, timeout=10)
    assert _browser_shown(app), "the browser stays"
    # The list takes in the new file after the note was made; the title field keeps the focus.
    time.sleep(1.0)
    app.key("ctrl+a")
    app.type_text("Fresh")
    app.key("Return")
    wait_until(lambda: "Fresh" in app.note_names(), timeout=15, message="the new note renamed")
    assert second not in app.note_names()
    app.wait_for(root=browser, name="Fresh", timeout=10)
    assert _browser_shown(app)


def test_the_switcher_and_the_palette_keep_their_keys_over_the_browser(kestrow):
    app, window, browser = _start(kestrow)
    _rendered_title(app, "Alpha")

    # The palette's list takes Up and Down; the browser's highlight stays on Alpha.
    app.key("ctrl+p")
    app.wait_for(name="Search commands", timeout=10)
    time.sleep(0.3)
    app.key("Down")
    app.key("Down")
    app.key("Up")
    time.sleep(0.5)
    _rendered_title(app, "Alpha")
    app.key("Escape")
    app.wait_until(lambda: app.find(name="Search commands") is None, message="the palette closed")
    assert _browser_shown(app)

    # Return chooses the switcher's match, not the browser's highlighted note.
    app.key("ctrl+o")
    app.wait_for(name="Search notes", timeout=10)
    time.sleep(0.3)
    app.type_text("gam")
    app.wait_for(name="Gamma", role="list item", timeout=10)
    app.key("Return")
    wait_until(lambda: "Gamma" in window.name, timeout=15, message="Gamma open in the editor")
