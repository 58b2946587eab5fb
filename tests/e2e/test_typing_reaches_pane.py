"""What the user types in the editor reaches the rendered pane and the note's file."""


def test_a_typed_task_becomes_a_task_row_and_is_saved(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n"})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Errands")

    app.click_editor()
    app.type_text("\n+ buy stamps")

    app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=5)
    app.wait_until(lambda: "+ buy stamps" in app.read_note("Errands"), timeout=10,
                   message="the typed task in the file")



def test_words_typed_beside_a_note_link_reach_its_row(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ ask about [[Errands]]"})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="panel", contains="Task: ask about")

    app.click_editor()
    app.type_text(" today")

    app.wait_for(root=pane, role="panel", contains="today", timeout=5)
    app.wait_until(lambda: "+ ask about [[Errands]] today" in app.read_note("Errands"),
                   timeout=10, message="the typed words in the file")


def test_rows_typed_at_the_tutorials_end_are_brought_into_the_pane(kestrow):
    app = kestrow.start(vault=None)
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", contains="Section: Welcome to Kestrow")

    app.click_editor()
    app.type_text("\n+ Buy milk\n# Groceries\n* apples")

    row = app.wait_for(root=pane, name="apples", timeout=5)

    def in_view():
        shown, held = app.box(row), app.box(pane)
        return held.y <= shown.y and shown.y + shown.height <= held.y + held.height

    # The pane follows the caret to the rows as they are typed, the last of them included.
    app.wait_until(in_view, timeout=5, message="the last typed row inside the pane")
