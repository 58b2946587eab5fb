"""Pictures reach the capture bar: a picture copied by another program and Capture > Capture
Clipboard, or a picture file dragged from another program onto the open bar, is staged for the
capture (its media line in the field); Return moves it into the vault's media folder and writes
the line into the note open in the editor. The dragged file itself stays where it was."""

import re
import subprocess
import time

import pyatspi
from PIL import Image

from drag_source import DragSource
from kestrow_e2e import wait_until

PANEL_TITLE = "Text Capture"
MEDIA_LINE = re.compile(r"^@ (\S+\.png)$", re.MULTILINE)


def _visible_panels():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{PANEL_TITLE}$"],
                           capture_output=True, text=True)
    return [line for line in found.stdout.split() if line]


def _panel_centre(window_id):
    shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id],
                           capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in shown.split() if "=" in line)
    return (int(values["X"]) + int(values["WIDTH"]) // 2,
            int(values["Y"]) + int(values["HEIGHT"]) // 2)


def _picture(path, colour):
    Image.new("RGB", (24, 16), colour).save(path, "PNG")
    return path.read_bytes()


def _start(kestrow):
    app = kestrow.start(notes={"Trip.kestrow": "# Trip\nday one\n"})
    window = app.window()
    wait_until(lambda: "Trip" in window.name, timeout=30, message="Trip open in the window")
    app.click_editor()
    return app


def _menu(app, item):
    app.click(app.wait_for(role="menu item", name="Capture"))
    app.click_popup_item(app.wait_for(role="menu item", name=item, timeout=5))
    wait_until(lambda: _visible_panels(), timeout=10, message="the capture panel shown")
    field = app.wait_for(name="Capture bar input", timeout=10)
    app.wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED),
                   timeout=10, message="the keyboard focus in the capture field")
    # The capture page takes keys once it has drawn its field.
    app.wait_page_drawn(field, _visible_panels()[0])


def _staged_names(app):
    """The pictures waiting in a staging folder (the vault's, or the program's own)."""
    folders = (app.vault / "kestrow-media" / ".staging",
               app.data / "Kestrow" / "kestrow-media" / ".staging")
    return sorted(path.name for folder in folders if folder.is_dir()
                  for path in folder.glob("*.png"))


def _submit_and_check(app, picture):
    """Return captures the staged picture: its line ends the note and the file, with the
    picture's bytes, lies in the vault's media folder under the name the line gives."""
    app.key("Return")
    wait_until(lambda: not _visible_panels(), timeout=10, message="the capture panel hidden")
    app.wait_until(lambda: MEDIA_LINE.search(app.read_note("Trip")), timeout=15,
                   message="a media line in Trip")
    note = app.read_note("Trip")
    assert note.startswith("# Trip\nday one\n")
    name = MEDIA_LINE.search(note).group(1)
    assert note.rstrip().endswith("@ " + name)
    stored = app.vault / "kestrow-media" / name
    app.wait_until(stored.exists, timeout=10, message=f"{name} in the media folder")
    assert stored.read_bytes() == picture
    return name


def test_a_copied_picture_is_captured_into_the_media_folder(kestrow):
    app = _start(kestrow)
    picture = _picture(app.root / "copied.png", (200, 40, 40))
    # xclip stays behind to serve the picture until another owner takes the clipboard.
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i",
                    str(app.root / "copied.png")], check=True)
    _menu(app, "Capture Clipboard")
    app.screenshot(name="clipboard-picture-staged")
    _submit_and_check(app, picture)


def test_a_picture_dragged_onto_the_bar_is_captured_and_its_file_kept(kestrow):
    app = _start(kestrow)
    outside = app.root / "holiday.png"
    picture = _picture(outside, (40, 120, 200))
    source = DragSource.start([outside])
    try:
        _menu(app, "Open Text Capture")
        app.type_text("beach")
        time.sleep(0.3)
        source.drag_to(*_panel_centre(_visible_panels()[0]))
        # The dropped picture's line joins the typed text on a line of its own.
        app.screenshot(name="dropped-picture-staged")
        time.sleep(1.0)
        # Back in the field for Return: the drag left the pointer over the bar.
        name = _submit_and_check(app, picture)
    finally:
        source.stop()
    note = app.read_note("Trip")
    assert note.rstrip().endswith("beach\n@ " + name)
    # A copy was staged and moved: the user's own file stays.
    assert outside.read_bytes() == picture
    assert _staged_names(app) == []
