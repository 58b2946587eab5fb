"""A vault of a few hundred notes, with other programs touching it. The open note's typing reaches
its file soon after the last key, also after a search in the note browser (whose list of every
note is rebuilt as the note's date moves). Notes touched by a backup tool keep their places in
the browser's list, dated as before."""

import os
import time

from kestrow_e2e import CORPUS, start_with_newest, wait_until

NOTE_COUNT = 400
OPEN = "Daily"


def _vault_notes(count: int = NOTE_COUNT) -> dict[str, str]:
    """`count` realistic notes made from the corpus, each with a title and a marker of its own,
    and the note the window opens."""
    sources = sorted(CORPUS.glob("*.kestrow"))
    notes = {}
    for i in range(count):
        source = sources[i % len(sources)]
        lines = source.read_text(encoding="utf-8").split("\n")
        title = f"{source.stem} {i:04d}"
        if lines and lines[0].startswith("# "):
            lines[0] = f"# {title}"
        marker = f"\n+ Follow up item {i}\nMarker zq{i:04d}x\n"
        notes[f"{title}.kestrow"] = "\n".join(lines) + marker
    notes[f"{OPEN}.kestrow"] = (CORPUS / "Daily Log 2026-05-14.kestrow").read_text(encoding="utf-8")
    return notes


def _start(kestrow):
    app = start_with_newest(kestrow, OPEN, _vault_notes())
    window = app.window()
    wait_until(lambda: OPEN in window.name, timeout=60, message=f"{OPEN} open in the window")
    return app, window


def test_typing_reaches_the_file_soon_after_a_search_in_the_browser(kestrow):
    app, window = _start(kestrow)
    # A search left behind in the browser: each change of the list filters every note again.
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=15)
    app.key("ctrl+f")
    app.wait_for(root=browser, name="Search", timeout=10)
    app.type_text("Follow up")
    app.wait_for(root=browser, name=f"Follow up item {NOTE_COUNT - 1}", timeout=60)
    app.key("Escape")
    app.key("Escape")
    wait_until(lambda: not app.find_all(name="Notes") and OPEN in window.name,
               timeout=15, message="the browser closed over the open note")

    for line in ("typed after the search, at a steady pace of thirty keys a second",
                 "and a second line typed once the first was saved"):
        app.click_editor()
        app.type_text("\n" + line)
        # About 1.5 s after the last key; a stall behind every keystroke took several times
        # that, and a rewrite by another program meanwhile lost the typing.
        app.wait_until(lambda: line in app.read_note(OPEN), timeout=6,
                       message="the typed line in the note's file")
    text = app.read_note(OPEN)
    assert text.startswith("# Thursday 14 May\n") and "Mood: 7/10" in text, text


def _listed_titles(app, browser, count):
    """The titles of the first `count` notes of the browser's list, top down (the rows' panels
    are named by their notes' titles; section headers have none)."""
    titles = []
    for row in app.find_all(root=browser, role="list item"):
        named = [panel.name for panel in app.find_all(root=row, role="panel") if panel.name]
        titles += named[:1]
    return titles[:count]


def test_notes_touched_by_another_program_keep_their_places_in_the_browser(kestrow):
    app, _ = _start(kestrow)
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=15)
    app.wait_for(root=browser, name=OPEN, timeout=15)
    before = _listed_titles(app, browser, 5)
    assert len(before) == 5, before

    # A backup tool sets the date of half the notes to now, their content as it was.
    now = time.time()
    touched = sorted(app.vault.glob("*.kestrow"))[: NOTE_COUNT // 2]
    for path in touched:
        os.utime(path, (now, now))
    # The watcher reports within a second; the list is read well after.
    time.sleep(3)
    assert _listed_titles(app, browser, 5) == before
    # What the files hold is theirs: nothing was written back.
    assert all(path.stat().st_mtime == now for path in touched)
