"""Picture files dragged from another program onto the editor: each picture is copied into the
vault's "kestrow-media" under a new name and gets a media line of its own below the line it
was dropped on (several files make several lines, in order); a file that is no picture is left
out, and no line of the note changes."""

import re
import subprocess
import time

from PIL import Image

from drag_source import DragSource
from kestrow_e2e import EDITOR_FIRST_LINE_Y

NOTE = "# Baking\n@ cake.png\n+ buy flour\n- sift it twice\n"
MEDIA_LINE = re.compile(r"^@ (\S+\.(?:png|jpg))$")


def _picture(path, colour, kind="PNG"):
    Image.new("RGB", (24, 16), colour).save(path, kind)
    return path.read_bytes()


def _new_lines(app, before):
    """The note's lines that were not there before, and the note's lines without them."""
    lines = app.read_note("Baking").splitlines()
    added = [line for line in lines if line not in before]
    return added, [line for line in lines if line in before]


def _drop(app, files, at, dropped):
    """Drags `files` from another program onto `at` and waits until `dropped()` holds: the
    source serves the files after the release, so it stays until they were read."""
    source = DragSource.start(files)
    try:
        # Away from the editor: the source opens at the screen's corner, over the window.
        subprocess.run(["xdotool", "windowmove", source.window(), "800", "500"], check=True)
        time.sleep(0.3)
        source.drag_to(*at)
        app.wait_until(dropped, timeout=15, message="media lines for the dropped pictures")
    finally:
        source.stop()


def _check_copies(app, added, pictures):
    names = [MEDIA_LINE.match(line).group(1) for line in added]
    assert len(names) == len(pictures), added
    for name, (source, data) in zip(names, pictures):
        assert name != source.name, "a generated name, not the dropped file's own"
        assert name.endswith(source.suffix)
        assert (app.vault / "kestrow-media" / name).read_bytes() == data
    return names


def test_dropped_pictures_are_copied_into_the_vault_on_lines_of_their_own(kestrow):
    app = kestrow.start(notes={"Baking.kestrow": NOTE})
    (app.vault / "kestrow-media").mkdir(exist_ok=True)
    Image.new("RGB", (40, 30), (200, 120, 40)).save(app.vault / "kestrow-media" / "cake.png")
    window = app.window()
    app.wait_until(lambda: "Baking" in window.name, timeout=30, message="Baking open")
    app.click_editor()
    original = NOTE.splitlines()
    outside = app.root / "outside"
    outside.mkdir()
    orange = outside / "orange.png"
    orange_data = _picture(orange, (250, 140, 0))
    editor = app.box(app.editor())

    # One picture onto the first line of the text: its line comes right below that line.
    _drop(app, [orange], (editor.x + 120, editor.y + EDITOR_FIRST_LINE_Y),
          lambda: _new_lines(app, original)[0])
    added, kept = _new_lines(app, original)
    assert kept == original, "every line of the note is as it was"
    lines = app.read_note("Baking").splitlines()
    at = lines.index(added[0])
    assert 0 < at and lines[at - 1] in original, "a line of its own below a line of the note"
    _check_copies(app, added, [(orange, orange_data)])
    assert orange.read_bytes() == orange_data, "the dropped file itself stays"
    app.screenshot(name="picture-dropped")

    # Two pictures and a text file below the last line: two lines at the end, in order.
    before = app.read_note("Baking").splitlines()
    green, blue, text = outside / "green.png", outside / "blue.jpg", outside / "readme.txt"
    pictures = [(green, _picture(green, (20, 200, 60))), (blue, _picture(blue, (20, 60, 220),
                                                                          "JPEG"))]
    text.write_text("not media\n", encoding="utf-8")
    # Some lines' height below the note's last line, inside the window.
    _drop(app, [green, text, blue], (editor.x + 120, editor.y + EDITOR_FIRST_LINE_Y + 180),
          lambda: len(_new_lines(app, before)[0]) == 2)
    added, kept = _new_lines(app, before)
    assert kept == before
    assert app.read_note("Baking").splitlines()[-2:] == added
    _check_copies(app, added, pictures)
    media = sorted(path.name for path in (app.vault / "kestrow-media").iterdir())
    assert len(media) == 4 and not any(name.endswith(".txt") for name in media), media
    assert "file://" not in app.read_note("Baking")
