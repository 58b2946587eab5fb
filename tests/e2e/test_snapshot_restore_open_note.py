"""A full snapshot restore that sends the open note to the Trash moves the window to the first
note left, as deleting the note does: typing afterwards goes to that note, and the trashed note
never comes back into the vault."""

import hashlib
import json
import os
import zipfile

import pyatspi

from kestrow_e2e import start_with_newest, wait_until

STAMP = "20240305-140709"
OLD_PLAN = "# Plan\n+ the snapshot's plan\n"
NEW_PLAN = "# Plan\n+ today's plan\n"
BAKING = "# Baking\n+ sourdough\n"


def _write_snapshot(app, notes: dict[str, str]):
    """A snapshot archive as the program writes them, with its metadata beside it."""
    path = os.path.realpath(app.vault)
    folder = app.data / "Kestrow" / "vault-snapshots" / hashlib.sha256(
        path.encode("utf-8")).hexdigest()[:16]
    folder.mkdir(parents=True)
    archive = folder / f"{STAMP}.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as opened:
        for name, text in notes.items():
            opened.writestr(f"{STAMP}/{name}", text)
    metadata = {
        "version": 1,
        "createdAt": "2024-03-05T14:07:09Z",
        "vaultPath": path,
        "manifestHash": "0" * 64,
        "noteCount": len(notes),
        "sidecarCount": 0,
        "skippedDatalessPaths": [],
        "zipBytes": archive.stat().st_size,
    }
    (folder / f"{STAMP}.json").write_text(json.dumps(metadata), encoding="utf-8")


def _restore_the_snapshot(app, settings):
    app.activate(app.wait_for(root=settings, role="push button", name="Restore…", timeout=10))
    alert = app.wait_for(name="Restore Snapshot", timeout=10)
    dialog = alert
    while dialog is not None and dialog.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT,
                                                          pyatspi.ROLE_FRAME):
        dialog = dialog.parent
    # The dialog's buttons read their label twice to AT-SPI ("Restore Restore").
    app.activate(app.wait_for(root=dialog, role="push button",
                              where=lambda button: button.name.split()[0] == "Restore"))


def test_a_restore_that_trashes_the_open_note_leaves_it_and_typing_never_brings_it_back(kestrow):
    app = start_with_newest(kestrow, "Baking", {"Plan.kestrow": NEW_PLAN,
                                                "Errands.kestrow": "# Errands\n",
                                                "Baking.kestrow": BAKING}, launch=False)
    _write_snapshot(app, {"Plan.kestrow": OLD_PLAN, "Errands.kestrow": "# Errands\n"})
    app.launch()
    window = app.window()
    wait_until(lambda: "Baking" in window.name, timeout=30, message="Baking open in the window")
    app.wait_for(name="Rendered note", timeout=30)

    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Data"))
    _restore_the_snapshot(app, settings)
    app.wait_for(root=settings, role="label", name="Restored 2 notes from the snapshot.",
                 timeout=30)
    trashed = app.data / "Trash" / "files" / "Baking.kestrow"
    assert trashed.read_text(encoding="utf-8") == BAKING
    assert "Baking" not in app.note_names()
    # The restored Plan is the newest note left.
    wait_until(lambda: "Plan" in window.name, timeout=15, message="Plan open in the window")
    app.key("Escape")
    wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
               message="the settings closed by Escape")

    app.click_editor()
    app.type_text("+ typed after restore")
    wait_until(lambda: app.read_note("Plan") == OLD_PLAN + "+ typed after restore",
               timeout=15, message="the typing saved into Plan")
    assert "Baking" not in app.note_names(), app.note_names()
    assert trashed.read_text(encoding="utf-8") == BAKING
