"""With timer notifications switched on, an alarm of a note fires at its minute as a desktop
notification titled "Alarm" with the note's title, while the window shows another note; its
"Open note" button brings that note back into the window. A finished timer notifies likewise,
and its "Restart" button runs it again; so does a timer in a section heading. A timer a find line
rewrites is announced by the name its row shows."""

import datetime
import time

from fake_notifications import FakeNotificationServer
from kestrow_e2e import start_with_newest, wait_until


def _start(kestrow, shown: str, notes: dict[str, str]):
    """Starts with timer notifications on, `shown` the note the window opens, once it shows."""
    app = start_with_newest(kestrow, shown, notes, settings={"timerNotifications": True})
    app.wait_for(role="frame", name=shown, timeout=20)
    return app


def _coming_minute() -> datetime.datetime:
    """The next whole minute far enough ahead for the program to start and schedule it."""
    now = datetime.datetime.now()
    minute = (now + datetime.timedelta(minutes=1)).replace(second=0, microsecond=0)
    if (minute - now).total_seconds() < 25:
        minute += datetime.timedelta(minutes=1)
    return minute


def test_an_alarm_notifies_and_open_note_opens_it(kestrow):
    server = FakeNotificationServer.start()
    try:
        due = _coming_minute()
        notes = {"Plan.kestrow": f"Plan\n\n:alarm {due:%H:%M}\n\n[[Lisbon trip]]\n",
                 "Lisbon trip.kestrow": "Lisbon trip\n\n* book the ferry\n"}
        app = _start(kestrow, "Plan", notes)
        # The note goes out of view: the notification comes all the same.
        app.click(app.wait_for(role="label", name="Lisbon trip", showing=False, timeout=15))
        app.wait_for(role="frame", name="Lisbon trip", timeout=15)

        wait = (due - datetime.datetime.now()).total_seconds() + 30
        notice = server.wait_for_notice(timeout=wait)
        assert datetime.datetime.now() >= due - datetime.timedelta(seconds=1), notice
        assert notice["summary"] == "Alarm"
        assert notice["body"] == "Plan"
        labels = notice["actions"][1::2]
        keys = notice["actions"][0::2]
        assert "Open note" in labels, notice

        server.invoke(keys[labels.index("Open note")])
        app.wait_for(role="frame", name="Plan", timeout=15)
        assert app.is_running()
    finally:
        server.stop()


def test_a_finished_timer_notifies_and_restart_runs_it_again(kestrow):
    server = FakeNotificationServer.start()
    try:
        notes = {"Tea.kestrow": "Tea\n\n: 30s steep\n\n[[Other]]\n",
                 "Other.kestrow": "Other\n\n* x\n"}
        app = _start(kestrow, "Tea", notes)
        card = app.wait_for(contains="Timer: 30s", showing=False, timeout=15)

        def counting():
            label = app.find(root=card, role="label", showing=False)
            return label is not None and label.name < "0:30"

        # Shown, the timer starts; it then runs on while the window shows another note (on
        # screen, it would only chime).
        wait_until(counting, timeout=15, message="the timer counting down")
        app.click(app.wait_for(role="label", name="Other", showing=False, timeout=15))
        app.wait_for(role="frame", name="Other", timeout=15)

        first = server.wait_for_notice(timeout=60)
        assert first["summary"] == "Timer finished"
        # The note's title leads, the timer's label follows.
        assert first["body"] == "Tea\nsteep"
        labels = first["actions"][1::2]
        keys = first["actions"][0::2]
        assert labels[1:] == ["Restart", "Open note"], first

        restarted = time.time()
        server.invoke(keys[labels.index("Restart")])
        second = server.wait_for_notice(timeout=60)
        assert second["summary"] == "Timer finished"
        assert time.time() - restarted >= 29, "the restarted timer ran its 30 seconds again"
        assert app.find(role="frame", name="Other") is not None, "Restart leaves the window be"
    finally:
        server.stop()


def test_a_finished_timer_in_a_heading_notifies_and_restart_runs_it_again(kestrow):
    server = FakeNotificationServer.start()
    try:
        # The heading's timer is the note's only one.
        notes = {"Tea.kestrow": "Tea\n\n# Steep {: 20s}\n* the leaves\n\n[[Other]]\n",
                 "Other.kestrow": "Other\n\n* x\n"}
        app = _start(kestrow, "Tea", notes)
        heading = app.wait_for(role="heading", name="Section: Steep {: 20s}", showing=False,
                               timeout=15)
        title = app.wait_for(root=heading, role="label", contains="Steep", showing=False,
                             timeout=15)

        # Shown, the heading's timer starts; it runs on while the window shows another note.
        wait_until(lambda: "0:1" in title.name, timeout=15,
                   message=f"the heading's timer counting down ({title.name!r})")
        app.click(app.wait_for(role="label", name="Other", showing=False, timeout=15))
        app.wait_for(role="frame", name="Other", timeout=15)

        first = server.wait_for_notice(timeout=45)
        assert first["summary"] == "Timer finished"
        assert first["body"] == "Tea", first
        labels = first["actions"][1::2]
        keys = first["actions"][0::2]
        assert labels[1:] == ["Restart", "Open note"], first

        restarted = time.time()
        server.invoke(keys[labels.index("Restart")])
        second = server.wait_for_notice(timeout=45)
        assert second["summary"] == "Timer finished"
        assert time.time() - restarted >= 19, "the restarted timer ran its 20 seconds again"
        assert app.find(role="frame", name="Other") is not None, "Restart leaves the window be"
    finally:
        server.stop()


def test_a_finished_timer_is_announced_by_the_name_its_find_line_gives_it(kestrow):
    server = FakeNotificationServer.start()
    try:
        notes = {"Tea.kestrow": "Tea\n\n: 20s tea\n, tea | coffee\n\n[[Other]]\n",
                 "Other.kestrow": "Other\n\n* x\n"}
        app = _start(kestrow, "Tea", notes)
        card = app.wait_for(name="Timer: 20s coffee", showing=False, timeout=15)

        def counting():
            label = app.find(root=card, role="label", showing=False,
                             where=lambda label: label.name.startswith("0:"))
            return label is not None and label.name < "0:20"

        wait_until(counting, timeout=15, message="the timer counting down")
        app.click(app.wait_for(role="label", name="Other", showing=False, timeout=15))
        app.wait_for(role="frame", name="Other", timeout=15)

        notice = server.wait_for_notice(timeout=45)
        assert notice["summary"] == "Timer finished"
        assert notice["body"] == "Tea\ncoffee", notice
    finally:
        server.stop()
