"""The capture bar says what a capture will do before it is sent: the hint row under the field
reads "Adds a task “…”" for a new task, "No match" for a find line that finds nothing in the
target note and "Choose a note to capture into" when there is no note to capture into. With
Settings > Appearance "Show note snippet" on, the bar shows the target note's title and last
lines above the field, a lone link to another note drawn as that note's card (its name, not
its path)."""

import os
import subprocess
import time

import pyatspi

from kestrow_e2e import wait_until

PANEL_TITLE = "Text Capture"


def _visible_panels():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{PANEL_TITLE}$"],
                           capture_output=True, text=True)
    return [line for line in found.stdout.split() if line]


def _open_capture(app):
    app.click(app.wait_for(role="menu item", name="Capture"))
    app.click_popup_item(app.wait_for(role="menu item", name="Open Text Capture", timeout=5))
    wait_until(lambda: _visible_panels(), timeout=10, message="the capture panel shown")
    field = app.wait_for(name="Capture bar input", timeout=10)
    app.wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED),
                   timeout=10, message="the keyboard focus in the capture field")
    # The capture page takes keys once it has drawn its field.
    app.wait_page_drawn(field, _visible_panels()[0])
    return app.wait_for(role="frame", name=PANEL_TITLE, timeout=10)


def _hint(app, panel, text, timeout=15):
    return app.wait_for(root=panel, role="label", name=text, timeout=timeout)


def _clear_field(app):
    app.key("ctrl+a")
    app.key("BackSpace")


def test_the_hint_row_tells_what_the_capture_will_do(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy milk\n"})
    window = app.window()
    wait_until(lambda: "Errands" in window.name, timeout=30, message="Errands open")
    app.click_editor()
    panel = _open_capture(app)

    app.type_text("+ call bob")
    _hint(app, panel, "Adds a task \u201ccall bob\u201d")
    app.screenshot(name="capture-hint-adds")

    _clear_field(app)
    app.type_text(", bread")
    _hint(app, panel, "No match")
    assert app.find(root=panel, role="label", name="Adds a task \u201ccall bob\u201d") is None

    # A find line that finds something says how much.
    _clear_field(app)
    app.type_text(", milk")
    _hint(app, panel, "Finds 1 match for \u201cmilk\u201d")

    app.key("Escape")
    wait_until(lambda: not _visible_panels(), timeout=10, message="the capture panel hidden")
    assert app.read_note("Errands") == "# Errands\n+ buy milk\n"


def test_the_snippet_of_an_empty_note_says_so(kestrow):
    # A first start: the program opens today's note, which is empty.
    app = kestrow.start(notes={}, settings={"captureBarSnippetEnabled": True})
    app.window()
    panel = _open_capture(app)
    _hint(app, panel, "Note is empty")
    app.type_text("+ call bob")
    _hint(app, panel, "Adds a task \u201ccall bob\u201d")
    assert app.find(root=panel, role="label", name="Note is empty") is not None


def test_the_snippet_draws_lone_links_as_cards(kestrow):
    # The web link's host is a loopback address, which no card ever fetches.
    address = "https://127.0.0.1:9/gear/list"
    notes = {"Trip.kestrow": f"# Trip\n+ pack the tent\n[[Packing List]]\n{address}\n"}
    app = kestrow.start(notes=notes, settings={"captureBarSnippetEnabled": True}, wait=False)
    linked = app.note_path("Gear/Packing List.kestrow")
    linked.parent.mkdir()
    linked.write_text("# Packing List\n+ socks\n", encoding="utf-8")
    # Older than Trip, which the window then opens.
    now = time.time()
    os.utime(linked, (now - 600, now - 600))
    app.launch()
    window = app.window()
    wait_until(lambda: "Trip" in window.name, timeout=30, message="Trip open in the window")
    app.click_editor()
    panel = _open_capture(app)

    app.wait_for(root=panel, role="label", name="Trip")
    app.wait_for(root=panel, name="Task: pack the tent")
    # The linked note as its card: the note's name, not its path in the vault.
    card = app.wait_for(root=panel, role="link", name="Note: Packing List")
    app.wait_for(root=card, role="label", name="Packing List")
    assert app.find(root=panel, contains="Gear/") is None
    # The web link as a compact card: its host, not the whole address.
    app.wait_for(root=panel, role="label", name="127.0.0.1")
    assert app.find(root=panel, role="label", name=address) is None
    app.screenshot(name="capture-snippet-cards")

    # Typing keeps the snippet; the capture lands under the card's line.
    app.type_text("+ stove")
    _hint(app, panel, "Adds a task \u201cstove\u201d")
    assert app.find(root=panel, role="link", name="Note: Packing List") is not None
    app.key("Return")
    wait_until(lambda: not _visible_panels(), timeout=10, message="the capture panel hidden")
    app.wait_until(lambda: app.read_note("Trip").rstrip().endswith("+ stove"), timeout=15,
                   message="the capture at the end of Trip")
