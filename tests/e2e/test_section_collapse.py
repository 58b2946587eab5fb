"""A section's chevron collapses it and expands it again after its heading was edited in the
editor: the section collapses under its new words at the first click, showing the count of its
hidden items, and expands at the second; the next section is left as it was. Space and Return
on a chevron collapse and expand its section and leave the keyboard focus on that chevron."""

import re

import pyatspi
import pytest

from kestrow_e2e import motion_environment

NOTE = "# Errands\n+ buy stamps\n+ post the letter\n# Later\n+ call Bo\n"
ITEMS = ["Task: buy stamps", "Task: post the letter"]


def _type_at_end_of_first_line(app, words):
    app.click_editor(end=False)
    app.key("ctrl+Home", "End")
    app.type_text(words)


def _toggle(app, pane, heading, label):
    """Clicks the chevron of the section `heading`, which is labelled `label` until then."""
    section = app.wait_for(root=pane, role="heading", name=f"Section: {heading}", timeout=10)
    app.click(app.wait_for(root=section, role="push button", name=label))


def _wait_collapsed(app, pane, heading):
    """The section `heading` shows the count of its hidden items and none of them; the next
    section's item is still shown."""
    section = app.wait_for(root=pane, role="heading", name=f"Section: {heading}", timeout=10)
    app.wait_for(root=section, role="push button", name="Expand section", timeout=10)
    app.wait_for(root=section, role="label", name="2 items")
    app.wait_until(lambda: all(app.find(root=pane, role="panel", name=item) is None
                               for item in ITEMS),
                   timeout=10, message=f"the items of {heading!r} hidden")
    app.wait_for(root=pane, role="panel", name="Task: call Bo")


def _wait_expanded(app, pane, heading):
    section = app.wait_for(root=pane, role="heading", name=f"Section: {heading}", timeout=10)
    app.wait_for(root=section, role="push button", name="Collapse section", timeout=10)
    app.wait_for_each(ITEMS, root=pane, role="panel", timeout=10)
    assert app.find(root=section, role="label", name="2 items") is None


