"""Math lines show their results, a math block its total under a rule, and a timer item counts
down on its card; a click on the card, or Restart timer in its menu, starts the timer again from
its full duration. In the rendered column beside the text a long phase name is shortened, never
the clock before it. A completion that names a math embed's result reaches its task. A timer
written into a section by a write-to line counts down as the typed one does, and find lines
replace in math and timer items as in the tasks beside them."""

from kestrow_e2e import wait_until

NOTE = """# Plan
= 2 * 21
==sum
1
2
3
==
: 10s
"""


def clock_of(app, card) -> str:
    label = app.find(root=card, role="label")
    return label.name if label is not None else ""


def test_math_results_a_block_total_and_a_restarted_timer(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, name="Math: 2 * 21 = 42")
    app.wait_for(root=pane, role="label", text="42")
    app.wait_for(root=pane, name="sum = 6 (3 values)")

    card = app.wait_for(root=pane, name="Timer: 10s")
    shown = set()

    def counting():
        shown.add(clock_of(app, card))
        return len(shown) >= 2 and clock_of(app, card) < "0:09"

    wait_until(counting, timeout=20, message="the timer counting down below 0:09")
    # On its clock, at the card's left end: the pane's toolbar, brought up by the pointer near
    # the pane's bottom, floats over the card's middle in a short window, and the card's own
    # controls come in over its right end under the pointer.
    clock = app.find(root=card, role="label")
    app.click(clock)
    wait_until(lambda: clock_of(app, card) in ("0:10", "0:09"), timeout=5,
               message="the timer back at 0:10 after a click on its card")

    # Its context menu restarts it too.
    wait_until(lambda: clock_of(app, card) < "0:09", timeout=10,
               message="the timer counting down again")
    app.click(clock, button=3)
    app.activate(app.wait_for(role="push button", name="Restart timer"))
    wait_until(lambda: clock_of(app, card) in ("0:10", "0:09"), timeout=5,
               message="the timer back at 0:10 after Restart timer")


def test_a_completion_matches_the_result_a_math_embed_shows(kestrow):
    # The find line turns "dollars" into "euros": the task reads "pay 42 euros", and the
    # completion written as it reads completes it.
    app = kestrow.start(notes={"Bills.kestrow": "# Bills\n+ pay {= 6*7} dollars\n"
                               ", dollars | euros\n- pay 42 euros\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    # The row is named by the words it shows.
    task = app.wait_for(root=pane, role="panel", name="Task: pay 42 euros", timeout=30)
    wait_until(lambda: task.description == "Completed", timeout=10,
               message="the task completed by the line that names its result")


def test_a_long_phase_name_in_the_narrow_column_leaves_the_clock_whole(kestrow):
    # Both clocks read 24:5x in digits of one width: drawn whole, they are equally wide.
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n: 25m a\n"
                               ": 25m deep work on the long afternoon draft, 5m rest\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    short = app.wait_for(root=pane, name="Timer: 25m a")
    long = app.wait_for(root=pane, name="Timer: 25m deep work on the long afternoon draft, 5m rest")
    assert app.box(long).width < 400, f"the rendered column is narrow ({app.box(long)})"
    wait_until(lambda: clock_of(app, short).startswith("24:") and
               clock_of(app, long).startswith("24:"), timeout=10, message="both clocks running")
    widths = [app.box(app.find(root=card, role="label")).width for card in (short, long)]
    assert abs(widths[0] - widths[1]) <= 1, widths
    name = app.find(root=long, role="label", name="deep work on the long afternoon draft")
    assert name is not None
    assert app.box(name).x + app.box(name).width <= app.box(long).x + app.box(long).width


def test_a_timer_written_into_a_section_counts_down_like_a_typed_one(kestrow):
    app = kestrow.start(notes={"Log.kestrow": "# Today\n: 2m brew\n# Log\n"
                               ". : 5m steep @ Today\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    headings = app.wait_for_each(["Section: Today", "Section: Log"], root=pane, role="heading")
    typed = app.wait_for(root=pane, name="Timer: 2m brew")
    written = app.wait_for(root=pane, name="Timer: 5m steep")
    # Written under Today: between its heading and the next one.
    assert (app.box(headings["Section: Today"]).y < app.box(written).y <
            app.box(headings["Section: Log"]).y)
    wait_until(lambda: clock_of(app, typed).startswith("1:5") and
               clock_of(app, written).startswith("4:5"), timeout=15,
               message="both timers counting down")
    assert app.find(root=written, role="label", name="steep") is not None
    assert app.find(root=pane, contains="Invalid duration") is None


def test_find_lines_replace_in_math_and_timer_items_as_in_tasks(kestrow):
    app = kestrow.start(notes={"Drinks.kestrow": "+ buy tea\n= 3 + 4\n: 4m tea\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, name="Math: 3 + 4 = 7")
    app.wait_for(root=pane, name="Timer: 4m tea")

    app.click_editor()
    for line in (", tea | coffee", "\n, 3 | 30"):
        app.type_text(line)
        wait_until(lambda: line.lstrip("\n") in app.read_note("Drinks"), timeout=10,
                   message=f"{line!r} in the note's file")
        # Closes any suggestions the line opened, so that the next Return starts a line.
        app.key("Escape")
    app.wait_for(root=pane, name="Task: buy coffee", timeout=15)
    app.wait_for(root=pane, name="Math: 30 + 4 = 34", timeout=15)
    timer = app.wait_for(root=pane, name="Timer: 4m coffee", timeout=15)
    app.wait_for(root=timer, role="label", name="coffee")
    assert app.read_note("Drinks") == "+ buy tea\n= 3 + 4\n: 4m tea\n, tea | coffee\n, 3 | 30"


def _symbol_ink(app, row) -> set[tuple[int, int]]:
    """The inked pixels of the square at the row's left end, where its inline timer's symbol is
    drawn: those clearly darker than the row's background."""
    image = app.screenshot(row, name="row").convert("L")
    side = min(image.height, image.width)
    square = image.crop((0, 0, side, side))
    background = max(square.getdata())
    return {(x, y) for y in range(side) for x in range(side)
            if square.getpixel((x, y)) < background - 80}


def test_an_inline_countdown_shows_another_symbol_than_an_inline_alarm(kestrow):
    # The countdown shows the timer card's stopwatch, the alarm its alarm clock.
    app = kestrow.start(notes={"Inline.kestrow": "{: 3m} tea\n{:alarm 23:59} meet\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    countdown = app.wait_for(root=pane, contains=" tea", timeout=15)
    alarm = app.wait_for(root=pane, contains=" meet", timeout=15)
    countdown_ink, alarm_ink = _symbol_ink(app, countdown), _symbol_ink(app, alarm)
    assert len(countdown_ink) > 10 and len(alarm_ink) > 10, (len(countdown_ink), len(alarm_ink))
    assert len(countdown_ink ^ alarm_ink) > len(countdown_ink | alarm_ink) / 4, \
        "the two symbols drawn alike"
