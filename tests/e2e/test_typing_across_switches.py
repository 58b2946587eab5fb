"""Typing fast across Previous Note (Ctrl+[) and the pinned notes' keys: every key lands in the
note that was shown when it was typed, where its caret was, and nothing is lost; a note switched
back to at once gets its caret back where the last keys typed into it left it."""

import json
import os
import subprocess
import time

from kestrow_e2e import start_with_newest, wait_until

NOTES = {
    "Alpha.kestrow": "# Alpha\nalpha body\n",
    "Beta.kestrow": "# Beta\nbeta body\n",
    "Gamma.kestrow": "# Gamma\ngamma body\n",
}
ORDER = ["Alpha", "Beta", "Gamma"]


def _start(kestrow):
    """Alpha open, then Beta and Gamma by age (Previous Note walks them in that order while
    none is saved); the three pinned in that order, so Ctrl+1, 2 and 3 jump to them."""
    app = start_with_newest(kestrow, "Alpha", NOTES, launch=False)
    oldest = time.time() - 7200
    os.utime(app.note_path("Gamma.kestrow"), (oldest, oldest))
    folder = app.vault / ".kestrow"
    folder.mkdir(exist_ok=True)
    entries = {name: {"pinnedAt": "2026-01-01T00:00:00Z", "order": index + 1}
               for index, name in enumerate(ORDER)}
    (folder / "pins.json").write_text(json.dumps(
        {"version": 1, "entries": entries, "tombstones": {}}), encoding="utf-8")
    app.launch()
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=30, message="Alpha open in the window")
    return app, window


def _typed_into(app, name: str) -> tuple[str, str]:
    """What was typed into the note: the text its file holds beyond the original, and where
    (at its "end" or somewhere "inside")."""
    original = NOTES[f"{name}.kestrow"]
    text = app.read_note(name)
    head = 0
    while head < len(original) and head < len(text) and original[head] == text[head]:
        head += 1
    tail = 0
    while (tail < len(original) - head and tail < len(text) - head
           and original[-1 - tail] == text[-1 - tail]):
        tail += 1
    assert original[:head] + original[len(original) - tail:] == original, (name, text)
    assert len(text) - tail >= head, (name, text)
    return text[head:len(text) - tail], "end" if tail == 0 else "inside"


def _burst(*steps: tuple[str, str]):
    """Each step types its text at 15 ms a key, then presses its key, with no pause between."""
    for text, key in steps:
        if text:
            subprocess.run(["xdotool", "type", "--delay", "15", "--", text], check=True)
        if key:
            subprocess.run(["xdotool", "key", key], check=True)


def test_keys_typed_across_quick_note_switches_stay_in_their_notes(kestrow):
    app, window = _start(kestrow)
    # Each note once slowly, its caret put at its end.
    for name in ORDER:
        wait_until(lambda: name in window.name, timeout=15, message=f"{name} open")
        app.click_editor(end=True)
        time.sleep(0.5)
        if name != ORDER[-1]:
            app.key("ctrl+bracketleft")
    app.key("ctrl+1")
    wait_until(lambda: "Alpha" in window.name, timeout=15, message="back on Alpha")
    time.sleep(0.5)

    _burst(("aaa1", "ctrl+bracketleft"), ("bbb2", "ctrl+bracketleft"), ("ccc3", ""))
    wait_until(lambda: "Gamma" in window.name, timeout=15, message="Gamma open after the burst")
    typed = "aaa1bbb2ccc3"
    wait_until(lambda: "".join(_typed_into(app, name)[0] for name in ORDER) == typed,
               timeout=15, message="every key typed saved into one of the notes")
    pieces = {name: _typed_into(app, name) for name in ORDER}
    # A key typed before a switch is in a note shown before it: the pieces split the keys in
    # typing order, cut at or after each switch.
    assert pieces["Alpha"][0].startswith("aaa1"), pieces
    assert (pieces["Alpha"][0] + pieces["Beta"][0]).startswith("aaa1bbb2"), pieces
    for name in ORDER:
        assert pieces[name][1] == "end", (name, app.read_note(name))

    # Straight back to Beta and Alpha by their pins: typing lands after what was typed into
    # each.
    _burst(("", "ctrl+2"), ("x", "ctrl+1"), ("y", ""))
    wait_until(lambda: "Alpha" in window.name, timeout=15, message="Alpha open again")
    wait_until(lambda: "".join(_typed_into(app, name)[0] for name in ORDER).count("x") == 1
               and "".join(_typed_into(app, name)[0] for name in ORDER).count("y") == 1,
               timeout=15, message="the second burst saved")
    for name in ORDER:
        piece, where = _typed_into(app, name)
        assert where == "end", (name, app.read_note(name))
        assert piece.startswith(pieces[name][0]), (name, piece, pieces)
