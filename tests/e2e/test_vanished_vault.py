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
