"""Rows that read the clock follow the clock style chosen in the settings: a task with an inline
alarm and an alarm line drawn in the 24-hour style show their times in the 12-hour style once
Settings ▸ Markup ▸ Time format is switched to it, with the note left open. Left automatic, the
clock is the locale's: 24-hour in the C locale the journeys run in."""

import subprocess

from kestrow_e2e import move_pointer
from test_markup_tables_locale import _choose, _ink_width, _open_markup_settings

NOTE = "# Plan\n+ call Bo at {:alarm 16:00}\n:alarm 15:30 standup\n"


def _task_width(app, pane, name, time):
    """How wide the task's drawn words and alarm are, with the pointer off the pane. The row is
    named by what it draws: its words and the alarm's time, `time` ("4:00" or "16:00")."""
    move_pointer(5, 5)
    row = app.wait_for(root=pane, role="panel", contains=f"Task: call Bo at {time}")
    return _ink_width(app.screenshot(row, name=name))


def test_the_automatic_clock_style_follows_the_c_locale(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    alarm = app.wait_for(root=pane, role="panel", name="Alarm: 15:30 standup", timeout=30)
    app.wait_for(root=alarm, role="label", name="15:30")
    app.wait_for(root=pane, role="panel", contains="Task: call Bo at 16:00")
    assert app.find(root=alarm, role="label", name="3:30 PM") is None


def test_an_alarm_rows_time_follows_the_clock_style(kestrow):
    # The task's row as a program started on the 12-hour clock draws it.
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"localeTimeStyle": "12h"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    alarm = app.wait_for(root=pane, role="panel", name="Alarm: 15:30 standup", timeout=30)
    app.wait_for(root=alarm, role="label", name="3:30 PM")
    twelve_hours = _task_width(app, pane, "twelve-hours", "4:00")
    app.stop()

    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"localeTimeStyle": "24h"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    alarm = app.wait_for(root=pane, role="panel", name="Alarm: 15:30 standup", timeout=30)
    app.wait_for(root=alarm, role="label", name="15:30")
    # "16:00" is narrower than "4:00 PM".
    assert _task_width(app, pane, "twenty-four-hours", "16:00") < twelve_hours - 10

    settings = _open_markup_settings(app)
    _choose(app, settings, "Time format", "12-hour")
    app.close_settings(settings)

    pane = app.wait_for(name="Rendered note", timeout=30)
    alarm = app.wait_for(root=pane, role="panel", name="Alarm: 15:30 standup", timeout=30)
    app.wait_for(root=alarm, role="label", name="3:30 PM", timeout=15)
    app.wait_until(lambda: abs(_task_width(app, pane, "switched", "4:00") - twelve_hours) <= 1,
                   timeout=15, message="the task's alarm drawn in the 12-hour style")
    assert app.read_note("Plan") == NOTE
