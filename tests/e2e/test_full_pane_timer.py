"""With the full-pane timer switched on, a note whose timer runs shows it as a large card over
the whole rendered pane, counting down each second; Escape returns to the rendered note. In the
narrow pane beside the text the countdown is drawn smaller, so that it fits on one line; in either
pane the clock's digits are drawn in the middle, also when a "1", which draws only at the right of
its digit's cell, leads. Too wide for the narrow pane even at half size, a clock is drawn smaller still,
never cut. While it shows, an edit of the note's timer lines reaches its cards."""

import time

from kestrow_e2e import dump_tree, wait_until


def test_a_running_timer_fills_the_pane_until_escape(kestrow):
    app = kestrow.start(notes={"Focus.kestrow": "# Focus\n:repeat 30s\n"},
                        settings={"fullPaneTimerUI": True})
    # The note's own timer item carries the same name: the card is the one over the pane, beside
    # the exit button.
    exit_button = app.wait_for(name="Exit full-pane timer view", timeout=30)
    card = app.wait_for(root=exit_button.parent, name="Looping timer: 30s")
    # Its containers read no toolkit type name.
    pane = app.wait_for(name="Rendered note")
    assert [line for line in dump_tree(pane).splitlines() if "gtkmm__" in line] == []
    shown = set()

    def counted():
        shown.add(app.find(root=card, role="label").name)
        return len(shown) >= 3

    wait_until(counted, timeout=20, message="the card counting down over three ticks")
    assert any(text.startswith("0:2") for text in shown), shown

    # Its menu restarts it: the full 30 seconds show again.
    wait_until(lambda: app.find(root=card, role="label").name.startswith("0:2"), timeout=10,
               message="the card below 30 seconds")
    app.click(card, button=3)
    app.activate(app.wait_for(role="push button", name="Restart timer"))
    wait_until(lambda: app.find(root=card, role="label").name.startswith("0:3"), timeout=5,
               message="the card back at 0:30 after Restart timer")

    app.key("Escape")
    wait_until(lambda: app.find(name="Exit full-pane timer view") is None, timeout=10,
               message="the full-pane timer gone after Escape")
    app.wait_for(name="Rendered note")
    # The note's timer item shows in the pane again, still running.
    app.wait_for(role="label", where=lambda label: label.name.startswith("0:"))


def test_the_countdown_fits_the_narrow_pane_beside_the_text(kestrow):
    app = kestrow.start(notes={"Focus.kestrow": "# Focus\n: 45s\n"},
                        settings={"fullPaneTimerUI": True})
    exit_button = app.wait_for(name="Exit full-pane timer view", timeout=30)
    view = exit_button.parent
    card = app.wait_for(root=view, name="Timer: 45s")
    app.wait_for(name="Note editor")  # the text pane beside it
    pane = app.box(view)
    assert pane.width < 400, f"the pane is narrow ({pane})"

    def inside():
        box = app.box(card)
        return box.width > 0 and pane.x <= box.x and box.x + box.width <= pane.x + pane.width

    wait_until(inside, timeout=10,
               message=f"the card inside the pane ({app.box(card)} in {pane})")
    app.screenshot(view, name="narrow-countdown")


def _ink_runs(image) -> list[tuple[int, int]]:
    """The runs of inked columns of `image` from left to right, each with its ink's height: the
    characters of a clock, whose glyphs stand apart."""
    grey = image.convert("L")
    width, height = grey.size
    pixels = grey.load()
    runs, start, top, bottom = [], None, height, -1
    for x in range(width + 1):
        inked = [y for y in range(height) if x < width and pixels[x, y] < 160]
        if inked:
            start = x if start is None else start
            top, bottom = min(top, inked[0]), max(bottom, inked[-1])
        elif start is not None:
            runs.append((x - start, bottom - top + 1))
            start, top, bottom = None, height, -1
    return runs


def test_a_clock_too_wide_for_the_narrow_pane_shows_every_digit(kestrow):
    app = kestrow.start(notes={"Focus.kestrow": "# Focus\n: 15m\n"},
                        settings={"fullPaneTimerUI": True})
    exit_button = app.wait_for(name="Exit full-pane timer view", timeout=30)
    view = exit_button.parent
    card = app.wait_for(root=view, name="Timer: 15m")
    app.wait_for(name="Note editor")
    assert app.box(view).width < 400, f"the pane is narrow ({app.box(view)})"
    # "14:59" is wider than the card at half size: cut, it would end in an ellipsis ("14:5…"),
    # a short run of ink after the "5".
    wait_until(lambda: app.find(root=card, role="label").name.startswith("14:5"), timeout=10,
               message="the clock under 15:00")
    # The pointer off the card: its tooltip, drawn over the clock, goes.
    pane = app.box(view)
    app.move_pointer(pane.x + pane.width - 4, pane.y + pane.height - 4)
    runs = []

    def whole():
        runs[:] = _ink_runs(app.screenshot(card, name="narrow-clock"))
        tallest = max((height for _, height in runs), default=0)
        return len(runs) >= 4 and runs[-1][1] >= 0.8 * tallest

    wait_until(whole, timeout=10, message="the clock ending in a whole digit")
    box = app.box(card)
    assert pane.x <= box.x and box.x + box.width <= pane.x + pane.width