def test_a_section_whose_heading_was_just_edited_collapses_and_expands(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Errands")

    _type_at_end_of_first_line(app, " today")
    _toggle(app, pane, "Errands today", "Collapse section")
    _wait_collapsed(app, pane, "Errands today")
    _toggle(app, pane, "Errands today", "Expand section")
    _wait_expanded(app, pane, "Errands today")

    app.wait_until(lambda: app.read_note("Errands").startswith("# Errands today\n"),
                   timeout=10, message="the edited heading saved")
    assert app.read_note("Errands") == NOTE.replace("# Errands", "# Errands today")



def test_a_collapsed_section_stays_so_through_edits_and_its_chevron_expands_it(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Errands")
    _toggle(app, pane, "Errands", "Collapse section")
    _wait_collapsed(app, pane, "Errands")

    # A row typed in the next section leaves this one collapsed.
    app.click_editor()
    app.type_text("\n+ water the plants")
    app.wait_for(root=pane, role="panel", name="Task: water the plants", timeout=10)
    _wait_collapsed(app, pane, "Errands")

    # Its heading edited, it shows the new words still collapsed, and the chevron expands it.
    _type_at_end_of_first_line(app, " today")
    app.wait_for(root=pane, role="heading", name="Section: Errands today", timeout=10)
    _wait_collapsed(app, pane, "Errands today")
    _toggle(app, pane, "Errands today", "Expand section")
    _wait_expanded(app, pane, "Errands today")


def test_a_collapsed_sections_long_heading_wraps_before_its_hidden_count(kestrow):
    # The tutorial's first heading, lengthened, no longer fits beside the count at the pane's
    # width: its words go on below instead of running under the count.
    app = kestrow.start(vault=None)
    pane = app.wait_for(name="Rendered note")
    heading = app.wait_for(root=pane, role="heading",
                           contains="Section: Welcome to Kestrow").name[len("Section: "):]
    _type_at_end_of_first_line(app, " again")
    _toggle(app, pane, f"{heading} again", "Collapse section")
    section = app.wait_for(root=pane, role="heading", name=f"Section: {heading} again")
    app.wait_for(root=section, role="push button", name="Expand section", timeout=10)
    hint = app.wait_for(root=section, role="label", contains=" items")
    title = app.wait_for(root=section, role="label", name=f"{heading} again")
    chevron = app.wait_for(root=section, role="push button", name="Expand section")

    def laid_out():
        shown, count, button = app.box(title), app.box(hint), app.box(chevron)
        return shown.x + shown.width <= count.x and count.x + count.width <= button.x
    app.wait_until(laid_out, timeout=10, message="the title, the count and the chevron apart")
    # Two lines of the title stand higher than the chevron.
    assert app.box(title).height > app.box(chevron).height, app.box(title)
    app.screenshot(section, name="collapsed-long-heading")

    _toggle(app, pane, f"{heading} again", "Expand section")
    section = app.wait_for(root=pane, role="heading", name=f"Section: {heading} again")
    app.wait_for(root=section, role="push button", name="Collapse section", timeout=10)


def _focused_in(app, root):
    return [node for node in app.find_all(root=root)
            if node.getState().contains(pyatspi.STATE_FOCUSED)]


def test_space_and_return_on_a_chevron_keep_the_focus_on_that_chevron(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Errands")
    # A click gives the chevron the keyboard focus as it collapses the section.
    _toggle(app, pane, "Errands", "Collapse section")
    _wait_collapsed(app, pane, "Errands")
    for key, label, wait in [("space", "Collapse section", _wait_expanded),
                             ("Return", "Expand section", _wait_collapsed),
                             ("space", "Collapse section", _wait_expanded)]:
        before = "Expand section" if label == "Collapse section" else "Collapse section"
        section = app.wait_for(root=pane, role="heading", name="Section: Errands", timeout=10)
        chevron = app.wait_for(root=section, role="push button", name=before, timeout=10)
        app.wait_until(lambda: chevron.getState().contains(pyatspi.STATE_FOCUSED), timeout=10,
                       message=f"the keyboard focus on the section's {before!r} button; it is "
                               f"on {[n.name for n in _focused_in(app, app.window())]}")
        app.key(key)
        wait(app, pane, "Errands")
    section = app.wait_for(root=pane, role="heading", name="Section: Errands", timeout=10)
    chevron = app.wait_for(root=section, role="push button", name="Collapse section")
    app.wait_until(lambda: chevron.getState().contains(pyatspi.STATE_FOCUSED), timeout=10,
                   message="the keyboard focus on the section's button after the last key")
    # The next section was left as it was.
    later = app.wait_for(root=pane, role="heading", name="Section: Later", timeout=10)
    app.wait_for(root=later, role="push button", name="Collapse section")


SLIDE_FRAME = re.compile(r"signpost event HeightSlideFrame (\d+)")


def _slide_frames(app) -> list[int]:
    return [int(found) for found in SLIDE_FRAME.findall(app.log_text())]


def _settled_top(app, accessible) -> int:
    """The top of `accessible` once it stops moving."""
    return app.settled_box(accessible).y


def _toggle_and_watch(app, pane, label, wait):
    """Clicks the Errands chevron labelled `label`, waits for the end state, and answers the
    progress of each frame the pane drew meanwhile and where the next section's heading ends."""
    shown_before = len(_slide_frames(app))
    _toggle(app, pane, "Errands", label)
    wait(app, pane, "Errands")
    app.wait_until(lambda: 100 in _slide_frames(app)[shown_before:], timeout=10,
                   message="the slide's last frame")
    later = app.wait_for(root=pane, role="heading", name="Section: Later")
    return _slide_frames(app)[shown_before:], _settled_top(app, later)


@pytest.mark.parametrize("animated", [True, False])
def test_collapsing_and_expanding_slides_the_rows_below_to_their_new_place(
        kestrow, tmp_path, animated):
    environment = motion_environment(tmp_path, animated)
    app = kestrow.start(notes={"Errands.kestrow": NOTE}, environment=environment)
    pane = app.wait_for(name="Rendered note")
    later = app.wait_for(root=pane, role="heading", name="Section: Later", timeout=10)
    expanded_top = _settled_top(app, later)

    if not animated:
        # The desktop's animations off: the rows go to their place at once, no frame between.
        _toggle(app, pane, "Errands", "Collapse section")
        _wait_collapsed(app, pane, "Errands")
        later = app.wait_for(root=pane, role="heading", name="Section: Later")
        assert _settled_top(app, later) < expanded_top
        _toggle(app, pane, "Errands", "Expand section")
        _wait_expanded(app, pane, "Errands")
        later = app.wait_for(root=pane, role="heading", name="Section: Later")
        assert _settled_top(app, later) == expanded_top
        assert _slide_frames(app) == []
        return

    # A frame drawn between the start and the end: the section part way collapsed, and part way
    # expanded. A machine too busy to draw a frame within the 0.2 s gets more tries; the end
    # state is checked every time.
    between = {"Collapse section": [], "Expand section": []}
    for _ in range(3):
        frames, collapsed_top = _toggle_and_watch(app, pane, "Collapse section", _wait_collapsed)
        assert collapsed_top < expanded_top
        assert frames == sorted(frames), frames
        between["Collapse section"].append(any(0 < frame < 100 for frame in frames))
        frames, top = _toggle_and_watch(app, pane, "Expand section", _wait_expanded)
        # The end is the one the pane had before: the next section where it stood.
        assert top == expanded_top
        between["Expand section"].append(any(0 < frame < 100 for frame in frames))
        if all(any(tries) for tries in between.values()):
            break
    assert all(any(tries) for tries in between.values()), between
    app.screenshot(pane, name="expanded-after-slide")


def test_the_metadata_row_slides_in_and_out_under_the_title(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "$ status=active\n# Plan\n+ book the hall\n"},
                        environment={"KESTROW_SIGNPOSTS": "1",
                                     "G_MESSAGES_DEBUG": "com.norv.Kestrow"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    heading = app.wait_for(root=pane, role="heading", name="Section: Plan", timeout=10)
    closed_top = _settled_top(app, heading)
    # Whether each change drew a frame part way (a busy machine gets a second round).
    slid = []
    for label, shown in [("Expand metadata", "Collapse metadata"),
                         ("Collapse metadata", "Expand metadata")] * 2:
        if len(slid) == 2 and all(slid):
            break
        drawn_before = len(_slide_frames(app))
        app.click(app.wait_for(root=pane, role="push button", name=label, timeout=10))
        app.wait_for(root=pane, role="push button", name=shown, timeout=10)
        app.wait_until(lambda: 100 in _slide_frames(app)[drawn_before:], timeout=10,
                       message="the slide's last frame")
        frames = _slide_frames(app)[drawn_before:]
        slid.append(any(0 < frame < 100 for frame in frames))
        heading = app.wait_for(root=pane, role="heading", name="Section: Plan")
        top = _settled_top(app, heading)
        if label == "Expand metadata":
            assert top > closed_top, (top, closed_top)
        else:
            assert top == closed_top, (top, closed_top)
    # The row slid in at least once, and out at least once.
    assert any(slid[0::2]) and any(slid[1::2]), slid
