"""The cheat sheet's sections, reached from the table of contents: the Timer row glides the
sheet to "Timers", written with the vault's timer prefix and the user's time style; the
Metadata row to the sample note's chips above its task; and the other sections read as typed,
each with its rendered side."""

import json
import subprocess

from kestrow_e2e import wait_until
from test_cheat_sheet import DEFAULT_PREFIXES, NOTE, _choose_cheat_sheet, _sheet


def _scroll_into_view(app, sheet, accessible):
    """Turns the mouse wheel over the sheet until `accessible` lies wholly inside it."""
    pane = app.box(sheet)
    app.move_pointer(pane.x + pane.width // 2, pane.y + pane.height // 2)

    def visible():
        box = app.box(accessible)
        if pane.y <= box.y and box.y + box.height <= pane.y + pane.height:
            return True
        subprocess.run(["xdotool", "click", "5" if box.y > pane.y else "4"], check=True)
        return False
    wait_until(visible, timeout=15, message="the row scrolled into view")


def test_the_timer_row_scrolls_to_the_timers_section_written_with_the_vaults_timer_prefix(kestrow):
    mapping = dict(DEFAULT_PREFIXES, timer=";")
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ buy stamps\n"},
                        settings={"prefixMapping": json.dumps(mapping),
                                  "localeTimeStyle": "24h"})
    app.wait_for(name="Rendered note", timeout=30)
    _choose_cheat_sheet(app)
    sheet = _sheet(app)
    top = app.box(sheet).y
    title = app.wait_for(root=sheet, role="panel", name="Timers", timeout=10)
    row = app.wait_for(root=sheet, role="push button", name="Timer", timeout=10)
    _scroll_into_view(app, sheet, row)
    assert app.box(title).y - top > app.box(sheet).height, "the section starts out of sight"

    app.click(row)
    wait_until(lambda: 0 <= app.box(title).y - top < 60, timeout=5,
               message="the Timers heading stands at the top of the pane")
    # The typed lines, and their rendered sides: the alarm in the 24-hour style, the cycle and
    # day counters.
    app.wait_for_each([";repeat 25m focus, 5m break", ";repeat4 20s work, 10s rest",
                       ";alarm 15:30 standup", "; 5m", "15:30", "1 of 4", "Day 95", "25:00"],
                      root=sheet, role="label", timeout=10)
    app.screenshot(sheet, name="timers-section")


def test_the_sheet_teaches_callouts_lists_code_math_links_and_blocks(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)
    _choose_cheat_sheet(app)
    sheet = _sheet(app)
    expected = [
        # Callouts: the paragraph with both prefixes, a line and its card.
        "Use ! for important callouts and \" for citations.",
        "! Don't forget passport", "Better late than never",
        # Lists: nested lines carry their indentation before the prefix.
        "  * Nested item", "% Step one", "First item",
        # Code and math, with their rendered sides.
        "``swift", "print(x)", "= 1 mi to km", "1.609344 km", "BUDGET",
        "600  sum \u00b7 3 values",
        # Inline formatting, links and embeds.
        "Escape with \\*literal\\*", "Escape with *literal*", "See Project Plan for details",
        "Total is {= 2 + 2}", "logo.png",
        # Multi-line blocks.
        "++", "++ Shopping List", "Shopping List",
    ]
    app.wait_for_each(expected, root=sheet, role="label", timeout=15)
    app.wait_for_each(["Highlights and Quotes", "Lists", "Code", "Math", "Links & Embeds",
                       "Multi-Line Blocks"], root=sheet, role="panel", timeout=10)
    app.click(app.wait_for(root=sheet, role="push button", name="Math", timeout=10))
    app.screenshot(sheet, name="math-section")


def test_the_metadata_row_scrolls_to_the_sample_notes_chips_above_its_task(kestrow):
    mapping = dict(DEFAULT_PREFIXES, metadata="|")
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ buy stamps\n"},
                        settings={"prefixMapping": json.dumps(mapping)})
    app.wait_for(name="Rendered note", timeout=30)
    _choose_cheat_sheet(app)
    sheet = _sheet(app)
    top = app.box(sheet).y
    title = app.wait_for(root=sheet, role="panel", name="Metadata", timeout=10)
    row = app.wait_for(root=sheet, role="push button", name="Metadata", timeout=10)
    _scroll_into_view(app, sheet, row)
    app.click(row)
    wait_until(lambda: 0 <= app.box(title).y - top < 60, timeout=5,
               message="the Metadata heading stands at the top of the pane")
    # Every typed line carries the vault's metadata prefix.
    chips = ("writing", "research", "https://example.com")
    labels = app.wait_for_each(["| tags=writing,research", "| source=https://example.com",
                                "| due=2026-06-15", "| a quick thought",
                                "# Work {| status=active}", "Real task", *chips],
                               root=sheet, role="label", timeout=10)
    # The chips of the sample note (its tags, source and due date) stand above "Real task".
    task = labels["Real task"]
    for chip in chips:
        assert app.box(labels[chip]).y < app.box(task).y, chip
    due = app.wait_for(root=sheet, role="label", contains="2026", timeout=5)
    assert app.box(due).y < app.box(task).y
    app.wait_for(root=sheet, role="push button", name="Full key reference", timeout=5)
