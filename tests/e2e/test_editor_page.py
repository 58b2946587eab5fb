"""The editor page as a user drives it: the rendered pane's edits, find (its bar's field and
buttons named for screen readers), formatting keys (Bold over a whole task line emphasises its text
and keeps the task), the window's accelerators while the editor has the focus, and closing right
after typing."""

import time

from kestrow_e2e import move_pointer


def opened(app, heading):
    """Waits until the note is shown (its section in the rendered pane), then focuses its text."""
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name=f"Section: {heading}")
    app.click_editor()
    return pane


def test_ticking_a_task_in_the_pane_completes_it_and_undo_takes_it_back(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n"})
    pane = opened(app, "Errands")
    task = app.wait_for(root=pane, role="panel", name="Task: buy stamps")
    # On its words: the task is its checkbox and words, not the blank rest of its row.
    words = app.box(app.wait_for(root=task, name="buy stamps"))
    app.click_at(words.x + 8, words.centre[1])
    app.wait_until(lambda: "+ buy stamps\n- buy stamps" in app.read_note("Errands"), timeout=2,
                   message="the completion line in the file")

    app.click_editor()
    app.key("ctrl+z")
    app.wait_until(lambda: "- buy stamps" not in app.read_note("Errands"), timeout=5,
                   message="undo in the editor takes the completion back")


def test_find_counts_the_matches_and_steps_through_them(kestrow):
    app = kestrow.start(notes={"Words.kestrow": "# Words\nalpha beta\ngamma beta\n"})
    opened(app, "Words")
    app.key("ctrl+Home")
    app.key("ctrl+f")
    app.type_text("beta")
    app.wait_for(contains="1 of 2", timeout=5)
    app.key("Return")
    app.wait_for(contains="2 of 2", timeout=5)
    # The bar's field and buttons are named for assistive technologies, the buttons by what
    # they do.
    window = app.window()
    field = app.wait_for(root=window, name="Find in Note", timeout=5)
    named = app.wait_for_each(["Previous Match", "Next Match", "Close"], root=window,
                              role="push button", timeout=5)
    assert not app.find_all(root=window, name="GtkImage")
    assert not app.find_all(root=window, name="GtkSearchEntry")
    app.click(named["Previous Match"])
    app.wait_for(contains="1 of 2", timeout=5)
    app.click(named["Next Match"])
    app.wait_for(contains="2 of 2", timeout=5)
    app.click(field)
    app.key("Escape")
    app.wait_until(lambda: not app.find_all(contains="2 of 2"), timeout=5,
                   message="Escape closes the find bar")


def test_the_bold_shortcut_emphasises_the_selected_word(kestrow):
    app = kestrow.start(notes={"Style.kestrow": "# Style\nplain word"})
    opened(app, "Style")
    app.key("ctrl+End")
    app.key("ctrl+shift+Left")
    app.key("ctrl+b")
    app.wait_until(lambda: "plain **word**" in app.read_note("Style"), timeout=10,
                   message="the emphasised word in the file")


def test_bold_over_a_whole_task_line_keeps_the_task(kestrow):
    app = kestrow.start(notes={"Style.kestrow": "# Style\n+ task C"})
    pane = opened(app, "Style")
    app.wait_for(root=pane, role="panel", name="Task: task C", timeout=10)
    app.key("ctrl+End")
    app.key("shift+Home")
    app.key("ctrl+b")
    app.wait_until(lambda: app.read_note("Style").endswith("+ **task C**"), timeout=10,
                   message="the task's text emphasised after its prefix")
    app.wait_for(root=pane, role="panel", name="Task: task C", timeout=10)


def test_a_line_typed_just_before_quitting_is_saved(kestrow):
    app = kestrow.start(notes={"Quick.kestrow": "# Quick\n"})
    opened(app, "Quick")
    app.key("ctrl+End")
    app.type_text("\nwritten at the last moment", delay_ms=5)
    app.key("ctrl+q")
    app.wait_exit(timeout=20)
    assert "written at the last moment" in app.read_note("Quick")


def test_a_line_typed_just_before_closing_the_window_is_saved(kestrow):
    app = kestrow.start(notes={"Quick.kestrow": "# Quick\n"})
    opened(app, "Quick")
    app.key("ctrl+End")
    # The window's Close button shows once the pointer rests in the window's top-left corner.
    origin = app.box(app.window())
    move_pointer(origin.x + 20, origin.y + 18)
    time.sleep(0.6)
    close = app.wait_for(role="push button", name="Close")
    app.type_text("\nwritten before the window closed", delay_ms=5)
    app.click(close)
    app.wait_exit(timeout=20)
    assert "written before the window closed" in app.read_note("Quick")


def test_the_window_shortcuts_act_while_the_editor_has_the_focus(kestrow):
    app = kestrow.start(notes={"Only.kestrow": "# Only\nsome text\n"})
    opened(app, "Only")
    before = set(app.note_names())
    app.key("ctrl+n")
    app.wait_until(lambda: len(set(app.note_names()) - before) == 1, timeout=10,
                   message="Ctrl+N made a new note")
    assert app.read_note("Only") == "# Only\nsome text\n", "the key went to the window, not the note"
    app.click_editor()
    app.key("ctrl+f")
    # The focus is in the find field: what is typed next is searched for.
    app.type_text("zzz")
    app.wait_for(contains="No matches", timeout=5)
