"""Typing into the note browser's search in a vault of a few hundred notes: the field holds every
key as typed, and the rows that arrive are those of the whole text, never those of a start of it
typed a moment earlier (each start of "zq0123x" matches more notes than the word); typing over
the query replaces its rows with those of the new one."""

import os
import time

from kestrow_e2e import wait_until

COUNT = 300


def _notes() -> dict[str, str]:
    notes = {}
    for index in range(COUNT):
        lines = [f"Note {index:03d}", f"Shopping list for day {index}", "- milk and eggs"]
        if index % 30 == 0:
            lines.append("Trip to Kyoto planned")
        lines.append(f"Marker zq{index:04d}x")
        notes[f"Note {index:03d}.kestrow"] = "\n".join(lines) + "\n"
    return notes


def _text(accessible) -> str:
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def _start(kestrow):
    app = kestrow.start(notes=_notes(), wait=False)
    now = time.time()
    # Note 000 is the newest: the results list in that order.
    for index in range(COUNT):
        stamp = now - 60 * index
        os.utime(app.note_path(f"Note {index:03d}.kestrow"), (stamp, stamp))
    app.launch()
    window = app.window()
    wait_until(lambda: "Note" in window.name, timeout=60, message="a note open in the window")
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=20)
    app.wait_for(root=browser, text=f"{COUNT} notes", timeout=20)
    app.key("ctrl+f")
    field = app.wait_for(root=browser, name="Search", timeout=10)
    import pyatspi
    wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), timeout=10,
               message="the search field has the focus")
    return app, browser, field


def _type_and_wait(app, browser, field, word: str, count_text: str) -> str:
    """Types `word` quickly and returns what the field held once the header showed
    `count_text`."""
    app.type_text(word, delay_ms=15)
    count = app.wait_for(root=browser, text=count_text, timeout=60)
    held = _text(field)
    # Nothing of an earlier start of the word comes after: the header keeps the count.
    time.sleep(1.5)
    assert count_text in _text(count), f"the rows changed to {_text(count)!r}"
    return held


def test_typed_words_list_their_own_rows(kestrow):
    app, browser, field = _start(kestrow)

    held = _type_and_wait(app, browser, field, "zq0123x", f"1 of {COUNT} notes")
    assert held == "zq0123x"
    app.wait_for(root=browser, name="Note 123", timeout=10)
    assert app.find(root=browser, name="Note 000") is None, "a row of a start of the word"

    app.key("ctrl+a")
    held = _type_and_wait(app, browser, field, "kyoto", f"10 of {COUNT} notes")
    assert held == "kyoto"
    for index in (0, 30, 60, 90):
        app.wait_for(root=browser, name=f"Note {index:03d}", timeout=10)
    assert app.find(root=browser, name="Note 123") is None, "the previous query's row stayed"
