"""Other programs read notes through kestrow: URLs only while the settings allow it: with "Allow
read actions from other apps" ticked in Settings ▸ General, a get link opened by the desktop
answers at its x-success address with the note's text; unticked, the same link answers at its
x-error address that reads are disabled (also when the link is given on the command line of
a second kestrow); with "Allow write actions from other apps" ticked a create link makes the
note and answers with its name. The replies go to the desktop's handler of their scheme
(here a recorder registered for https)."""

import pathlib
import subprocess
import sys
import urllib.parse

import pyatspi

from kestrow_e2e import REPO
from test_markup_tables_locale import _scroll_into_view

PLAN = "# Plan\n+ buy stamps\n"
READS = "Allow read actions from other apps"
WRITES = "Allow write actions from other apps"


def _install_recorder(app) -> pathlib.Path:
    """A desktop entry for https links that appends each link it is given to a file."""
    replies = app.home / "replies.txt"
    script = app.home / "recorder.py"
    script.write_text(
        "import sys\n"
        f"with open({str(replies)!r}, 'a', encoding='utf-8') as out:\n"
        "    out.write(sys.argv[1] + '\\n')\n", encoding="utf-8")
    applications = app.data / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / "kestrow-test-recorder.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
        f"Exec={sys.executable} {script} %u\nMimeType=x-scheme-handler/https;\n",
        encoding="utf-8")
    with open(app.config / "mimeapps.list", "a", encoding="utf-8") as mimeapps:
        mimeapps.write("[Default Applications]\nx-scheme-handler/https=kestrow-test-recorder.desktop\n")
    return replies


def _replies(path: pathlib.Path) -> list[dict[str, str]]:
    if not path.exists():
        return []
    answers = []
    for line in path.read_text(encoding="utf-8").splitlines():
        query = urllib.parse.urlsplit(line).query
        answers.append(dict(urllib.parse.parse_qsl(query, keep_blank_values=True)))
    return answers


def _switch(app, settings, name):
    """The switch of a settings toggle row, scrolled into view (the Automation section sits low
    in the General panel)."""
    switch = app.wait_for(root=settings, role="check box", name=name, timeout=10)
    _scroll_into_view(app, settings, switch)
    return switch


def _open_settings(app):
    app.click(app.wait_for(role="menu item", name="Kestrow"))
    app.activate(app.wait_for(role="menu item", name="Settings\u2026"))
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.wait_for(root=settings, role="check box", name="Disable all automation", timeout=10)
    return settings


def test_reads_follow_the_automation_setting(kestrow):
    # On the program's own vault: a launch with a vault of its own runs as a separate instance,
    # which links never reach.
    app = kestrow.start(vault=None, wait=False)
    app.vault.mkdir(parents=True, exist_ok=True)
    app.note_path("Plan.kestrow").write_text(PLAN, encoding="utf-8")
    app.launch()
    env = dict(app._environment)
    subprocess.run([str(REPO / "scripts" / "install-desktop-entry"), str(app.program)],
                   env=env, check=True, timeout=60)
    replies = _install_recorder(app)

    settings = _open_settings(app)
    reads = _switch(app, settings, READS)
    app.click(reads)
    app.wait_until(lambda: reads.getState().contains(pyatspi.STATE_CHECKED),
                   timeout=10, message="reads allowed")

    subprocess.run(["gio", "open",
                    "kestrow://x-callback-url/get?name=Plan&x-success=https://example.com/cb"],
                   env=env, check=True, timeout=60)
    app.wait_until(lambda: len(_replies(replies)) == 1, timeout=30,
                   message="the success reply reached the recorder")
    answer = _replies(replies)[0]
    assert answer["text"] == PLAN
    assert answer["name"] == "Plan"
    assert "errorCode" not in answer

    app.click(reads)
    app.wait_until(lambda: not reads.getState().contains(pyatspi.STATE_CHECKED),
                   timeout=10, message="reads refused")
    # The link given on the program's command line reaches the running copy the same way.
    subprocess.run([str(app.program),
                    "kestrow://x-callback-url/get?name=Plan&x-error=https://example.com/err"],
                   env=env, check=True, timeout=60)
    app.wait_until(lambda: len(_replies(replies)) == 2, timeout=30,
                   message="the error reply reached the recorder")
    refusal = _replies(replies)[1]
    assert refusal["errorCode"] == "-1"
    assert refusal["errorReason"] == "reads-disabled"
    assert refusal["errorMessage"] == (
        "Read actions from other apps are disabled in Kestrow privacy settings.")
    assert "text" not in refusal

    # Writes have a switch of their own.
    writes = _switch(app, settings, WRITES)
    app.click(writes)
    app.wait_until(lambda: writes.getState().contains(pyatspi.STATE_CHECKED),
                   timeout=10, message="writes allowed")
    subprocess.run(["gio", "open", "kestrow://x-callback-url/create?title=Errand&text=milk"
                    "&open=no&x-success=https://example.com/made"],
                   env=env, check=True, timeout=60)
    app.wait_until(lambda: len(_replies(replies)) == 3, timeout=30,
                   message="the create reply reached the recorder")
    assert _replies(replies)[2] == {"name": "Errand", "title": "Errand"}
    assert "milk" in app.read_note("Errand.kestrow")
    # The note's text never reaches the log.
    assert "buy stamps" not in app.log_text()


def test_the_master_switch_disables_both_permission_switches(kestrow):
    app = kestrow.start()
    settings = _open_settings(app)
    master = _switch(app, settings, "Disable all automation")
    reads = _switch(app, settings, READS)
    writes = _switch(app, settings, WRITES)

    def enabled(switch):
        return switch.getState().contains(pyatspi.STATE_SENSITIVE)

    assert enabled(reads) and enabled(writes)
    app.click(master)
    app.wait_until(lambda: not enabled(reads) and not enabled(writes), timeout=10,
                   message="both permission switches reported disabled under the master switch")
    app.click(master)
    app.wait_until(lambda: enabled(reads) and enabled(writes), timeout=10,
                   message="both permission switches enabled again")
