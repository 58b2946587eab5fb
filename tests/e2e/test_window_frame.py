"""The main window keeps its size: resized, then quit, it opens at that size on the next start; a
size kept from a larger screen opens within this one. Reference windows reopened at the start
leave the keyboard with the main window: what is typed after a click in its editor goes to the
note."""

import json
import os
import subprocess
import time

from kestrow_e2e import wait_until

# The screen of the journeys (conftest's SCREEN) and the shadow the toolkit draws around a window
# without a window manager, 5 pixels on each side, inside the X window (a first start's 600 x 400
# window is 610 x 410).
SCREEN = (1400, 900)
SHADOW = 10


def _windows(app) -> dict[str, tuple[int, int]]:
    """The program's visible X windows: id -> (width, height)."""
    found = {}
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)],
                         capture_output=True, text=True).stdout.split()
    for window in ids:
        shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in shown.split() if "=" in line)
        if "WIDTH" in values and "HEIGHT" in values:
            found[window] = (int(values["WIDTH"]), int(values["HEIGHT"]))
    return found


def _main_window(app) -> tuple[str, tuple[int, int]]:
    """The main window: the one with the editor's menus and no reference badge is the only one
    of its size here, so it is told apart by not being a reference window's 700 x 800."""
    def found():
        others = {key: size for key, size in _windows(app).items() if size != (700, 800)}
        return next(iter(others.items())) if len(others) == 1 else None
    return wait_until(found, timeout=20, message="the main window's X window")


def _kept_frame(app):
    values = json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]
    frame = values.get("windowFrame.main", {}).get("dict", {})
    return {key: next(iter(value.values())) for key, value in frame.items()}


def test_the_main_window_opens_at_the_size_it_had_when_the_program_quit(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"})
    window, size = _main_window(app)
    assert size == (610, 410), "a first start opens at the scene's 600 x 400"
    subprocess.run(["xdotool", "windowsize", window, "1300", "850"], check=True)
    wait_until(lambda: _windows(app).get(window) == (1300, 850), timeout=10,
               message="the window resized")
    app.key("ctrl+q")
    app.wait_exit(timeout=20)
    kept = _kept_frame(app)
    assert kept["maximized"] is False
    assert 1300 - SHADOW <= kept["width"] <= 1300 and 850 - SHADOW <= kept["height"] <= 850

    # Back at that size, and a start that changes nothing keeps it as it was (the window does
    # not creep by its shadow on every start).
    for _ in range(2):
        app.launch()
        app.window()
        wait_until(lambda: (1300, 850) in _windows(app).values(), timeout=20,
                   message="the window back at 1300 x 850")
        app.key("ctrl+q")
        app.wait_exit(timeout=20)
        assert _kept_frame(app) == kept


def test_a_size_kept_from_a_larger_screen_opens_within_this_screen(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"}, settings={
        "windowFrame.main": {"width": 2560, "height": 1440, "maximized": False}})
    _, (width, height) = _main_window(app)
    assert 1300 < width <= SCREEN[0] and 850 < height <= SCREEN[1]


def test_reopened_reference_windows_leave_the_keyboard_with_the_main_window(kestrow):
    app = kestrow.start(notes={"Inbox.kestrow": "# Inbox\n", "Plan.kestrow": "# Goals\n"},
                        wait=False)
    old = time.time() - 600
    os.utime(app.note_path("Plan.kestrow"), (old, old))
    support = app.data / "Kestrow"
    support.mkdir(parents=True, exist_ok=True)
    (support / "reference-windows.json").write_text(
        json.dumps({"schemaVersion": 1, "entries": [{"vaultPath": "Plan"}]}), encoding="utf-8")
    app.launch()
    wait_until(lambda: (700, 800) in _windows(app).values(), timeout=30,
               message="the reference window reopened")
    main, _ = _main_window(app)
    wait_until(lambda: subprocess.run(["xdotool", "getwindowfocus"], capture_output=True,
                                      text=True).stdout.strip() == main,
               timeout=10, message="the keyboard with the main window")

    wait_until(lambda: any("Inbox" in frame.name for frame in app.windows()), timeout=30,
               message="Inbox open in the main window")
    app.click_editor()
    app.type_text(" typed in the main window")
    app.wait_until(lambda: "typed in the main window" in app.read_note("Inbox.kestrow"),
                   timeout=10, message="the typed text in the note's file")
    assert (700, 800) in _windows(app).values(), "the reference window stays open"
