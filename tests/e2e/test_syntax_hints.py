"""A find line with the caret on it shows a faint reminder of its replacement and location clauses
after its text, gone once the caret leaves the line; with "Syntax hints" switched off there is
none."""

import pytest


def _ink(app, editor) -> int:
    """The editor's pixels that stand out from its background (its most common colour)."""
    image = app.screenshot(editor, name="hint").convert("L")
    counts = image.histogram()
    background = max(range(256), key=lambda level: counts[level])
    return sum(count for level, count in enumerate(counts) if abs(level - background) > 40)


@pytest.mark.parametrize("enabled", [True, False], ids=["hints on", "hints off"])
def test_a_find_line_shows_its_clauses_while_the_caret_is_on_it(kestrow, enabled):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\nmilk and bread\n"},
                        settings={"syntaxHintsEnabled": enabled})
    editor = app.editor()
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Plan")

    app.click_editor()
    app.type_text(", milk")
    app.wait_until(lambda: app.read_note("Plan").endswith(", milk"), timeout=10,
                   message="the find line in the file")
    on_line = _ink(app, editor)
    app.key("Up")
    off_line = _ink(app, editor)

    # The hint's words are far more ink than the caret, which may blink between the two looks.
    if enabled:
        assert on_line - off_line > 300, (on_line, off_line)
    else:
        assert abs(on_line - off_line) < 150, (on_line, off_line)
