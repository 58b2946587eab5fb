"""The rendered pane's content column: the sections stand inset from the pane's edges in line
with the title row, and the Appearance popover's reading width narrows and centres them."""

import subprocess
import time

from kestrow_e2e import Box, move_pointer, wait_until

NOTE = ("$ status=active\n# Plan\n"
        "* one step that is a rather long line of text to show where the column ends\n")

# Whole-pixel rounding of the paddings and the accessible extents.
SLACK = 3
# The pane's box holds its thin scroll bar beside the list, whose width the padding is taken of.
SCROLLER = 8


def _column(app):
    """The pane's box, the section heading's and the right end of the two chevrons, the title
    row's and the heading's, which stand at the column's trailing edge."""
    pane = app.wait_for(name="Rendered note", timeout=30)
    heading = app.wait_for(root=pane, role="heading", name="Section: Plan", timeout=30)
    chevrons = [app.settled_box(app.wait_for(root=pane, role="push button", name=name, timeout=20))
                for name in ("Expand metadata", "Collapse section")]
    return app.box(pane), app.settled_box(heading), [box.x + box.width for box in chevrons]


def _widen(app, width: int, height: int):
    for window in subprocess.run(["xdotool", "search", "--pid", str(app.pid)],
                                 capture_output=True, text=True).stdout.split():
        subprocess.run(["xdotool", "windowsize", window, str(width), str(height)], check=False)


def test_sections_stand_in_line_with_the_title_row(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane, heading, ends = _column(app)
    leading = heading.x - pane.x
    trailing = pane.x + pane.width - (heading.x + heading.width)
    assert leading > 10, (pane, heading)
    # Padded alike on both sides, the heading's chevron under the title row's.
    assert abs(leading - trailing) <= SCROLLER, (pane, heading)
    assert abs(ends[0] - ends[1]) <= SLACK, ends


def test_the_reading_width_narrows_and_centres_the_column(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"renderedContentMaxWidth": 480.0})
    pane, _, _ = _column(app)
    _widen(app, 1390, 880)

    def widened():
        now, _, _ = _column(app)
        return now.width > pane.width + 100

    wait_until(widened, timeout=20, message="the pane widened")
    time.sleep(1)
    move_pointer(1, 1)

    def centred():
        pane_now, heading_now, ends = _column(app)
        leading = heading_now.x - pane_now.x
        trailing = pane_now.x + pane_now.width - (heading_now.x + heading_now.width)
        return (abs(heading_now.width - 480) <= SLACK and abs(leading - trailing) <= SCROLLER
                and abs(ends[0] - ends[1]) <= SLACK)

    wait_until(centred, timeout=20, message="a 480-wide column centred, the title row with it")


def test_the_spine_draws_its_bar_in_the_padding_and_the_content_right_of_it(kestrow):
    # The system theme's accent is a system colour: the bar is drawn in it, not in white.
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"renderedSurfaceStyle": "spine"})
    pane, heading, _ = _column(app)
    move_pointer(1, 1)
    time.sleep(1)
    leading = heading.x - pane.x
    # The bar (3 wide) stands at the padding, the content 17 right of where it starts.
    bar_x = heading.x - 17
    assert bar_x - pane.x > 10, (pane, heading)
    strip = app.screenshot(box=Box(pane.x + 2, heading.y, leading - 4, heading.height))
    background = strip.getpixel((2, strip.height // 2))
    bar = [strip.getpixel((bar_x - pane.x - 2 + dx, strip.height // 2)) for dx in range(3)]
    assert any(pixel != background for pixel in bar), (background, bar)
    # Nothing else is drawn between the bar and the content.
    gap = strip.getpixel((bar_x - pane.x - 2 + 8, strip.height // 2))
    assert gap == background, (background, gap)
