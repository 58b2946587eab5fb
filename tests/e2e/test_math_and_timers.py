"""Math lines show their results, a math block its total under a rule, and a timer item counts
down on its card; a click on the card, or Restart timer in its menu, starts the timer again from
its full duration."""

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
