"""A misspelt word is marked as it is typed, and its spelling menu corrects it. "Learn Spelling"
takes the mark off the word, in the user's dictionary, and "Ignore Spelling" in the vault's
ignored words: either way it stays off in another note. Switching spell checking off in
Settings ▸ Markup takes every mark away, and switching it on brings them back. A marked word is
told both by its red underline and by its spelling menu, which the page asks for only over a
mark. The Menu key and Shift+F10 open that menu for the word at the caret."""

import json
import os
import subprocess
import time

import pyatspi
import pytest

from kestrow_e2e import EDITOR_FIRST_LINE_Y, Box, find_program, wait_until


def page_draws_spelling_marks() -> bool:
    """Whether the editor page the program loads draws marks and asks for the spelling menu."""
    page = find_program().parent.parent / "share" / "kestrow" / "EditorWeb" / "editor.js"
    try:
        return "spellingMenuRequested" in page.read_text(errors="replace")
    except OSError:
        return False


def red_pixels(image) -> int:
    """Pixels of a clear red: the text is drawn in greys and the caret in blue, a spelling mark
    in red."""
    return sum(1 for r, g, b in image.getdata() if r - max(g, b) > 80)


def under_word(editor: Box, left: int, width: int) -> Box:
    """The band just below the first line's text, from `left` (from the editor's left) for
    `width`: where a word's underline is drawn, clear of the letters above it."""
    return Box(editor.x + left, editor.y + EDITOR_FIRST_LINE_Y + 2, width, 12)


def test_a_misspelt_word_is_marked_and_the_menu_fixes_it(kestrow):
    if not page_draws_spelling_marks():
        pytest.skip("the editor page does not draw spelling marks yet")
    # The dictionary is pinned, whatever the machine's languages.
    app = kestrow.start(notes={"Spell.kestrow": ""}, settings={"spellCheckLanguages": "en_US"})
    app.click_editor()
    app.type_text("teh ")
    app.wait_until(lambda: app.read_note("Spell").startswith("teh"), message="the typed word")

    editor = app.box(app.editor())
    line = editor.y + EDITOR_FIRST_LINE_Y
    # Under "teh" alone: the caret stands after the space, outside the band.
    word = under_word(editor, 6, 24)
    app.wait_until(lambda: red_pixels(app.screenshot(box=word, name="word")) > 3,
                   timeout=10, message="the word drawn with a red underline")

    app.click_at(editor.x + 14, line, button=3)
    guess = app.wait_for(role="menu item", name="the", timeout=10)
    app.click_popup_item(guess)
    app.wait_until(lambda: app.read_note("Spell").startswith("the "), timeout=10,
                   message="the corrected word in the file")


def test_the_applications_name_and_a_duration_are_not_marked(kestrow):
    if not page_draws_spelling_marks():
        pytest.skip("the editor page does not draw spelling marks yet")
    app = kestrow.start(notes={"Spell.kestrow": ""}, settings={"spellCheckLanguages": "en_US"})
    app.click_editor()
    # "teh" is marked, which shows the line has been checked; what follows it is not.
    app.type_text("teh Kestrow {: 5m} ")
    app.wait_until(lambda: app.read_note("Spell").startswith("teh Kestrow {: 5m}"),
                   message="the typed line")
    editor = app.box(app.editor())
    app.wait_until(lambda: red_pixels(app.screenshot(box=under_word(editor, 6, 24),
                                                     name="word")) > 3,
                   timeout=10, message="'teh' drawn with a red underline")
    assert red_pixels(app.screenshot(box=under_word(editor, 40, 110), name="rest")) == 0


# Two misspelt words on a note's first line: the first is the one acted on, the second shows
# that the note has been checked.
WORDS = "zorbly qwertzu"
# Where a secondary click lands on each word, from the left of the editor.
FIRST_WORD = 24
SECOND_WORD = 100
# The items only the spelling menu has.
SPELLING_ITEMS = ("Learn Spelling", "Unlearn Spelling", "Ignore Spelling")


def _spelling_item(app):
    return next((item for item in app.find_all(role="menu item") if item.name in SPELLING_ITEMS),
                None)


