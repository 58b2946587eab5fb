"""Ticking a task in the rendered pane fades the row to its completed look (the green check,
the struck-through faint words) and unticking fades it back: the row ends as the note says, the
pane draws frames part way between, and with the desktop's animations off it switches at once."""

import re

import pytest

from kestrow_e2e import motion_environment, move_pointer

NOTE = "# Errands\n+ buy stamps\n+ post the letter\n"
FADE_FRAME = re.compile(r"signpost event CompletionFadeFrame (\d+)")


def _fade_frames(app) -> list[int]:
    return [int(found) for found in FADE_FRAME.findall(app.log_text())]


def _tick(app, pane):
    row = app.wait_for(root=pane, role="panel", contains="Task: buy stamps", timeout=10)
    move_pointer(1, 1)
    box = app.settled_box(row)
    app.click_at(box.x + 12, box.y + box.height // 2)


def _wait_shown(app, pane, completed: bool):
    def shown():
        row = app.find(root=pane, role="panel", contains="Task: buy stamps")
        return row is not None and (row.description == "Completed") == completed
    state = "completed" if completed else "open"
    app.wait_until(shown, timeout=10, message=f"the task shown {state}")


@pytest.mark.parametrize("animated", [True, False])
def test_ticking_a_task_fades_it_to_completed_and_back(kestrow, tmp_path, animated):
    environment = motion_environment(tmp_path, animated)
    app = kestrow.start(notes={"Errands.kestrow": NOTE}, environment=environment)
    pane = app.wait_for(name="Rendered note", timeout=30)

    # Whether each change drew a frame part way (a busy machine gets a second round).
    faded = []
    for completed in (True, False) * 2:
        if len(faded) == 2 and (all(faded) or not animated):
            break
        drawn_before = len(_fade_frames(app))
        _tick(app, pane)
        _wait_shown(app, pane, completed)
        if completed:
            app.wait_until(lambda: "+ buy stamps\n- buy stamps\n" in app.read_note("Errands"),
                           timeout=10, message="the completing line written under the task")
        else:
            app.wait_until(lambda: app.read_note("Errands") == NOTE, timeout=10,
                           message="the completing line taken away")
        if animated:
            app.wait_until(lambda: 100 in _fade_frames(app)[drawn_before:], timeout=10,
                           message="the fade's last frame")
            frames = _fade_frames(app)[drawn_before:]
            faded.append(any(0 < frame < 100 for frame in frames))
        else:
            faded.append(False)
    if animated:
        # The task faded to completed at least once, and back at least once.
        assert any(faded[0::2]) and any(faded[1::2]), faded
    else:
        assert _fade_frames(app) == []
    row = app.wait_for(root=pane, role="panel", contains="Task: buy stamps")
    app.screenshot(row, name="task-open-again")
