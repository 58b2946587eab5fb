"""With the full-pane timer switched on, a note whose timer runs shows it as a large card over
the whole rendered pane, counting down each second; Escape returns to the rendered note."""

from kestrow_e2e import wait_until


def test_a_running_timer_fills_the_pane_until_escape(kestrow):
    app = kestrow.start(notes={"Focus.kestrow": "# Focus\n:repeat 30s\n"},
                        settings={"fullPaneTimerUI": True})
    # The note's own timer item carries the same name: the card is the one over the pane, beside
    # the exit button.
    exit_button = app.wait_for(name="Exit full-pane timer view", timeout=30)
    card = app.wait_for(root=exit_button.parent, name="Looping timer: 30s")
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
