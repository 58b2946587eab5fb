"""Ticking a task in the rendered pane and unticking it again keeps the reader's place: the task
stays where it was on screen both ways, well down a long note with tables above it, a find
directive renaming it and the editor's caret at the note's end."""

from kestrow_e2e import move_pointer, wait_until

TABLE = "&& totals\nQty | Price | Total\n7 | 5 | {=Qty * Price}\n|  | {=sum(Total)}\n&&\n"
FILLER = "".join(f"* filler line {index}\n" for index in range(12))
NOTE = ("# Long\n" + (TABLE + FILLER) * 3 + "# Finds\n+ Buy groceries\n+ Call dentist\n"
        ", groceries | vegetables\n+ Call plumber\n" + FILLER * 3)


def test_unticking_a_task_keeps_the_pane_where_it_was(kestrow):
    app = kestrow.start(notes={"Long.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Long", timeout=30)
    app.click_editor()
    box = app.box(pane)

    def task():
        return app.find(root=pane, role="panel", contains="Task: Buy vegetables")

    def shown_at():
        row = task()
        return app.box(row).y if row is not None else None

    def on_screen():
        y = shown_at()
        return y is not None and box.y + 100 < y < box.y + box.height - 100

    for _ in range(60):
        if on_screen():
            break
        # The caret at the note's end brought the pane there: the task lies above.
        y = shown_at()
        wheel = 5 if y is not None and y >= box.y + box.height - 100 else 4
        app.click_at(box.x + box.width // 2, box.y + box.height // 2, button=wheel, repeat=2)
    wait_until(on_screen, timeout=10, message="the task scrolled into the middle of the pane")
    before = app.settled_box(task()).y

    def tick():
        move_pointer(1, 1)
        row = app.box(task())
        app.click_at(row.x + 12, row.y + row.height // 2)

    tick()
    wait_until(lambda: "+ Buy groceries\n- Buy groceries\n" in app.read_note("Long"),
               timeout=10, message="the completing line written under the task")
    wait_until(lambda: task() is not None and task().description == "Completed", timeout=10,
               message="the task shown completed")
    assert abs(app.settled_box(task()).y - before) <= 2, (before, app.box(task()).y)

    tick()
    wait_until(lambda: "- Buy groceries" not in app.read_note("Long"), timeout=10,
               message="the completing line taken away")
    wait_until(lambda: task() is not None and task().description != "Completed", timeout=10,
               message="the task shown open again")
    assert abs(app.settled_box(task()).y - before) <= 2, (before, app.box(task()).y)
    assert app.read_note("Long") == NOTE
