"""A misspelt word is marked as it is typed, and its spelling menu corrects it."""

import pytest

from kestrow_e2e import EDITOR_FIRST_LINE_Y, Box, find_program


def page_draws_spelling_marks() -> bool:
    """Whether the editor page the program loads draws marks and asks for the spelling menu."""
    page = find_program().parent.parent / "share" / "kestrow" / "EditorWeb" / "editor.js"
    try:
        return "spellingMenuRequested" in page.read_text(errors="replace")
    except OSError:
        return False


def saturated_pixels(image) -> int:
    """Pixels of a clear colour: the text is drawn in greys, a spelling mark in a colour."""
    return sum(1 for r, g, b in image.getdata() if max(r, g, b) - min(r, g, b) > 80)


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
    word = Box(editor.x, line - 12, 60, 24)
    app.wait_until(lambda: saturated_pixels(app.screenshot(box=word, name="word")) > 3,
                   timeout=10, message="the word drawn with a spelling mark")

    app.click_at(editor.x + 14, line, button=3)
    guess = app.wait_for(role="menu item", name="the", timeout=10)
    app.click_popup_item(guess)
    app.wait_until(lambda: app.read_note("Spell").startswith("the "), timeout=10,
                   message="the corrected word in the file")
