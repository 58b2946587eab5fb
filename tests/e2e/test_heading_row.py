"""Headings in the rendered pane: a section heading's metadata pills stand right after the
heading's text, however wide the pane, with the collapse chevron at the row's end; the note's
title and its section headings are headings to screen readers. A heading holding a note link
or inline metadata is drawn as what its markers stand for: the link's name, which opens the
note, and the metadata's pills; a click on the rest of the heading copies the section, a click on
the rule under it copies nothing. A timer in a heading is read as it counts down."""

import subprocess
import time

from kestrow_e2e import clipboard_text, copy_text, move_pointer, start_with_newest, wait_until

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


def test_a_link_in_a_heading_opens_its_note_and_shows_no_brackets(kestrow):
    app = start_with_newest(kestrow, "Plan", {
        "Plan.kestrow": "Plan\n\n# [[Other]] trip\n* book the ferry\n",
        "Other.kestrow": "Other\n\n* pack the bags\n",
    })
    app.wait_for(role="frame", name="Plan", timeout=30)
    pane = app.wait_for(name="Rendered note", timeout=30)
    # The heading keeps its name of the source text; its title tells the words it draws.
    heading = app.wait_for(root=pane, role="heading", name="Section: [[Other]] trip", timeout=30)
    title = app.wait_for(root=heading, role="label", name="Other trip", timeout=15)
    assert not app.find_all(root=heading, role="label", contains="["), app.tree_text()
    box = app.box(title)
    assert len(set(app.screenshot(box=box, name="title").getdata())) > 2, \
        "the heading's title is drawn"

    # The link's first letters open the note it names; the section is not copied.
    move_pointer(1, 1)
    app.click_at(box.x + 12, box.centre[1])
    app.wait_for(role="frame", name="Other", timeout=15)
    app.wait_for(contains="pack the bags", showing=False, timeout=15)
    assert "book the ferry" not in clipboard_text()

    # Back on the plan, a click on the heading's other words copies its section.
    app.key("alt+Left")
    app.wait_for(role="frame", name="Plan", timeout=15)
    pane = app.wait_for(name="Rendered note", timeout=30)
    heading = app.wait_for(root=pane, role="heading", name="Section: [[Other]] trip", timeout=30)
    title = app.box(app.wait_for(root=heading, role="label", name="Other trip", timeout=15))
    chevron = app.box(app.wait_for(root=heading, role="push button", name="Collapse section",
                                   timeout=5))
    move_pointer(1, 1)
    # Past the title's words, short of the chevron: the row around the title.
    app.click_at((title.x + chevron.x) // 2, title.centre[1])
    copied = wait_until(clipboard_text, timeout=10, message="the section's copy on the clipboard")
    assert "book the ferry" in copied, repr(copied)
    assert app.find(role="frame", name="Plan") is not None


def test_inline_metadata_in_a_heading_shows_as_its_pill_not_as_typed(kestrow):
    app = kestrow.start(notes={"Trip.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    heading = app.wait_for(root=pane, role="heading", name="Section: Trip {$ status=done}",
                           timeout=30)
    title = app.wait_for(root=heading, role="label", name="Trip", timeout=15)
    assert not app.find_all(root=heading, role="label", contains="{$"), app.tree_text()
    # One pill: the title draws no chip of its own beside the heading's.
    pills = app.find_all(root=heading, role="label", name="done")
    assert len(pills) == 1, app.tree_text()

    # The title is the heading's to click: it copies the section.
    move_pointer(1, 1)
    app.click(title)
    copied = wait_until(clipboard_text, timeout=10, message="the section's copy on the clipboard")
    assert "Trip" in copied and "book the ferry" in copied, repr(copied)


def test_a_timer_in_a_heading_is_read_as_it_counts_down(kestrow):
    # The heading's timer is the note's only one: it keeps the pane ticking by itself.
    app = kestrow.start(notes={"Tea.kestrow": "# Steep {: 5m}\n* the leaves\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    heading = app.wait_for(root=pane, role="heading", name="Section: Steep {: 5m}", timeout=30)
    title = app.wait_for(root=heading, role="label", contains="Steep", timeout=15)
    first = title.name
    assert "{:" not in first, first
    # The title's name follows the words it draws as the timer ticks, not its first reading.
    later = wait_until(lambda: title.name if title.name != first else None, timeout=15,
                       message=f"the title's name moved on from {first!r}")
    assert later.startswith("Steep") and "4:5" in later, (first, later)


def test_a_click_on_the_rule_under_a_heading_copies_nothing(kestrow):
    note = "# Errands\n+ buy stamps\n"
    app = kestrow.start(notes={"Errands.kestrow": note}, settings={"copyFormat": "markdown"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    heading = app.wait_for(root=pane, role="heading", name="Section: Errands", timeout=30)
    title = app.box(app.wait_for(root=heading, role="label", name="Errands", timeout=15))
    task = app.box(app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30))
    box = app.box(heading)
    copy_text("another program's copy")
    move_pointer(1, 1)
    # The rule closes the heading; above it, the gap between the rule and the heading's row.
    for y in (box.y + box.height - 1, box.y + box.height - 4):
        app.click_at(title.centre[0], y)
    # Clicks are handled in order: once the task's tick that follows is in the file, the clicks
    # on the rule were seen.
    move_pointer(1, 1)
    app.click_at(task.x + 6, task.centre[1])
    wait_until(lambda: "- buy stamps" in app.read_note("Errands"), timeout=10,
               message="the completion line in the file")
    assert clipboard_text() == "another program's copy", "a click on the rule copied the section"

    # The heading's row still copies its section.
    move_pointer(1, 1)
    app.click_at(*title.centre)
    copied = wait_until(lambda: clipboard_text() != "another program's copy" and clipboard_text(),
                        timeout=10, message="the section's copy on the clipboard")
    assert copied.startswith("# Errands"), repr(copied)
