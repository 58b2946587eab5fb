"""Settings ▸ Data ▸ Backup: "Back Up All Notes as .zip…" asks where with the desktop's save
dialog ("Kestrow Export.zip" proposed); the archive written there holds every note of the vault in
the note copy format, its pictures addressed in the open vault's media folder, replaces a file
already at that path, and the section reads "Backed up successfully.". The copy-format rows above
it store the chosen formats, and the "Native format" switch shows only for the Notes format."""

import json
import zipfile

from kestrow_e2e import wait_until


def _open_data_tab(app):
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Data"))
    app.wait_for(root=settings, role="label", name="BACKUP", timeout=10, showing=False)
    return settings


def _back_up_to(app, target):
    """Settings ▸ Data ▸ "Back Up All Notes as .zip…" saved at `target`; returns the settings.
    The save dialog proposes the archive's name; a typed path names the folder too."""
    settings = _open_data_tab(app)
    app.activate(app.wait_for(root=settings, role="push button", name="Back Up All Notes as .zip…",
                              showing=False))
    app.wait_for(role="text", text="Kestrow Export.zip", timeout=20)
    app.key("ctrl+a")
    app.type_text(str(target))
    app.key("Return")
    return settings


def test_back_up_all_notes_writes_every_note_into_the_chosen_zip(kestrow, tmp_path):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ ship it\n",
                               "Groceries.kestrow": "# Groceries\n- milk\n"},
                        settings={"copyFormat": "markdown"})
    app.wait_for(name="Rendered note", timeout=30)
    target = tmp_path / "backups" / "Kestrow Export.zip"
    target.parent.mkdir()
    target.write_bytes(b"an older backup")

    settings = _back_up_to(app, target)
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


def test_the_backup_addresses_pictures_in_the_vault_media_folder(kestrow, tmp_path):
    app = kestrow.start(notes={"Bake Day.kestrow": "# Bake Day\n@ crumb.png\n+ shape the loaf\n"},
                        settings={"copyFormat": "markdown"}, wait=False)
    (app.vault / "kestrow-media").mkdir()
    (app.vault / "kestrow-media" / "crumb.png").write_bytes(b"\x89PNG\r\n\x1a\n")
    app.launch()
    app.wait_for(name="Rendered note", timeout=30)
    target = tmp_path / "Kestrow Export.zip"

    settings = _back_up_to(app, target)
    app.wait_for(root=settings, role="label", name="Backed up successfully.", timeout=30,
                 showing=False)
    with zipfile.ZipFile(target) as archive:
        note = next(name for name in archive.namelist() if name.endswith("/Bake Day.md"))
        text = archive.read(note).decode()
    picture = (app.vault / "kestrow-media" / "crumb.png").as_uri()
    assert f"![crumb.png]({picture})" in text, text
    assert str(app.data / "Kestrow") not in text, text


def _choose(app, settings, name, title):
    """Opens the drop-down named `name` and clicks its item `title`. The open list is a window
    of its own beside the drop-down, at least as wide, its rows spaced as the list's labels
    report; the list is centred in that window."""
    import pyatspi
    from test_markup_tables_locale import _scroll_into_view, _wait_showing

    combo = app.wait_for(root=settings, role="combo box", name=name, showing=False)
    _scroll_into_view(app, settings, combo)
    button = app.box(combo)

    def opened():
        items = app.find_all(root=combo, role="label")[2:]
        if len(items) < 2 or title not in [item.name for item in items]:
            return None
        tops = [item.queryComponent().getExtents(pyatspi.WINDOW_COORDS).y for item in items]
        pitch = (tops[-1] - tops[0]) / (len(tops) - 1)
        if pitch <= 0:
            return None
        for box in app.x_windows():
            if (abs(box.x - button.x) < 40 and box.width >= button.width - 10
                    and len(items) * pitch <= box.height < len(items) * pitch + 80):
                return box, pitch, len(items), [item.name for item in items].index(title)
        return None

    app.click(combo)
    popup, pitch, rows, index = wait_until(opened, timeout=10, message=f"the list of {name} open")
    inset = (popup.height - pitch * rows) / 2
    app.click_at(popup.x + popup.width // 2, int(popup.y + inset + pitch * (index + 0.5)))
    _wait_showing(app, settings, name, title)


def test_the_copy_format_rows_store_their_choice_and_offer_the_native_switch(kestrow):
    from test_markup_tables_locale import _scroll_into_view

    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"})
    app.wait_for(name="Rendered note", timeout=30)
    settings = _open_data_tab(app)
    app.wait_for(root=settings, role="combo box", name="Format", showing=False)
    assert app.find(root=settings, name="Native format", showing=False) is None
    _choose(app, settings, "Format", "Apple Notes")
    native = app.wait_for(root=settings, name="Native format", role="check box", timeout=10,
                          showing=False)
    _scroll_into_view(app, settings, native)
    _choose(app, settings, "Images", "Plain URL / path")

    # The store is written at quit.
    app.stop()
    values = json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]
    assert values["copyFormat"] == {"string": "appleNotes"}
    assert values["imageCopyFormat"] == {"string": "url"}
