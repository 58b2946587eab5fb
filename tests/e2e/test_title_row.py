"""The rendered pane's title row: its chevron brightens while the pointer is over any of the
row, the title follows the reading text size set in the Appearance popover, and it is centred
across the pane whether or not the chevron stands beside it. A long title in a narrow reading
column wraps before the chevron and leaves it clear; a title of one long word breaks inside the
word and stays within the pane."""

import time

from kestrow_e2e import Box, move_pointer, wait_until
from test_appearance_popover import _open_popover

NOTE = "$ status=active\n# Steps\n+ buy stamps\n"


def _title(app, pane):
    return app.wait_for(root=pane, role="heading", name="Plan", timeout=30)


def _darkest(app, box) -> int:
    return min(app.screenshot(box=box).convert("L").getdata())


def test_the_chevron_brightens_over_the_whole_title_row(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Steps", timeout=30)
    chevron = app.settled_box(app.wait_for(root=pane, role="push button",
                                           name="Expand metadata", timeout=20))
    title = app.box(_title(app, pane))
    move_pointer(1, 1)
    time.sleep(0.6)
    away = _darkest(app, chevron)
    # Over the title's text, away from the button.
    move_pointer(title.x + 4, title.y + title.height // 2)
    wait_until(lambda: _darkest(app, chevron) < away - 20, timeout=10,
               message=f"the chevron darker than {away} with the pointer over the title")
    move_pointer(1, 1)
    wait_until(lambda: _darkest(app, chevron) >= away - 5, timeout=10,
               message="the chevron dim again with the pointer away")


def test_the_title_follows_the_reading_text_size(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Steps", timeout=30)
    before = app.box(_title(app, pane)).height
    _open_popover(app)
    app.key("Home")
    for _ in range(20):
        app.key("Right")
    app.key("Escape")
    wait_until(lambda: app.box(_title(app, pane)).height > before * 1.2, timeout=20,
               message=f"the title taller than {before} px at the larger text size")


def test_the_title_is_centred_across_the_pane_with_the_chevron_beside_it(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"themeFollowSystem": False, "themeSelectedId": "system-light"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Steps", timeout=30)
    app.wait_for(root=pane, role="push button", name="Expand metadata", timeout=20)
    title = app.settled_box(_title(app, pane))
    area = app.box(pane)
    move_pointer(1, 1)
    time.sleep(0.3)
    # The title's ink: its dark letters, not the faint chevron.
    shot = app.screenshot(box=Box(area.x, title.y, area.width, title.height),
                          name="title-row").convert("L")
    width, height = shot.size
    pixels = shot.load()
    columns = [x for x in range(width) if any(pixels[x, y] < 100 for y in range(height))]
    assert columns, "no title drawn"
    centre = (columns[0] + columns[-1]) / 2
    assert abs(centre - width / 2) <= 3, (columns[0], columns[-1], width)


def test_a_long_title_in_a_narrow_reading_column_keeps_clear_of_the_chevron(kestrow):
    name = "A rather long title that runs across the whole reading column"
    app = kestrow.start(notes={f"{name}.kestrow": NOTE},
                        settings={"themeFollowSystem": False, "themeSelectedId": "system-light",
                                  "renderedContentMaxWidth": 480})
    pane = app.wait_for(name="Rendered note", timeout=30)
    title = app.wait_for(root=pane, role="heading", name=name, timeout=30)
    chevron = app.wait_for(root=pane, role="push button", name="Expand metadata", timeout=20)
    move_pointer(1, 1)
    time.sleep(0.3)
    title_box = app.settled_box(title)
    chevron_box = app.box(chevron)
    assert title_box.height > chevron_box.height * 2, "the title did not wrap"
    # The title's lines are laid out left of the chevron, and no letter is drawn inside the
    # chevron's square: only the chevron's faint ink.
    assert title_box.x + title_box.width <= chevron_box.x, (title_box, chevron_box)
    assert _darkest(app, chevron_box) > 100
    # The title's ink ends left of the chevron.
    shot = app.screenshot(box=Box(title_box.x, title_box.y, chevron_box.x - title_box.x,
                                  title_box.height), name="long-title").convert("L")
    assert min(shot.getdata()) < 100, "no title drawn"


def test_a_title_of_one_long_word_breaks_within_the_pane(kestrow):
    name = "Pneumonoultramicroscopicsilicovolcanoconiosis" \
           "Donaudampfschifffahrtselektrizitaetenhauptbetriebswerk"
    app = kestrow.start(notes={f"{name}.kestrow": NOTE},
                        settings={"themeFollowSystem": False, "themeSelectedId": "system-light"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    title = app.wait_for(root=pane, role="heading", name=name, timeout=30)
    app.wait_for(root=pane, role="heading", name="Section: Steps", timeout=30)
    move_pointer(1, 1)
    time.sleep(0.3)
    title_box = app.settled_box(title)
    pane_box = app.box(pane)
    # The word is broken over several lines inside the pane, none of it beyond either edge.
    assert pane_box.x <= title_box.x, (title_box, pane_box)
    assert title_box.x + title_box.width <= pane_box.x + pane_box.width, (title_box, pane_box)
    section = app.box(app.wait_for(root=pane, role="heading", name="Section: Steps"))
    assert title_box.height > section.height * 2, "the title did not break"
    # Its ink reaches neither edge of the pane (the pane's scroll bar aside).
    for edge in (Box(pane_box.x + 4, title_box.y, 12, title_box.height),
                 Box(pane_box.x + pane_box.width - 24, title_box.y, 12, title_box.height)):
        assert _darkest(app, edge) > 200, edge