def _ink_middle(image) -> float:
    """The middle, left to right, of what is drawn in `image` apart from its background (its
    bottom corner's colour), its edges and the exit button in the top corner."""
    width, height = image.size
    pixels = image.load()
    background = pixels[10, height - 10]
    drawn = [x for x in range(4, width - 4) for y in range(60, height, 2)
             if sum(abs(a - b) for a, b in zip(pixels[x, y][:3], background[:3])) > 150]
    assert drawn, "nothing drawn"
    return (min(drawn) + max(drawn)) / 2


def test_a_clock_that_begins_with_a_one_is_drawn_in_the_middle(kestrow):
    app = kestrow.start(notes={"Focus.kestrow": "# Focus\n: 15m\n"},
                        settings={"fullPaneTimerUI": True})
    for pane in ("narrow", "wide"):
        view = app.wait_for(name="Exit full-pane timer view", timeout=30).parent
        card = app.wait_for(root=view, name="Timer: 15m")
        wait_until(lambda: app.find(root=card, role="label").name.startswith("14:"), timeout=10,
                   message="the clock at 14 minutes")
        time.sleep(0.5)
        box = app.box(view)
        middle = _ink_middle(app.screenshot(view, name=f"clock-{pane}"))
        assert abs(middle - box.width / 2) <= 4, f"the {pane} clock's middle at {middle} of {box}"
        if pane == "wide":
            break
        # The text pane hidden, the card spans the window.
        app.activate(app.wait_for(role="push button", name="Hide Text Pane", showing=False))
        wait_until(lambda: app.box(app.wait_for(name="Exit full-pane timer view").parent).width
                   > box.width + 100, timeout=10, message="the timer pane widened")


def test_the_full_pane_timer_follows_edits_of_the_timer_lines(kestrow):
    app = kestrow.start(notes={"Focus.kestrow": "# Focus\n:repeat 30s\n"},
                        settings={"fullPaneTimerUI": True})
    exit_button = app.wait_for(name="Exit full-pane timer view", timeout=30)
    overlay = exit_button.parent
    app.wait_for(root=overlay, name="Looping timer: 30s")

    def clock(card) -> str:
        label = app.find(root=card, role="label")
        return label.name if label is not None else ""

    # A second timer typed below the first: its card joins the overlay and starts at once.
    app.click_editor()
    app.type_text(": 2m")
    added = app.wait_for(root=overlay, name="Timer: 2m", timeout=10)
    wait_until(lambda: clock(added).startswith("1:5"), timeout=10,
               message="the new timer's card counting down from 2:00")

    # The first timer's duration edited: its card counts the new duration, the old one is gone.
    app.key("Up", "End")
    app.key("BackSpace", "BackSpace", "BackSpace")
    app.type_text("45s")
    edited = app.wait_for(root=overlay, name="Looping timer: 45s", timeout=10)
    wait_until(lambda: app.find(root=overlay, name="Looping timer: 30s") is None, timeout=10,
               message="the card of the old duration gone")
    wait_until(lambda: clock(edited).startswith("0:4"), timeout=10,
               message="the edited card counting down from 0:45")
    assert app.find(name="Exit full-pane timer view") is not None
    wait_until(lambda: ":repeat 45s\n: 2m" in app.read_note("Focus.kestrow"), timeout=10,
               message="the edits saved")


def test_the_full_pane_timer_shows_the_timers_of_the_note_switched_to(kestrow):
    notes = {"Alpha.kestrow": "# Alpha\n:repeat 30s\n", "Beta.kestrow": "# Beta\n:repeat 20s\n"}
    cards = {"Alpha": "Looping timer: 30s", "Beta": "Looping timer: 20s"}
    app = kestrow.start(notes=notes, settings={"fullPaneTimerUI": True})
    window = app.window()
    wait_until(lambda: any(title in window.name for title in cards), message="a note shown")
    shown = "Alpha" if "Alpha" in window.name else "Beta"
    other = "Beta" if shown == "Alpha" else "Alpha"
    overlay = app.wait_for(name="Exit full-pane timer view", timeout=30).parent
    app.wait_for(root=overlay, name=cards[shown])

    app.click_editor()
    app.key("ctrl+o")
    app.wait_for(name="Search notes", timeout=10)
    app.wait_for(name=other, role="list item", timeout=15)
    app.type_text(other.lower())
    app.key("Return")
    wait_until(lambda: other in window.name, timeout=10, message="the other note shown")
    overlay = app.wait_for(name="Exit full-pane timer view", timeout=10).parent
    app.wait_for(root=overlay, name=cards[other], timeout=10)
    wait_until(lambda: app.find(name=cards[shown]) is None, timeout=10,
               message="the first note's card gone")


def test_the_cards_show_written_and_replaced_timers_as_their_rows_do(kestrow):
    notes = {"Tea.kestrow": "# Today\n: 4m tea\n, tea | coffee\n# Log\n. : 5m steep @ Today\n"}
    app = kestrow.start(notes=notes, settings={"fullPaneTimerUI": True})
    exit_button = app.wait_for(name="Exit full-pane timer view", timeout=30)
    view = exit_button.parent
    # The find line's replacement names the card, its phase and its countdown, as in the row.
    replaced = app.wait_for(root=view, name="Timer: 4m coffee", timeout=15)
    app.wait_for(root=replaced, role="label", name="coffee")
    # The timer the write-to line puts under Today has its own card, read as its row reads.
    written = app.wait_for(root=view, name="Timer: 5m steep", timeout=15)
    app.wait_for(root=written, role="label", name="steep")
    assert app.find(root=view, contains="tea") is None
    assert app.find(root=view, contains="Invalid duration") is None
