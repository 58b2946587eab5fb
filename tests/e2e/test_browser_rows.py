"""The note browser's rows: a right click opens a row's menu, whose "Pin" moves the note under
"Pinned" with its slot's shortcut, and the Menu key or Shift+F10 opens the highlighted row's
menu (Escape closes it and leaves the browser to the keys); the highlighted row shows Pin, Rename, Copy and Delete under
it; Copy writes "<title> (2)" and highlights it; Delete turns into "Sure?" and a second click
within 3 seconds moves the note to the Trash and highlights the next note; Rename edits the title
in place and Return renames the file."""

import json
import os
import time

from kestrow_e2e import wait_until

NOTES = {
    "Plan.kestrow": "Plan\n- first of plan\n",
    "Beta.kestrow": "Beta\n- first of beta\n",
    "Gamma.kestrow": "Gamma\n- first of gamma\n",
}


def _start(kestrow):
    """Plan is the newest note (the window opens it), then Beta, then Gamma, all of today."""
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


def _rendered_title(app, title):
    rendered = app.wait_for(name="Rendered note")
    return app.wait_for(root=rendered, role="heading", name=title, timeout=10)


def _pinned(app):
    pins = app.vault / ".kestrow" / "pins.json"
    if not pins.exists():
        return []
    try:
        data = json.loads(pins.read_text(encoding="utf-8"))
    except ValueError:
        return []
    text = json.dumps(data)
    return [name for name in ("Plan", "Beta", "Gamma") if f'"{name}"' in text]


def test_pin_from_a_rows_menu(kestrow):
    app, browser = _start(kestrow)
    gamma = app.wait_for(root=browser, name="Gamma")
    app.click(gamma, button=3, at=(0.1, 0.5))
    app.click_popup_item(app.wait_for(role="menu item", name="Pin", timeout=5))
    app.wait_for(root=browser, text="Pinned \u2022 Drag to Reorder", timeout=10)
    gamma = app.wait_for(root=browser, name="Gamma")
    # Slot 1's shortcut, "Jump to Pinned Note 1" (Ctrl+1), at the row's trailing edge.
    app.wait_for(root=gamma, role="label", contains="Ctrl", timeout=10)
    wait_until(lambda: "Gamma" in _pinned(app), timeout=10, message="Gamma in the pin file")


def test_the_menu_key_opens_the_highlighted_rows_menu(kestrow):
    app, browser = _start(kestrow)
    _rendered_title(app, "Plan")
    app.key("Down")
    _rendered_title(app, "Beta")
    for key in ("Menu", "shift+F10"):
        app.key(key)
        app.wait_for(role="menu item", name="Pin", timeout=10)
        app.key("Escape")
        wait_until(lambda: app.find(role="menu item", name="Pin") is None, timeout=10,
                   message=f"the row's menu closed by Escape after {key}")
    # Escape closed the menu only, and the browser's keys still move its highlight.
    assert app.find(name="Notes") is not None, "the browser left with the menu"
    app.key("Down")
    _rendered_title(app, "Gamma")
    app.key("Menu")
    app.click_popup_item(app.wait_for(role="menu item", name="Pin", timeout=10))
    wait_until(lambda: _pinned(app) == ["Gamma"], timeout=10,
               message=f"Gamma alone in the pin file ({_pinned(app)})")


def test_delete_asks_sure_then_trashes_and_highlights_the_next(kestrow):
    app, browser = _start(kestrow)
    beta = app.wait_for(root=browser, name="Beta")
    app.click(beta, at=(0.1, 0.5))
    _rendered_title(app, "Beta")
    app.click(app.wait_for(root=browser, role="push button", name="Delete", timeout=5))
    sure = app.wait_for(root=browser, role="push button", name="Sure?", timeout=5)
    assert (app.vault / "Beta.kestrow").exists(), "the first click only arms"
    app.click(sure)
    trash = app.data / "Trash" / "files"
    wait_until(lambda: (trash / "Beta.kestrow").exists(), timeout=10, message="Beta in the Trash")
    assert not (app.vault / "Beta.kestrow").exists()
    _rendered_title(app, "Gamma")
    app.wait_for(root=browser, role="push button", name="Delete", timeout=5)


def test_rename_from_the_rows_button(kestrow):
    app, browser = _start(kestrow)
    app.click(app.wait_for(root=browser, role="push button", name="Rename", timeout=5))
    time.sleep(0.5)
    app.key("ctrl+a")
    app.type_text("Roadmap")
    app.key("Return")
    wait_until(lambda: "Roadmap" in app.note_names(), timeout=15,
               message="Plan renamed to Roadmap")
    assert "Plan" not in app.note_names()
    app.wait_for(root=browser, name="Roadmap", timeout=10)


def test_copy_from_the_rows_button_highlights_the_copy(kestrow):
    app, browser = _start(kestrow)
    app.click(app.wait_for(root=browser, role="push button", name="Copy", timeout=5))
    wait_until(lambda: "Plan (2)" in app.note_names(), timeout=15, message="the copy written")
    assert app.read_note("Plan (2)") == NOTES["Plan.kestrow"]
    app.wait_for(root=browser, name="Plan (2)", timeout=10)
    _rendered_title(app, "Plan (2)")
    # The copy is highlighted, not put into rename: typing leaves both titles as they are.
    app.type_text("xyz")
    app.key("Return")
    time.sleep(1.0)
    assert sorted(n for n in app.note_names() if n.startswith("Plan")) == ["Plan", "Plan (2)"]
