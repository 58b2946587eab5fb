"""Settings ▸ Data ▸ Backup: "Back Up All Notes as .zip…" asks where with the desktop's save
dialog ("Kestrow Export.zip" proposed); the archive written there holds every note of the vault in
the note copy format, replaces a file already at that path, and the section reads "Backed up
successfully."."""

import zipfile

from kestrow_e2e import wait_until


def _open_data_tab(app):
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Data"))
    app.wait_for(root=settings, role="label", name="BACKUP", timeout=10, showing=False)
    return settings


def test_back_up_all_notes_writes_every_note_into_the_chosen_zip(kestrow, tmp_path):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ ship it\n",
                               "Groceries.kestrow": "# Groceries\n- milk\n"},
                        settings={"copyFormat": "markdown"})
    app.wait_for(name="Rendered note", timeout=30)
    target = tmp_path / "backups" / "Kestrow Export.zip"
    target.parent.mkdir()
    target.write_bytes(b"an older backup")

    settings = _open_data_tab(app)
    app.activate(app.wait_for(root=settings, role="push button", name="Back Up All Notes as .zip…",
                              showing=False))
    # The save dialog proposes the archive's name; a typed path names the folder too.
    app.wait_for(role="text", text="Kestrow Export.zip", timeout=20)
    app.key("ctrl+a")
    app.type_text(str(target))
    app.key("Return")
    # GTK asks before replacing the file that is there.
    replace = app.wait_for(role="push button", timeout=20,
                           where=lambda button: "Replace" in button.name.split())
    app.click(replace)

    app.wait_for(root=settings, role="label", name="Backed up successfully.", timeout=30,
                 showing=False)
    assert zipfile.is_zipfile(target)
    with zipfile.ZipFile(target) as archive:
        names = sorted(name.split("/", 1)[1] for name in archive.namelist()
                       if "/" in name and not name.endswith("/"))
        assert names == ["Groceries.md", "Plan.md"], archive.namelist()
        plan = next(name for name in archive.namelist() if name.endswith("/Plan.md"))
        assert "ship it" in archive.read(plan).decode()
    # Nothing else is left beside the archive.
    assert [path.name for path in target.parent.iterdir()] == ["Kestrow Export.zip"]
