"""The program's shortcuts for editor commands do the program's command while the caret is in
the editor, where the editor's own keymap binds the same keys to something else: Ctrl+Alt+Down
and Ctrl+Alt+Up, "Scroll Rendered Down/Up", scroll the rendered pane by a keyboard step and
leave the caret alone (typing after them edits one line only)."""

import time

from kestrow_e2e import start_with_newest

NOTE = "# Scroll\n" + "".join(f"* line {n:02d}\n" for n in range(1, 80))


def _row_y(app, text: str) -> int:
    row = app.wait_for(contains=text, showing=False, timeout=20)
    return app.box(row).y


def _settled_y(app, text: str) -> int:
    """The row's y once two readings half a second apart agree (a glide has ended)."""
    last = _row_y(app, text)
    while True:
        time.sleep(0.5)
        now = _row_y(app, text)
        if now == last:
            return now
        last = now


def test_ctrl_alt_down_scrolls_the_pane_and_adds_no_cursor(kestrow):
    app = start_with_newest(kestrow, "Scroll", {"Scroll.kestrow": NOTE})
    app.wait_for(role="frame", name="Scroll", timeout=20)
    app.wait_for(contains="line 08", showing=False, timeout=20)
    app.click_editor(end=False)
    # The caret at the end of "* line 10".
    app.key("ctrl+Home")
    for _ in range(10):
        app.key("Down")
    app.key("End")
    before = _settled_y(app, "line 08")

    app.key("ctrl+alt+Down", "ctrl+alt+Down")
    app.wait_until(lambda: _row_y(app, "line 08") < before - 40, timeout=10,
                   message="the rendered pane scrolled down")
    down = _settled_y(app, "line 08")

    app.type_text("Q")
    app.wait_until(lambda: "Q" in app.read_note("Scroll"), timeout=15, message="Q saved")
    text = app.read_note("Scroll")
    assert text.count("Q") == 1, text
    assert "* line 10Q\n" in text, text

    app.key("ctrl+alt+Up")
    app.wait_until(lambda: _row_y(app, "line 08") > down + 20, timeout=10,
                   message="the rendered pane scrolled up")
    app.type_text("W")
    app.wait_until(lambda: "W" in app.read_note("Scroll"), timeout=15, message="W saved")
    text = app.read_note("Scroll")
    assert text.count("W") == 1 and "* line 10QW\n" in text, text


def test_the_palettes_scroll_rendered_down_scrolls_a_keyboard_step(kestrow):
    """After the palette closes the window lays out again: the pane moves by the palette's
    command and by the shortcut after it."""
    app = start_with_newest(kestrow, "Scroll", {"Scroll.kestrow": NOTE})
    app.wait_for(role="frame", name="Scroll", timeout=20)
    app.click_editor(end=False)
    before = _settled_y(app, "line 08")
    app.key("ctrl+p")
    app.wait_for(name="Search commands", timeout=10)
    time.sleep(0.3)
    app.type_text("scroll rendered down")
    app.wait_for(name="Scroll Rendered Down", role="list item", timeout=10)
    app.key("Return")
    app.wait_until(lambda: app.find(name="Search commands") is None, message="the palette closed")
    app.wait_until(lambda: _row_y(app, "line 08") < before - 40, timeout=10,
                   message="the rendered pane scrolled a step")
    down = _settled_y(app, "line 08")
    app.key("ctrl+alt+Down")
    app.wait_until(lambda: _row_y(app, "line 08") < down - 40, timeout=10,
                   message="the rendered pane scrolled another step")
