"""Other programs and scripts reach the notes over the session bus: the running program's
com.norv.Kestrow.Automation1 object (called here with gdbus as a script would) creates, extends
and reads notes while the automation settings allow it, and answers with the settings' refusal
otherwise; the launcher's actions (gapplication, as the desktop entry's actions run them) open
today's note and the note browser in the window, and make a new note there."""

import datetime
import os
import signal
import subprocess

from kestrow_e2e import wait_until

OBJECT = ["--session", "--dest", "com.norv.Kestrow",
          "--object-path", "/com/norv/Kestrow/Automation1"]
INTERFACE = "com.norv.Kestrow.Automation1"
ALLOWED = {"allowInboundAutomationReads": True, "allowInboundAutomationWrites": True}


def intent(app, method, *arguments):
    """gdbus call of `method`: (answer, error text) as gdbus prints them."""
    done = subprocess.run(["gdbus", "call", *OBJECT, "--method", f"{INTERFACE}.{method}",
                           "--", *arguments],
                          env=app._environment, capture_output=True, text=True, timeout=30)
    return (done.stdout.strip() if done.returncode == 0 else None), done.stderr.strip()


def _start(kestrow, settings):
    """The program's own vault (so it owns its bus name) with "Plan", open in the window."""
    app = kestrow.start(vault=None, wait=False, settings=settings)
    app.vault.mkdir(parents=True)
    app.note_path("Plan").write_text("# Plan\nbuy milk\n", encoding="utf-8")
    app.launch()
    window = app.window()
    wait_until(lambda: "Plan" in window.name, timeout=30, message="Plan open in the window")
    def answered():
        answer, error = intent(app, "TypeOptions")
        return answer is not None or f"{INTERFACE}.Error." in error
    wait_until(answered, timeout=30, message="the automation object on the bus")
    return app, window


def test_a_script_creates_extends_and_reads_a_note(kestrow):
    app, window = _start(kestrow, ALLOWED)

    created, error = intent(app, "CreateNote", "Idea", "x", "")
    assert created is not None, error
    assert created.startswith("(('Idea', 'Idea', '"), created
    wait_until(lambda: app.note_path("Idea").exists(), timeout=10, message="Idea.kestrow")
    assert app.read_note("Idea") == "x"

    # A taken title is never replaced: the new note takes the next free one.
    again, error = intent(app, "CreateNote", "Idea", "y", "")
    assert again is not None and again.startswith("(('Idea (2)',"), (again, error)
    assert app.read_note("Idea") == "x"

    assert intent(app, "AppendText", "Idea", "more", "")[0] == "()"
    wait_until(lambda: app.read_note("Idea") == "x\nmore", timeout=10, message="text added")
    assert intent(app, "GetNoteContent", "Idea", "raw") == ("('x\\nmore',)", "")

    # Opening it shows it in the window.
    assert intent(app, "OpenNote", "Idea") == ("()", "")
    wait_until(lambda: "Idea" in window.name and "(2)" not in window.name, timeout=15,
               message="Idea open in the window")

    matching, _ = intent(app, "EntitiesMatching", "IDE")
    assert "'Idea'" in matching and "'Idea (2)'" in matching and "'Plan'" not in matching
    assert "'Task'" in intent(app, "TypeOptions")[0]

    # Outside input is checked: an unknown format and a negative line are refused as such.
    _, error = intent(app, "GetNoteContent", "Idea", "pdf")
    assert "org.freedesktop.DBus.Error.InvalidArgs" in error
    _, error = intent(app, "StartTimers", "Idea", "-3")
    assert "org.freedesktop.DBus.Error.InvalidArgs" in error
    _, error = intent(app, "GetNoteContent", "Gone", "")
    assert f"{INTERFACE}.Error.NoteNotFound" in error and "Note not found" in error


def test_a_script_is_refused_what_the_settings_do_not_allow(kestrow):
    app, _ = _start(kestrow, {})

    _, error = intent(app, "ListNotes", "")
    assert f"{INTERFACE}.Error.ReadsDisabled" in error
    assert "Read actions from other apps are disabled in Kestrow privacy settings." in error
    _, error = intent(app, "CreateNote", "Idea", "x", "")
    assert f"{INTERFACE}.Error.WritesDisabled" in error
    assert not app.note_path("Idea").exists()


def test_the_launcher_actions_create_a_note_open_todays_note_and_the_note_browser(kestrow):
    app, window = _start(kestrow, ALLOWED)
    today = datetime.date.today().isoformat()

    subprocess.run(["gapplication", "action", "com.norv.Kestrow", "open-daily-note"],
                   env=app._environment, check=True, timeout=30)
    wait_until(lambda: app.note_path(today).exists(), timeout=15, message="today's note made")
    wait_until(lambda: today in window.name, timeout=15, message="today's note in the window")

    subprocess.run(["gapplication", "action", "com.norv.Kestrow", "create-note"],
                   env=app._environment, check=True, timeout=30)
    wait_until(lambda: app.note_path("Untitled").exists(), timeout=15, message="a new note made")
    wait_until(lambda: "Untitled" in window.name, timeout=15, message="the new note in the window")

    subprocess.run(["gapplication", "action", "com.norv.Kestrow", "search-notes"],
                   env=app._environment, check=True, timeout=30)
    browser = app.wait_for(name="Notes", timeout=15)
    app.wait_for(root=browser, name="Plan", timeout=10)


def test_a_call_starts_the_program_without_a_window_when_it_is_not_running(kestrow):
    """The session bus starts the program through its service file (as the desktop's D-Bus
    activation does) and the call is answered by that windowless run."""
    app = kestrow.start(vault=None, wait=False, settings=ALLOWED)
    app.vault.mkdir(parents=True)
    pid_file = app.root / "service.pid"
    wrapper = app.root / "kestrow-service"
    wrapper.write_text(
        "#!/bin/sh\n"
        f"echo $$ > {pid_file}\n"
        'export DBUS_SESSION_BUS_ADDRESS="$DBUS_STARTER_ADDRESS"\n'
        f"exec {app.program} --gapplication-service > {app.log_path} 2>&1\n", encoding="utf-8")
    wrapper.chmod(0o755)
    services = app.data / "dbus-1" / "services"
    services.mkdir(parents=True)
    (services / "com.norv.Kestrow.service").write_text(
        f"[D-BUS Service]\nName=com.norv.Kestrow\nExec={wrapper}\n", encoding="utf-8")
    environment = {key: value for key, value in app._environment.items()
                   if key != "DBUS_SESSION_BUS_ADDRESS"}
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           env=environment, stdout=subprocess.PIPE, text=True)
    try:
        address = bus.stdout.readline().strip()
        caller = dict(app._environment, DBUS_SESSION_BUS_ADDRESS=address)
        done = subprocess.run(["gdbus", "call", *OBJECT, "--timeout", "120", "--method",
                               f"{INTERFACE}.CreateNote", "--", "Idea", "x", ""],
                              env=caller, capture_output=True, text=True, timeout=150)
        assert done.returncode == 0, done.stderr
        assert done.stdout.startswith("(('Idea', 'Idea', '")
        wait_until(lambda: app.note_path("Idea").exists(), timeout=10, message="Idea.kestrow")
        assert app.read_note("Idea") == "x"
    finally:
        if pid_file.exists():
            try:
                os.kill(int(pid_file.read_text().strip()), signal.SIGTERM)
            except (ProcessLookupError, ValueError):
                pass
        bus.terminate()
        bus.wait(timeout=10)
