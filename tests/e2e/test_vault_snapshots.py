"""The program backs up its vault: a ZIP snapshot of the notes 5 s after launch, and none more
while nothing changed. A launch that names its vault on the command line takes none, and the data
settings show that folder as the vault and promise no snapshot."""

import hashlib
import json
import os
import time
import zipfile

from kestrow_e2e import Kestrow


def snapshot_folder(app):
    """The vault's folder in the application support folder: 16 hex digits of the SHA-256 of
    the vault's resolved path."""
    path = os.path.realpath(app.vault)
    digest = hashlib.sha256(path.encode("utf-8")).hexdigest()[:16]
    return app.data / "Kestrow" / "vault-snapshots" / digest


def archives(folder):
    return sorted(path.name for path in folder.glob("*.zip")) if folder.exists() else []


def test_the_vault_is_snapshotted_after_launch_and_only_again_when_it_changed(kestrow):
    app = kestrow.start(vault=None, wait=False)
    app.vault.mkdir(parents=True)
    app.note_path("Plan").write_text("# Plan\n+ ship the snapshots\n", encoding="utf-8")
    app.launch()
    app.wait_for(role="heading", name="Section: Plan")
    folder = snapshot_folder(app)

    app.wait_until(lambda: len(archives(folder)) == 1
                   and (folder / archives(folder)[0]).with_suffix(".json").exists(),
                   timeout=30, message="the launch snapshot and its metadata")
    archive = folder / archives(folder)[0]
    stem = archive.stem
    assert len(stem) == len("yyyyMMdd-HHmmss") and stem[8] == "-", stem
    with zipfile.ZipFile(archive) as opened:
        assert opened.testzip() is None
        names = opened.namelist()
        # One top folder named after the snapshot, the vault's files below it.
        assert all(name.startswith(stem + "/") for name in names), names
        assert opened.read(f"{stem}/Plan.kestrow").decode() == "# Plan\n+ ship the snapshots\n"
    metadata = json.loads(archive.with_suffix(".json").read_text())
    assert metadata["version"] == 1
    assert metadata["vaultPath"] == os.path.realpath(app.vault)
    assert metadata["noteCount"] >= 1
    assert metadata["zipBytes"] == archive.stat().st_size
    app.stop()

    # The next launch on the same home finds the vault as it was and adds no snapshot.
    again = Kestrow(app.program, app.root, app._environment, [])
    kestrow.started.append(again)
    again.launch()
    again.wait_for(role="heading", name="Section: Plan")
    time.sleep(8)
    assert archives(folder) == [archive.name]
    again.stop()

    # A changed note is snapshotted at the launch after.
    app.note_path("Plan").write_text("# Plan\n+ ship the snapshots\n+ and prune\n",
                                     encoding="utf-8")
    third = Kestrow(app.program, app.root, app._environment, [])
    kestrow.started.append(third)
    third.launch()
    third.wait_until(lambda: len(archives(folder)) == 2, timeout=30,
                     message="a second snapshot after the change")


def test_a_launch_that_names_its_vault_takes_no_snapshot_and_says_so(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"})
    app.wait_for(role="heading", name="Section: Plan")
    time.sleep(8)
    assert not (app.data / "Kestrow" / "vault-snapshots").exists()
    # The data settings name the folder in use and promise no snapshot.
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Data"))
    app.wait_for(root=settings, role="label", name=str(app.vault), showing=False, timeout=10)
    assert app.find(root=settings, role="label", name="Internal default (sandbox-protected)",
                    showing=False) is None
    app.wait_for(root=settings, role="label", showing=False, timeout=10,
                 contains="named at launch, so Kestrow takes no snapshot")
    assert app.find(root=settings, role="label", showing=False,
                    contains="snapshot of your notes shortly after launch") is None
