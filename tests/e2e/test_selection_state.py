"""What a screen reader hears as the keys move through the browsers: the note browser's
highlighted row reads as selected, and only it, as Down moves the highlight; the media browser's
selected tile reads its file name and as selected, and only it, as Right moves the selection."""

import pyatspi

from kestrow_e2e import wait_until
from test_media_browser import _start as start_media_browser_note

NOTES = {"Plan.kestrow": "# Plan\n+ first step\n", "Shop.kestrow": "# Shop\n- milk\n",
         "Trip.kestrow": "# Trip\n@ a.png\n"}


def _selected(app, root, names):
    """The names among `names` of the objects under `root` that are in the selected state."""
    found = []
    for name in names:
        for node in app.find_all(root=root, name=name, showing=False):
            try:
                if node.getState().contains(pyatspi.STATE_SELECTED):
                    found.append(name)
            except Exception:
                pass
    return found


def test_the_note_browsers_highlight_reads_as_the_selected_row(kestrow):
    app = kestrow.start(notes=NOTES)
    window = app.window()
    wait_until(lambda: window.name in ("Plan", "Shop", "Trip"), timeout=30, message="a note open")
    app.key("ctrl+t")
    notes = app.wait_for(root=window, role="list", name="Note list", timeout=10)
    titles = ["Plan", "Shop", "Trip"]
    for title in titles:
        app.wait_for(root=notes, role="panel", name=title, timeout=10)
    wait_until(lambda: len(_selected(app, notes, titles)) == 1, timeout=10,
               message="one row selected")
    first = _selected(app, notes, titles)
    app.key("Down")
    wait_until(lambda: len(_selected(app, notes, titles)) == 1
               and _selected(app, notes, titles) != first, timeout=10,
               message="the selection moved with the highlight")
    app.key("Up")
    wait_until(lambda: _selected(app, notes, titles) == first, timeout=10,
               message="the selection back on the first row")


def test_the_media_browsers_selected_tile_reads_its_name_as_selected(kestrow):
    app = start_media_browser_note(kestrow)
    app.key("ctrl+shift+m")
    browser = app.wait_for(name="Media Browser", role="panel", timeout=10)
    names = ["a.png", "b.png"]
    for name in names:
        app.wait_for(root=browser, role="panel", name=name, timeout=15)
    app.key("Right")
    wait_until(lambda: len(_selected(app, browser, names)) == 1, timeout=10,
               message="one tile selected")
    first = _selected(app, browser, names)
    app.key("Right")
    wait_until(lambda: len(_selected(app, browser, names)) == 1
               and _selected(app, browser, names) != first, timeout=10,
               message="the selection moved to the other tile")
