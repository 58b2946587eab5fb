"""Notes made, copied and deleted from the window's menus: File > New Note writes an empty note named
after today's date, Duplicate Note writes "<title> (2)" with the note's text beside it, and Delete
Note moves the note to the Trash, with the picture no other note uses while
"autoDeleteOrphanedMedia" is on; a picture another note shows stays."""

import datetime
import io
import os
import time

from PIL import Image

from kestrow_e2e import wait_until


def _png() -> bytes:
    buffer = io.BytesIO()
    Image.new("RGB", (8, 8), (200, 40, 40)).save(buffer, format="PNG")
    return buffer.getvalue()


def _start(kestrow, notes, newest, media=(), settings=None):
    app = kestrow.start(notes=notes, settings=settings, wait=False)
    folder = app.vault / "kestrow-media"
    folder.mkdir(exist_ok=True)
    for name in media:
        (folder / name).write_bytes(_png())
    now = time.time()
    for name in notes:
        stamp = now if name == f"{newest}.kestrow" else now - 600
        os.utime(app.note_path(name), (stamp, stamp))
    app.launch()
    window = app.window()
    wait_until(lambda: newest in window.name, timeout=30, message=f"{newest} open in the window")
    return app, window


def _menu(app, menu, item):
    app.click(app.wait_for(role="menu item", name=menu))
    app.click_popup_item(app.wait_for(role="menu item", name=item, timeout=5))


def _trash(app):
    return app.data / "Trash" / "files"


def test_new_note_and_duplicate_from_the_note_menu(kestrow):
    app, window = _start(kestrow, {"Plan.kestrow": "Plan\n- first step\n"}, "Plan")

    _menu(app, "Note", "Duplicate Note")
    wait_until(lambda: "Plan (2)" in app.note_names(), timeout=15, message="the copy written")
    assert app.read_note("Plan (2)") == "Plan\n- first step\n"
    assert app.read_note("Plan") == "Plan\n- first step\n"
    app.key("Escape")
    app.key("Escape")

    today = datetime.date.today().isoformat()
    _menu(app, "File", "New Note")
    wait_until(lambda: today in app.note_names(), timeout=15, message="the new note written")
    assert app.read_note(today) == ""
    wait_until(lambda: today in window.name, timeout=15, message="the new note open")
    _menu(app, "File", "New Note")
    wait_until(lambda: f"{today} (2)" in app.note_names(), timeout=15,
               message="a second new note of the day")
    files = app.note_names()
    assert files == sorted(["Plan", "Plan (2)", today, f"{today} (2)"])


def test_delete_note_takes_the_picture_only_it_used_to_the_trash(kestrow):
    notes = {
        "Plan.kestrow": "Plan\n@ only.png\n@ shared.png\n",
        "Other.kestrow": "Other\n@ kestrow-media/shared.png\n",
    }
    app, window = _start(kestrow, notes, "Plan", media=("only.png", "shared.png"),
                         settings={"autoDeleteOrphanedMedia": True})
    _menu(app, "Note", "Delete Note\u2026")
    wait_until(lambda: "Plan" not in app.note_names(), timeout=15, message="Plan deleted")
    trash = _trash(app)
    wait_until(lambda: (trash / "Plan.kestrow").exists(), timeout=10, message="Plan in the Trash")
    assert (trash / "Plan.kestrow").read_text(encoding="utf-8") == notes["Plan.kestrow"]
    wait_until(lambda: (trash / "only.png").exists(), timeout=10,
               message="the picture only Plan used in the Trash")
    assert not (app.vault / "kestrow-media" / "only.png").exists()
    assert (app.vault / "kestrow-media" / "shared.png").exists()
    assert not (trash / "shared.png").exists()
    wait_until(lambda: "Other" in window.name, timeout=15, message="the next note open")


def test_delete_note_leaves_pictures_alone_while_the_cleanup_is_off(kestrow):
    notes = {"Plan.kestrow": "Plan\n@ only.png\n", "Other.kestrow": "Other\n"}
    app, window = _start(kestrow, notes, "Plan", media=("only.png",))
    _menu(app, "Note", "Delete Note\u2026")
    trash = _trash(app)
    wait_until(lambda: (trash / "Plan.kestrow").exists(), timeout=15, message="Plan in the Trash")
    assert (app.vault / "kestrow-media" / "only.png").exists()
    assert not (trash / "only.png").exists()
