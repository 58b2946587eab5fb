"""A Markdown file outside the vault handed to kestrow opens read-only in a preview window of its
own: its headings and tasks rendered, an "Import to Vault" button, the window controls revealed
from the top-left corner. Ctrl+Return (or the button) imports it as a note of the vault under a
title no note has, closes the preview and shows the note in the main window; closing the window
instead leaves the vault as it was."""

import os
import time

from PIL import ImageChops

from kestrow_e2e import Box, move_pointer

PLAN = "# Goals\n\n- [ ] Ship the preview\n- [x] Draw the plan\n\nSome words about it.\n"


def open_preview(kestrow, tmp_path):
    plan = tmp_path / "outside" / "Plan.md"
    plan.parent.mkdir()
    plan.write_text(PLAN, encoding="utf-8")
    app = kestrow.start(notes={"Inbox.kestrow": "# Inbox\n"}, arguments=[str(plan)])
    preview = app.wait_for(role="frame", name="Plan", timeout=30)
    return app, preview, plan


def test_an_outside_file_shows_rendered_in_a_preview_window(kestrow, tmp_path):
    app, preview, plan = open_preview(kestrow, tmp_path)
    app.wait_for(root=preview, role="heading", name="Section: Goals", timeout=20)
    app.wait_for(root=preview, role="panel", name="Task: Ship the preview")
    app.wait_for(root=preview, contains="Some words about it.")
    button = app.wait_for(root=preview, role="push button", name="Import to Vault")
    assert button is not None
    # Nothing was written: the vault holds only its own note, the file is untouched.
    assert app.note_names() == ["Inbox"]
    assert plan.read_text(encoding="utf-8") == PLAN


def test_import_makes_a_note_under_a_free_title_and_shows_it(kestrow, tmp_path):
    plan = tmp_path / "outside" / "Plan.md"
    plan.parent.mkdir()
    plan.write_text(PLAN, encoding="utf-8")
    # A note of the name is already there.
    app = kestrow.start(notes={"Inbox.kestrow": "# Inbox\n"}, arguments=[str(plan)], wait=False)
    (app.vault / "Plan.kestrow").write_text("someone else's plan\n", encoding="utf-8")
    # The main window opens on Inbox, so that only the preview is named Plan.
    old = time.time() - 3600
    os.utime(app.vault / "Plan.kestrow", (old, old))
    app.launch()
    preview = app.wait_for(role="frame", name="Plan", timeout=30)
    app.wait_for(root=preview, role="heading", name="Section: Goals", timeout=20)
    app.click(app.wait_for(root=preview, role="heading", name="Section: Goals"))
    app.key("ctrl+Return")
    app.wait_until(lambda: "Plan (2)" in app.note_names(), timeout=15,
                   message="the imported note written")
    imported = app.read_note("Plan (2)")
    assert "Ship the preview" in imported and "- [ ]" not in imported
    assert app.read_note("Plan") == "someone else's plan\n"
    assert plan.read_text(encoding="utf-8") == PLAN
    # The preview goes; the main window shows the new note.
    app.wait_until(lambda: app.find(role="frame", name="Plan") is None, timeout=10,
                   message="the preview window closing")
    window = app.window()
    app.wait_until(lambda: "Plan (2)" in window.name, timeout=15,
                   message="the imported note shown in the main window")
    app.wait_for(root=window, role="heading", name="Section: Goals", timeout=15)


def corner_shot(app, corner, name):
    return app.screenshot(box=corner, name=name).convert("L")


def test_the_corner_reveals_the_controls_and_close_ends_the_preview(kestrow, tmp_path):
    app, preview, _ = open_preview(kestrow, tmp_path)
    app.wait_for(root=preview, role="heading", name="Section: Goals", timeout=20)
    frame = app.box(preview)
    corner = Box(frame.x, frame.y, 100, 38)

    def move(dx, dy):
        move_pointer(frame.x + dx, frame.y + dy)

    move(300, 300)
    time.sleep(0.6)
    hidden = corner_shot(app, corner, "corner-hidden")
    # Passing through the corner faster than 0.3 s shows nothing.
    move(20, 15)
    move(300, 300)
    time.sleep(0.8)
    assert ImageChops.difference(hidden, corner_shot(app, corner, "corner-passed")).getbbox() \
        is None
    # Resting there shows the window controls.
    move(20, 15)
    time.sleep(1.0)
    assert ImageChops.difference(hidden, corner_shot(app, corner, "corner-shown")).getbbox() \
        is not None
    app.click(app.wait_for(root=preview, role="push button", name="Close"))
    app.wait_until(lambda: app.find(role="frame", name="Plan") is None, timeout=10,
                   message="the preview window closing")
    # The main window stays, and the vault is as it was.
    assert app.is_running()
    assert app.find(role="frame", name="Inbox") is not None
    assert app.note_names() == ["Inbox"]


def test_a_vault_note_handed_to_the_program_opens_in_the_main_window(kestrow, tmp_path):
    app = kestrow.start(notes={"Inbox.kestrow": "# Inbox\n", "Groceries.kestrow": "# Groceries\n"},
                        wait=False)
    # The older note is not the one the window opens on by itself.
    old = time.time() - 3600
    os.utime(app.note_path("Groceries.kestrow"), (old, old))
    app._arguments = [str(app.note_path("Groceries.kestrow"))]
    app.launch()
    main = app.wait_for(role="frame")
    app.wait_for(root=main, role="heading", name="Section: Groceries", timeout=30)
    # No preview: the file is the vault's own note.
    time.sleep(0.5)
    assert len(app.windows()) == 1
    assert app.note_names() == ["Groceries", "Inbox"]
