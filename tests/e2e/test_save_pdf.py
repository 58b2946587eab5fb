"""File ▸ "Save as PDF…" writes the open note as a PDF a reader opens, with the pictures of the
vault's media folder in it; a folder that refuses the file shows "PDF export failed" under the
panes for a few seconds."""

import ctypes
import fcntl
import os
import pathlib
import shutil
import subprocess

import pytest

NOTE = "# Plan\n\n" + "".join(f"+ step {n} of the plan\n" for n in range(1, 81))


def open_save_dialog(app):
    app.wait_for(name="Rendered note")
    app.wait_for(role="heading", name="Section: Plan")
    app.click(app.wait_for(role="menu item", name="File"))
    item = app.wait_for(role="menu item", name="Save as PDF…", timeout=5)
    app.click_popup_item(item)
    # The desktop's save dialog, proposing the note's title as the name.
    return app.wait_for(role="text", text="Plan.pdf", timeout=20)


def pdf_pages(path: pathlib.Path) -> int:
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, check=True)
    for line in info.stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    raise AssertionError(f"pdfinfo gave no page count:\n{info.stdout}")


def type_path(app, path: pathlib.Path):
    # The name field holds the proposed name, selected: typing replaces it; a path names the
    # folder too.
    app.key("ctrl+a")
    app.type_text(str(path))
    app.key("Return")


def test_save_as_pdf_writes_a_pdf_of_the_note(kestrow, tmp_path):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    open_save_dialog(app)
    target = tmp_path / "out" / "Plan export.pdf"
    target.parent.mkdir()
    type_path(app, target)
    app.wait_until(lambda: target.exists() and target.stat().st_size > 0, timeout=30,
                   message="the PDF file")
    assert target.read_bytes().startswith(b"%PDF")
    assert pdf_pages(target) >= 2
    # Nothing else was left in the folder (the write goes through a temporary file).
    assert sorted(p.name for p in target.parent.iterdir()) == ["Plan export.pdf"]
    # A new user has no list of recently used files yet: taking the printer's temporary file
    # off that list asks the toolkit nothing it refuses.
    assert "gtk_recent_manager" not in app.log_text()


def pdf_image_sizes(path: pathlib.Path) -> list[tuple[int, int]]:
    """The width and height of every picture `pdfimages -list` finds in the PDF."""
    listed = subprocess.run(["pdfimages", "-list", str(path)], capture_output=True, text=True,
                            check=True)
    # Two header lines, then "page num type width height …" per picture.
    rows = [line.split() for line in listed.stdout.splitlines()[2:] if line.strip()]
    return [(int(row[3]), int(row[4])) for row in rows if row[2] == "image"]


def test_the_pdf_carries_the_note_pictures_from_the_vault_media_folder(kestrow, tmp_path):
    from PIL import Image

    app = kestrow.start(notes={"Bake Day.kestrow": "# Bake Day\n@ crumb.png\n+ shape the loaf\n"},
                        wait=False)
    media = app.vault / "kestrow-media"
    media.mkdir()
    Image.new("RGB", (120, 80), (200, 60, 20)).save(media / "crumb.png")
    # A picture of the same name in the application's own media folder must not be the one
    # printed: the open vault's comes first.
    own = app.data / "Kestrow" / "kestrow-media"
    own.mkdir(parents=True)
    Image.new("RGB", (30, 30), (20, 60, 200)).save(own / "crumb.png")
    app.launch()
    app.wait_for(name="Rendered note")
    app.wait_for(role="heading", name="Section: Bake Day")
    app.click(app.wait_for(role="menu item", name="File"))
    app.click_popup_item(app.wait_for(role="menu item", name="Save as PDF…", timeout=5))
    app.wait_for(role="text", text="Bake Day.pdf", timeout=20)
    target = tmp_path / "Bake Day.pdf"
    type_path(app, target)
    app.wait_until(lambda: target.exists() and target.stat().st_size > 0, timeout=30,
                   message="the PDF file")
    assert pdf_image_sizes(target) == [(120, 80)]
    text = subprocess.run(["pdftotext", str(target), "-"], capture_output=True, text=True,
                          check=True).stdout
    assert "shape the loaf" in text
    # The picture itself is drawn, not the broken-picture box with its name.
    assert "crumb.png" not in text


FS_IOC_GETFLAGS = 0x80086601
FS_IOC_SETFLAGS = 0x40086602
FS_IMMUTABLE_FL = 0x10


def set_read_only(folder: pathlib.Path, locked: bool) -> bool:
    """Makes the folder refuse new files: no write bits, and immutable for root (whom the bits
    do not stop). An immutable folder's bits cannot change: the flag goes first when unlocking."""
    if locked:
        folder.chmod(0o555)
    if os.geteuid() == 0:
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            flags = ctypes.c_int(0)
            fcntl.ioctl(fd, FS_IOC_GETFLAGS, flags)
            value = flags.value | FS_IMMUTABLE_FL if locked else flags.value & ~FS_IMMUTABLE_FL
            fcntl.ioctl(fd, FS_IOC_SETFLAGS, ctypes.c_int(value))
        except OSError:
            return False
        finally:
            os.close(fd)
    if not locked:
        folder.chmod(0o755)
        return True
    try:
        (folder / "probe").touch()
    except OSError:
        return True
    (folder / "probe").unlink()
    return False


def test_saving_into_a_read_only_folder_shows_the_error_line(kestrow, tmp_path):
    locked = tmp_path / "locked"
    locked.mkdir()
    if not set_read_only(locked, True):
        set_read_only(locked, False)
        pytest.skip("this file system cannot make a folder read-only")
    try:
        app = kestrow.start(notes={"Plan.kestrow": NOTE})
        open_save_dialog(app)
        type_path(app, locked / "Plan.pdf")
        app.wait_for(role="label", name="PDF export failed", timeout=30)
        assert list(locked.iterdir()) == []
        # The line clears itself after its five seconds.
        app.wait_until(lambda: app.find(role="label", name="PDF export failed") is None,
                       timeout=30, message="the error line to clear")
    finally:
        set_read_only(locked, False)
        shutil.rmtree(locked, ignore_errors=True)
