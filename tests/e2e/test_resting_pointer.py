"""The editor with the pointer resting over it while the user types."""

import subprocess
import time

from kestrow_e2e import Box, copy_text

# Wide enough for the page's overlay scroll bar at the editor's right edge.
SCROLL_BAR_STRIP = 16
# Below the note's title field, where the page's scrolled text begins.
TITLE_HEIGHT = 44


def rest_over_the_editor(kestrow):
    """The program on a note long enough that the editor scrolls (so that it has a scroll bar to
    show), the pointer resting over the editor once the scroll bar has faded, and the caret at
    the end of the first task, whose row the pane shows, so that each key lays the pane's row
    out again. Returns the app, the rendered pane and a check that the scroll bar is hidden."""
    tasks = "".join(f"+ errand {number}\n" for number in range(1, 121))
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n" + tasks + "+ last"})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="panel", name="Task: errand 1", timeout=10)

    # The click leaves the pointer at rest over the editor, and shows the scroll bar for a
    # moment.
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
    return app, pane, scroll_bar_hidden


def test_typing_under_a_resting_pointer_leaves_the_scroll_bar_hidden(kestrow):
    app, pane, scroll_bar_hidden = rest_over_the_editor(kestrow)
    shown = []
    for index, letter in enumerate("abcdefgh"):
        app.key(letter)
        time.sleep(0.05)
        if not scroll_bar_hidden(f"typing-{index}"):
            shown.append(letter)
    app.wait_for(root=pane, role="panel", name="Task: errand 1abcdefgh", timeout=5)
    assert not shown, f"the editor's scroll bar showed after the keys {shown}"


def test_keys_with_a_modifier_held_under_a_resting_pointer_leave_the_scroll_bar_hidden(kestrow):
    # The pane lays its row out while the modifier is still held, and again for the letter
    # typed after its release: the moves GTK makes up then differ from the last one only in the
    # modifiers.
    app, pane, scroll_bar_hidden = rest_over_the_editor(kestrow)
    copy_text("pasted")
    held = [
        {"modifier": "shift", "keys": ["a", "b"], "then": "c", "typed": "ABc"},
        {"modifier": "ctrl", "keys": ["v"], "then": "d", "typed": "pasted" + "d"},
    ]
    shown = []
    line = "Task: errand 1"
    for case in held:
        subprocess.run(["xdotool", "keydown", case["modifier"]], check=True)
        try:
            for key in case["keys"]:
                app.key(key)
            line += case["typed"][:-1]
            app.wait_for(root=pane, role="panel", name=line, timeout=5)
            time.sleep(0.3)
            if not scroll_bar_hidden(f"{case['modifier']}-held"):
                shown.append(f"{case['modifier']} held")
        finally:
            subprocess.run(["xdotool", "keyup", case["modifier"]], check=True)
        app.key(case["then"])
        line += case["then"]
        app.wait_for(root=pane, role="panel", name=line, timeout=5)
        time.sleep(0.3)
        if not scroll_bar_hidden(f"{case['modifier']}-released"):
            shown.append(f"{case['modifier']} released")
    assert not shown, f"the editor's scroll bar showed with {shown}"
