"""A timer that a line added or taken away above it moves is a new timer: it starts from the
beginning and runs, whether it is a timer item, an inline timer in a task or one in a table cell,
and whether the line came from the editor or from a task ticked in the pane."""

import re

from kestrow_e2e import wait_until

NOTE = """# Clock
: 3m brew
+ Break {: 4m} now
&&
Step | Time
Boil | {: 2m}
&&
"""

CLOCK = re.compile(r"(\d+):(\d\d)")


def seconds(text: str):
    found = CLOCK.search(text or "")
    return int(found.group(1)) * 60 + int(found.group(2)) if found else None


def readers(app, pane):
    # Found again at each reading: an edit may build a row's view afresh.
    def brew():
        card = app.find(root=pane, name="Timer: 3m brew")
        label = app.find(root=card, role="label") if card is not None else None
        return seconds(label.name if label is not None else "")

    def inline():
        line = app.find(root=pane, role="panel", contains="Task: Break")
        return seconds(line.name) if line is not None else None

    def cell():
        grid = app.find(root=pane, name="Table")
        if grid is None:
            return None
        cells = [seconds(label.name) for label in app.find_all(root=grid, role="label")]
        cells = [value for value in cells if value is not None]
        return cells[0] if cells else None

    app.wait_for(root=pane, name="Timer: 3m brew", timeout=30)
    return {"brew": (brew, 180), "inline": (inline, 240), "cell": (cell, 120)}


def all_counting_down(clocks, below: int = 6):
    def counted():
        return all((value := read()) is not None and value <= full - below
                   for read, full in clocks.values())
    wait_until(counted, timeout=30,
               message=f"every timer counting down ({[read() for read, _ in clocks.values()]})")


def all_started_again(clocks, before: dict):
    # Counting down, a timer only ever shows less: more than just before the move, it started
    # again from its beginning; less again after that, it runs. All are read together, each
    # reading kept.
    seen = {name: [] for name in clocks}

    def restarted_and_running(name: str, full: int) -> bool:
        values = seen[name]
        start = next((index for index, value in enumerate(values)
                      if before[name] < value <= full), None)
        return start is not None and any(value < values[start] for value in values[start:])

    def all_running():
        for name, (read, _) in clocks.items():
            if (value := read()) is not None:
                seen[name].append(value)
        return all(restarted_and_running(name, full) for name, (_, full) in clocks.items())

    wait_until(all_running, timeout=20,
               message=f"every timer starting again and running (before {before})")


def test_a_line_added_above_the_timers_starts_them_again(kestrow):
    app = kestrow.start(notes={"Clock.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    clocks = readers(app, pane)
    all_counting_down(clocks)
    before = {name: read() for name, (read, _) in clocks.items()}
    app.click_editor(end=False)
    app.key("ctrl+Home")
    app.key("Return")
    wait_until(lambda: app.read_note("Clock.kestrow").startswith("\n# Clock"), timeout=10,
               message="the blank line saved above the heading")
    all_started_again(clocks, before)

    # An undo takes the line away again: the timers move back and start once more.
    all_counting_down(clocks)
    before = {name: read() for name, (read, _) in clocks.items()}
    app.key("ctrl+z")
    wait_until(lambda: app.read_note("Clock.kestrow").startswith("# Clock"), timeout=10,
               message="the blank line undone")
    all_started_again(clocks, before)


def test_a_task_ticked_above_the_timers_starts_them_again(kestrow):
    app = kestrow.start(notes={"Clock.kestrow": "# Tick\n+ first task\n" + NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    clocks = readers(app, pane)
    all_counting_down(clocks)
    before = {name: read() for name, (read, _) in clocks.items()}
    task = app.wait_for(root=pane, role="panel", name="Task: first task")
    box = app.box(task)
    app.click_at(box.x + 12, box.y + box.height // 2)
    wait_until(lambda: "- first task" in app.read_note("Clock.kestrow"), timeout=10,
               message="the completing line written under the task")
    all_started_again(clocks, before)
