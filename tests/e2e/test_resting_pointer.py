"""The editor with the pointer resting over it while the user types."""

import time

from kestrow_e2e import Box

# Wide enough for the page's overlay scroll bar at the editor's right edge.
SCROLL_BAR_STRIP = 16
# Below the note's title field, where the page's scrolled text begins.
TITLE_HEIGHT = 44


def test_typing_under_a_resting_pointer_leaves_the_scroll_bar_hidden(kestrow):
    # Enough tasks that the editor scrolls, so that it has a scroll bar to show.
    tasks = "".join(f"+ errand {number}\n" for number in range(1, 121))
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n" + tasks + "+ last"})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="panel", name="Task: errand 1", timeout=10)

    # The click leaves the pointer at rest over the editor, and shows the scroll bar for a
    # moment; the caret goes to the end of the first task, whose row the pane shows, so that
    # each key lays the pane's row out again.
    app.click_editor(end=False)
    app.key("Down", "End")
    editor = app.box(app.editor())
    strip = Box(editor.x + editor.width - SCROLL_BAR_STRIP, editor.y + TITLE_HEIGHT,
                SCROLL_BAR_STRIP, editor.height - TITLE_HEIGHT - 4)

    def scroll_bar_hidden(name):
        # The lines are short: with no scroll bar drawn, the strip is the page's background.
        return len(app.screenshot(box=strip, name=name).getcolors(4) or [None] * 5) == 1

    app.wait_until(lambda: scroll_bar_hidden("rested"), timeout=15,
                   message="the scroll bar faded after the click")

    shown = []
    for index, letter in enumerate("abcdefgh"):
        app.key(letter)
        time.sleep(0.05)
        if not scroll_bar_hidden(f"typing-{index}"):
            shown.append(letter)
    app.wait_for(root=pane, role="panel", name="Task: errand 1abcdefgh", timeout=5)
    assert not shown, f"the editor's scroll bar showed after the keys {shown}"