def _is_marked(app, word) -> bool:
    """Whether a secondary click on the word opens its spelling menu (the page asks for it only
    over a mark), which is closed again."""
    editor = app.box(app.editor())
    app.click_at(editor.x + word, editor.y + EDITOR_FIRST_LINE_Y, button=3)
    try:
        wait_until(lambda: _spelling_item(app) is not None, timeout=3, message="a spelling menu")
    except AssertionError:
        return False
    app.key("Escape")
    app.wait_until(lambda: _spelling_item(app) is None, message="the spelling menu closed")
    return True


def _is_underlined(app, word) -> bool:
    """Whether the word is drawn with a red underline (looked at a little to its right, clear of
    the other word)."""
    band = under_word(app.box(app.editor()), word - 8, 16)
    return red_pixels(app.screenshot(box=band, name="underline")) > 3


def _wait_marked(app, word, marked: bool, what: str):
    app.wait_until(lambda: _is_marked(app, word) == marked and _is_underlined(app, word) == marked,
                   timeout=20, message=f"{what} {'marked' if marked else 'without a mark'}")


def _start_with_two_notes(kestrow):
    """Starts on "Spell" (the newer note) with "Other" next in the switcher; both hold WORDS,
    and both words are marked in Spell."""
    app = kestrow.start(notes={"Spell.kestrow": WORDS + "\n", "Other.kestrow": WORDS + "\n"},
                        settings={"spellCheckLanguages": "en_US"}, wait=False)
    now = time.time()
    for offset, name in enumerate(["Spell", "Other"]):
        os.utime(app.note_path(name), (now - 60 * offset, now - 60 * offset))
    app.launch()
    app.wait_until(lambda: "Spell" in app.window().name, timeout=30, message="Spell open")
    app.wait_for(name="Rendered note", timeout=30)
    _wait_marked(app, FIRST_WORD, True, "the first word")
    _wait_marked(app, SECOND_WORD, True, "the second word")
    return app


def _choose_on_first_word(app, item: str):
    editor = app.box(app.editor())
    app.click_at(editor.x + FIRST_WORD, editor.y + EDITOR_FIRST_LINE_Y, button=3)
    app.click_popup_item(app.wait_for(role="menu item", name=item, timeout=10))


def _open_other_note(app):
    app.key("ctrl+t")
    app.wait_for(name="Notes", timeout=10)
    app.key("Down")
    app.key("Return")
    app.wait_until(lambda: "Other" in app.window().name, timeout=15, message="Other open")
    # The second word's mark shows the marks of this note are drawn.
    _wait_marked(app, SECOND_WORD, True, "the second word in Other")


def _ignored_words(app) -> list:
    path = app.vault / ".kestrow" / "spelling.json"
    return json.loads(path.read_text(encoding="utf-8"))["words"] if path.exists() else []


def _personal_dictionary_text(app) -> str:
    return "".join(path.read_text(errors="replace")
                   for path in (app.config / "enchant").glob("*.dic"))


def test_learn_spelling_takes_the_mark_off_here_and_in_another_note(kestrow):
    if not page_draws_spelling_marks():
        pytest.skip("the editor page does not draw spelling marks yet")
    app = _start_with_two_notes(kestrow)

    _choose_on_first_word(app, "Learn Spelling")
    _wait_marked(app, FIRST_WORD, False, "the learned word")
    assert _is_marked(app, SECOND_WORD), "the other word lost its mark"
    # Learned words go to the user's own dictionary, not to the vault's ignored words.
    app.wait_until(lambda: "zorbly" in _personal_dictionary_text(app).split(),
                   message="the word in the personal dictionary")
    assert "zorbly" not in _ignored_words(app)

    _open_other_note(app)
    assert not _is_marked(app, FIRST_WORD), "the learned word marked in Other"


def test_ignore_spelling_takes_the_mark_off_in_every_note_of_the_vault(kestrow):
    if not page_draws_spelling_marks():
        pytest.skip("the editor page does not draw spelling marks yet")
    app = _start_with_two_notes(kestrow)

    _choose_on_first_word(app, "Ignore Spelling")
    _wait_marked(app, FIRST_WORD, False, "the ignored word")
    assert _is_marked(app, SECOND_WORD), "the other word lost its mark"
    # Ignored words belong to the vault: its spelling list holds the word, the user's
    # dictionary does not.
    app.wait_until(lambda: _ignored_words(app) == ["zorbly"], message="the vault's ignored word")
    assert "zorbly" not in _personal_dictionary_text(app).split()

    _open_other_note(app)
    assert not _is_marked(app, FIRST_WORD), "the ignored word marked in Other"


