"""Headings in the rendered pane: a section heading's metadata pills stand right after the
heading's text, however wide the pane, with the collapse chevron at the row's end; the note's
title and its section headings are headings to screen readers."""

import subprocess
import time

from kestrow_e2e import wait_until

NOTE = "# Trip {$ status=done}\n* book the ferry\n"


def _widen(app, width: int, height: int):
    for window in subprocess.run(["xdotool", "search", "--pid", str(app.pid)],
                                 capture_output=True, text=True).stdout.split():
        subprocess.run(["xdotool", "windowsize", window, str(width), str(height)], check=False)


def test_heading_pills_follow_the_heading_text(kestrow):
    app = kestrow.start(notes={"Trip.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    heading = app.wait_for(root=pane, role="heading", contains="Section: Trip", timeout=30)
    narrow = app.box(pane)
    _widen(app, 1390, 880)
    wait_until(lambda: app.box(pane).width > narrow.width + 300, timeout=20,
               message="the pane widened")
    time.sleep(1)

    def placed():
        title = app.box(app.wait_for(root=heading, role="label", contains="Trip", timeout=5))
        pill = app.box(app.wait_for(root=heading, role="label", name="done", timeout=5))
        chevron = app.box(app.wait_for(root=heading, role="push button",
                                       name="Collapse section", timeout=5))
        # The title's box spans the room its text may wrap in: the pill stands nearer its start
        # than the chevron does, after the text.
        return (title.x < pill.x < title.x + (chevron.x - title.x) // 2
                and chevron.x - (pill.x + pill.width) > 100, (title, pill, chevron))

    wait_until(lambda: placed()[0], timeout=20,
               message="the pill right after the title, far from the chevron")


def test_the_title_and_the_section_headings_are_headings_to_screen_readers(kestrow):
    app = kestrow.start(notes={"Trip.kestrow": NOTE + "# Return\n* the night train\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Trip", timeout=30)
    app.wait_for_each(["Section: Trip {$ status=done}", "Section: Return"], root=pane,
                      role="heading", timeout=30)
