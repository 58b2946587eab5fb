"""The vault folder renamed away while Kestrow runs: nothing is lost, the window says the vault
is unavailable, and renaming it back brings everything back."""

import time

UNAVAILABLE = "The vault folder is unavailable"


def files_below(folder):
    return {path.relative_to(folder): path.read_bytes()
            for path in sorted(folder.rglob("*")) if path.is_file()}


def metadata_paths(app):
    path = app.data / "Kestrow" / "note-metadata.json"
    if not path.exists():
        return set()
    text = path.read_text(encoding="utf-8")
    return {path for path in ("Errands", "Plan") if f'"{path}"' in text}


def test_a_vanished_vault_loses_nothing_and_comes_back(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n",
                               "Plan.kestrow": "# Plan\n+ draft\n"})
    app.wait_for(role="panel", contains="Task:")
    app.wait_until(lambda: metadata_paths(app) == {"Errands", "Plan"}, timeout=10,
                   message="the notes' metadata written")
    before = files_below(app.vault)

    away = app.vault.with_name(app.vault.name + ".away")
    app.vault.rename(away)
    app.wait_for(contains=UNAVAILABLE, timeout=5)
    # Past the 30 s grace of outside deletions: nothing of the notes is dropped meanwhile.
    time.sleep(32)
    assert not app.vault.exists(), "the program made the vault folder again"
    assert files_below(away) == before
    assert metadata_paths(app) == {"Errands", "Plan"}

    away.rename(app.vault)
    app.wait_until(lambda: not app.find(contains=UNAVAILABLE), timeout=5,
                   message="the unavailable notice gone")
    assert files_below(app.vault) == before
    assert metadata_paths(app) == {"Errands", "Plan"}
    # The vault is live again: an outside change reaches the pane (whichever note is open).
    for name in ("Errands", "Plan"):
        path = app.note_path(name)
        path.write_text(path.read_text(encoding="utf-8") + "+ back again\n", encoding="utf-8")
    app.wait_for(role="panel", name="Task: back again", timeout=5)


def test_a_vault_folder_made_again_from_its_notes_alone_is_the_vault_again(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ p1\n"})
    app.wait_for(role="panel", name="Task: p1")
    # Gone (moved off, so its folder is not given again to the new one), then made anew with
    # the notes only, as a sync client downloading the folder again leaves it.
    app.vault.rename(app.vault.with_name("vault.old"))
    app.wait_for(contains=UNAVAILABLE, timeout=5)
    app.vault.mkdir()
    theirs = "# Plan\n+ p1\n+ outside into the new folder\n"
    app.note_path("Plan").write_text(theirs, encoding="utf-8")
    app.note_path("Newcomer").write_text("# Newcomer\n", encoding="utf-8")

    app.wait_until(lambda: not app.find(contains=UNAVAILABLE), timeout=10,
                   message="the unavailable notice gone")
    assert (app.vault / ".kestrow").is_dir(), "the vault's state folder made again"
    # Their version of the open note reaches the panes; what is typed next is saved with it.
    app.wait_for(role="panel", name="Task: outside into the new folder", timeout=10)
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("\n+ mine")
    app.wait_until(lambda: "+ mine" in app.read_note("Plan"), timeout=10,
                   message="the typed line in the file")
    assert app.read_note("Plan").startswith(theirs)
    assert app.read_note("Newcomer") == "# Newcomer\n"


def test_an_empty_folder_in_the_vaults_place_takes_no_typing(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ p1\n"})
    app.wait_for(role="panel", name="Task: p1")
    away = app.vault.with_name("vault.away")
    app.vault.rename(away)
    app.wait_for(contains=UNAVAILABLE, timeout=5)
    # An empty folder of the vault's name (an unmounted drive's mount point) is no vault.
    app.vault.mkdir()
    time.sleep(2)
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("\n+ typed while away")
    time.sleep(3)
    assert app.find(contains=UNAVAILABLE), "the notice stays"
    assert list(app.vault.iterdir()) == [], "nothing written into the empty folder"
    assert (away / "Plan.kestrow").read_text(encoding="utf-8") == "# Plan\n+ p1\n"
