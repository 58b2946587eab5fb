"""Notes saved while the note browser is open, in a vault of a few hundred notes: each saved note
moves to the top of the list, the other rows keep their order, the highlighted row stays on its
note (and, scrolled into the list, where it was on screen), and a search's rows show the saved
note's new text as its snippet."""

import os
import time

import pyatspi

from kestrow_e2e import wait_until

NOTE_COUNT = 300
OPEN = "Daily"


def _title(i: int) -> str:
    return f"Note {i:03d}"


def _start(kestrow):
    """Daily is the newest note (the window opens it), then Note 000, Note 001, ... each ten
    seconds older than the one before."""
    notes = {f"{_title(i)}.kestrow": f"# {_title(i)}\n+ Follow up item {i}\nMarker zq{i:04d}x\n"
             for i in range(NOTE_COUNT)}
    notes[f"{OPEN}.kestrow"] = f"# {OPEN}\nToday's page\n"
    app = kestrow.start(notes=notes, wait=False)
    now = time.time()
    for i in range(NOTE_COUNT):
        stamp = now - 60 - 10 * i
        os.utime(app.note_path(f"{_title(i)}.kestrow"), (stamp, stamp))
    app.launch()
    window = app.window()
    wait_until(lambda: OPEN in window.name, timeout=60, message=f"{OPEN} open in the window")
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=15)
    app.wait_for(root=browser, text=f"{NOTE_COUNT + 1} notes", timeout=30)
    return app, browser


def _save(app, i: int, text: str):
    """Another program saves the note: its file gets new text and the newest date."""
    path = app.note_path(f"{_title(i)}.kestrow")
    path.write_text(text, encoding="utf-8")
    stamp = time.time()
    os.utime(path, (stamp, stamp))


def _rows(app, browser) -> list:
    """The rows the list holds now, top down: (title, row panel) of each note's row."""
    rows = []
    for item in app.find_all(root=browser, role="list item"):
        named = [panel for panel in app.find_all(root=item, role="panel") if panel.name]
        if named:
            rows.append((named[0].name, named[0]))
    return rows


def _titles(app, browser) -> list[str]:
    return [title for title, _ in _rows(app, browser)]


def _highlighted(app, browser) -> list[str]:
    return [title for title, panel in _rows(app, browser)
            if panel.getState().contains(pyatspi.STATE_SELECTED)]


def _is_run_of(titles: list[str], order: list[str]) -> bool:
    """Whether `titles` are consecutive notes of `order`."""
    if not titles or titles[0] not in order:
        return False
    start = order.index(titles[0])
    return order[start:start + len(titles)] == titles


def _rendered_title(app, title):
    rendered = app.wait_for(name="Rendered note")
    return app.wait_for(root=rendered, role="heading", name=title, timeout=15)


def test_saved_notes_move_up_and_the_rows_on_screen_stay(kestrow):
    app, browser = _start(kestrow)
    order = [OPEN] + [_title(i) for i in range(NOTE_COUNT)]
    # The highlight walks down from the open note, the list scrolling after it.
    steps = 30
    for _ in range(steps):
        app.key("Down")
    target_title = _title(steps - 1)
    _rendered_title(app, target_title)
    wait_until(lambda: _highlighted(app, browser) == [target_title], timeout=10,
               message=f"{target_title} highlighted")
    time.sleep(1)
    listing = app.box(app.wait_for(root=browser, role="list"))
    target_y = app.box(app.find(root=browser, role="panel", name=target_title)).y
    assert listing.y < target_y < listing.y + listing.height, (listing, target_y)

    # Notes far below the rows on screen are saved one after the other.
    saved = [NOTE_COUNT - 1, NOTE_COUNT - 20, NOTE_COUNT - 40]
    for i in saved:
        _save(app, i, f"# {_title(i)}\n+ Follow up item {i}, saved again\n")
        order.remove(_title(i))
        order.insert(0, _title(i))
        time.sleep(1.5)
    # The watcher reports within a second.
    time.sleep(2)
    assert _is_run_of(_titles(app, browser), order), _titles(app, browser)
    assert _highlighted(app, browser) == [target_title]
    _rendered_title(app, target_title)
    # The highlighted row stays where it was on screen: the saved notes went in above the
    # rows shown.
    assert app.box(app.find(root=browser, role="panel", name=target_title)).y == target_y

    # Back at the top, the saved notes lead the list, newest first.
    app.key("Home")
    wait_until(lambda: _titles(app, browser)[:4] ==
               [_title(saved[2]), _title(saved[1]), _title(saved[0]), OPEN],
               timeout=15, message="the saved notes at the top")


def test_a_searchs_rows_show_the_saved_text(kestrow):
    app, browser = _start(kestrow)
    app.key("ctrl+f")
    app.wait_for(root=browser, name="Search", timeout=10)
    app.type_text("Follow up")
    app.wait_for(root=browser, text=f"{NOTE_COUNT} of {NOTE_COUNT + 1} notes", timeout=60)
    app.key("Down")
    app.key("Down")
    highlighted = _title(2)
    _rendered_title(app, highlighted)
    wait_until(lambda: _highlighted(app, browser) == [highlighted], timeout=10,
               message=f"{highlighted} highlighted")

    # A note far down the matches is saved with a new matching line, then one on screen.
    for i in (250, 4):
        _save(app, i, f"# {_title(i)}\nMarker zq{i:04d}x\n+ Follow up changed {i}\n")
        wait_until(lambda: _titles(app, browser)[:1] == [_title(i)], timeout=20,
                   message=f"{_title(i)} at the top of the matches")
        row = app.find(root=browser, role="panel", name=_title(i))
        app.wait_for(root=row, text=f"Follow up changed {i}", timeout=10)
    expected = [_title(4), _title(250)] + [_title(i) for i in range(NOTE_COUNT)
                                            if i not in (4, 250)]
    wait_until(lambda: _is_run_of(_titles(app, browser), expected), timeout=15,
               message="the matches in the order of the saves")
    assert _highlighted(app, browser) == [highlighted]
    _rendered_title(app, highlighted)
    app.wait_for(root=browser, text=f"{NOTE_COUNT} of {NOTE_COUNT + 1} notes", timeout=5)
    # The other rows keep their own snippets.
    row = app.find(root=browser, role="panel", name=_title(0))
    app.wait_for(root=row, text="Follow up item 0", timeout=10)