def _spell_check_switch(app, settings):
    switch = next(node for node in app.find_all(root=settings, name="Spell-check while typing")
                  if node.getRoleName() != "label")
    app.scroll_into_view(settings, switch)
    return switch


def _flip_spell_check(app, on: bool):
    settings = app.open_settings_tab("Markup", "SYNTAX FEATURES")
    switch = _spell_check_switch(app, settings)
    assert switch.getState().contains(pyatspi.STATE_CHECKED) != on
    app.click(switch)
    wait_until(lambda: switch.getState().contains(pyatspi.STATE_CHECKED) == on, timeout=10,
               message=f"the switch {'on' if on else 'off'}")
    app.close_settings(settings)


def test_switching_spell_check_off_takes_every_mark_away_and_on_brings_them_back(kestrow):
    if not page_draws_spelling_marks():
        pytest.skip("the editor page does not draw spelling marks yet")
    app = kestrow.start(notes={"Spell.kestrow": WORDS + "\n"},
                        settings={"spellCheckLanguages": "en_US"})
    app.wait_for(name="Rendered note", timeout=30)
    _wait_marked(app, FIRST_WORD, True, "the first word")
    _wait_marked(app, SECOND_WORD, True, "the second word")

    _flip_spell_check(app, on=False)
    _wait_marked(app, FIRST_WORD, False, "the first word, spell checking off,")
    _wait_marked(app, SECOND_WORD, False, "the second word, spell checking off,")

    _flip_spell_check(app, on=True)
    _wait_marked(app, FIRST_WORD, True, "the first word, spell checking on again,")
    _wait_marked(app, SECOND_WORD, True, "the second word, spell checking on again,")
    app.stop()
    stored = json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]
    assert stored["spellCheckDisabled"]["bool"] is False, stored


def _popover_window(app) -> Box:
    """The open menu's own X window: the program's smallest shown window."""
    windows = []
    for window in subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)],
                                 capture_output=True, text=True).stdout.split():
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        windows.append(Box(int(values["X"]), int(values["Y"]), int(values["WIDTH"]),
                           int(values["HEIGHT"])))
    assert len(windows) >= 2, "no menu window"
    return min(windows, key=lambda window: window.width * window.height)


def test_the_menu_keys_open_the_spelling_menu_at_the_caret(kestrow):
    if not page_draws_spelling_marks():
        pytest.skip("the editor page does not draw spelling marks yet")
    app = kestrow.start(notes={"Spell.kestrow": WORDS + "\n"},
                        settings={"spellCheckLanguages": "en_US"})
    app.wait_for(name="Rendered note", timeout=30)
    _wait_marked(app, SECOND_WORD, True, "the second word")
    editor = app.box(app.editor())

    # On the empty last line no word is marked: as a secondary click there, nothing opens (no
    # menu of the toolkit's either).
    app.click_editor()
    app.key("Menu")
    time.sleep(1.5)
    assert not [item.name for item in app.find_all(role="menu item")
                if item.name in SPELLING_ITEMS + ("Cut", "Undo")]

    # At the end of the second word: its menu, under the word, not at the window's corner;
    # Return takes the first guess.
    app.key("Up", "End")
    app.key("Menu")
    app.wait_for(role="menu item", name="Ignore Spelling", timeout=10)
    menu = _popover_window(app)
    assert menu.x > editor.x + SECOND_WORD - 40 and menu.y > editor.y + EDITOR_FIRST_LINE_Y, menu
    app.key("Return")
    app.wait_until(lambda: "qwertzu" not in app.read_note("Spell"), timeout=10,
                   message="the first guess in place of the word")
    assert app.read_note("Spell").startswith("zorbly ")

    # Shift+F10 on the first word opens its menu too; Escape closes it.
    app.key("Home")
    app.key("shift+F10")
    app.wait_for(role="menu item", name="Ignore Spelling", timeout=10)
    app.key("Escape")
    app.wait_until(lambda: _spelling_item(app) is None, message="the spelling menu closed")
