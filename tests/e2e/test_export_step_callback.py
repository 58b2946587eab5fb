"""Step replies of Bear and Ulysses: a kestrow://x-callback-url/export-step link that the
desktop hands to the running Kestrow goes to the step-wise export, whatever the automation
settings say. With
no export waiting it names no note to send to, ends at once, and the note identifier it carries
never reaches the log."""

import subprocess

from kestrow_e2e import REPO

NOTE_ID = "NOTE-ID-0815"


def test_a_step_reply_reaches_the_step_wise_export(kestrow):
    # On the program's own vault: a launch with a vault of its own runs as a separate instance,
    # which links never reach.
    app = kestrow.start(vault=None, environment={"G_MESSAGES_DEBUG": "com.norv.Kestrow"})
    env = dict(app._environment)
    subprocess.run([str(REPO / "scripts" / "install-desktop-entry"), str(app.program)],
                   env=env, check=True, timeout=60)

    subprocess.run(["gio", "open",
                    f"kestrow://x-callback-url/export-step?app=bear&identifier={NOTE_ID}"],
                   env=env, check=True, timeout=60)
    app.wait_until(lambda: "Export complete" in app.log_text(), timeout=30,
                   message="the reply reached the step-wise export")
    log = app.log_text()
    assert "handleCallback: id='<private>', gen=0, pending=0" in log
    assert "Note created: <private>" in log
    assert NOTE_ID not in log

    # A reply without an identifier ends the (absent) export with its own line.
    subprocess.run(["gio", "open", "kestrow://x-callback-url/export-step?app=ulysses"],
                   env=env, check=True, timeout=60)
    app.wait_until(lambda: "skipping 0 remaining steps" in app.log_text(), timeout=30,
                   message="the empty reply was refused")
    # Taken by the export: no URL action ran, no alert opened; the one window stays.
    assert app.is_running()
    assert len(app.windows()) == 1
    assert len(app.find_all(role="alert")) == 0 and len(app.find_all(role="dialog")) == 0
