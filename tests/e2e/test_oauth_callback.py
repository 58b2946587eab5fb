"""Sign-in callbacks: a kestrow://oauth/ link that the browser hands to the desktop reaches the
running Kestrow through its desktop entry, goes to the sign-in (none is waiting here), never to
the URL actions, and its code never reaches the log."""

import subprocess

from kestrow_e2e import REPO

CODE = "SECRET-CODE-4711"


def test_a_sign_in_callback_reaches_the_running_program_unlogged(kestrow):
    # On the program's own vault: a launch with a vault of its own runs as a separate instance,
    # which links never reach.
    app = kestrow.start(vault=None, environment={"G_MESSAGES_DEBUG": "com.norv.Kestrow"})
    env = dict(app._environment)
    # The desktop entry as scripts/run installs it: kestrow: links go to this program.
    subprocess.run([str(REPO / "scripts" / "install-desktop-entry"), str(app.program)],
                   env=env, check=True, timeout=60)
    handler = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/kestrow"],
                             env=env, capture_output=True, text=True, timeout=30)
    assert handler.stdout.strip() == "com.norv.Kestrow.desktop"

    subprocess.run(["gio", "open", f"kestrow://oauth/todoist?code={CODE}&state=ABC"], env=env,
                   check=True, timeout=60)
    app.wait_until(lambda: "OAuth callback arrived with no sign-in waiting" in app.log_text(),
                   timeout=30, message="the callback reached the sign-in")
    log = app.log_text()
    assert "Received URL: " in log
    assert CODE not in log
    assert "ABC" not in log
    # Taken by the sign-in: no URL action ran, no alert opened; the one window stays.
    assert app.is_running()
    assert len(app.windows()) == 1
    assert len(app.find_all(role="alert")) == 0 and len(app.find_all(role="dialog")) == 0
