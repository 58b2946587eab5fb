"""The rendered pane's title row: the title follows the reading text size set in the
Appearance popover."""

import time

from kestrow_e2e import wait_until
from test_appearance_popover import _open_popover

NOTE = "$ status=active\n# Steps\n+ buy stamps\n"


def _title(app, pane):
    return app.wait_for(root=pane, role="label", name="Plan", timeout=30)


def test_the_title_follows_the_reading_text_size(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="panel", name="Section: Steps", timeout=30)
    before = app.box(_title(app, pane)).height
    _open_popover(app)
    app.key("Home")
    for _ in range(20):
        app.key("Right")
    app.key("Escape")
    wait_until(lambda: app.box(_title(app, pane)).height > before * 1.2, timeout=20,
               message=f"the title taller than {before} px at the larger text size")
