"""Notes in the desktop's overview search: the running program answers the shell's search
provider calls (org.gnome.Shell.SearchProvider2, here made with gdbus as the shell makes them)
from its search index in the data folder; choosing a result opens that note in the window, and
"more results" opens the note browser with the terms."""

import os
import subprocess
import time

from kestrow_e2e import wait_until

PROVIDER = ["--session", "--dest", "com.norv.Kestrow",
            "--object-path", "/com/norv/Kestrow/SearchProvider"]
INTERFACE = "org.gnome.Shell.SearchProvider2"


def provider_call(app, method, *arguments):
    """gdbus call of `method` on the running program; its printed answer, or None."""
    done = subprocess.run(["gdbus", "call", *PROVIDER, "--method", f"{INTERFACE}.{method}",
                           *arguments],
                          env=app._environment, capture_output=True, text=True, timeout=30)
    return done.stdout.strip() if done.returncode == 0 else None


def _start(kestrow, settings=None):
    """The program's own vault (so it owns its bus name) with "Plan" and the newer "Other",
    which the window opens."""
    app = kestrow.start(vault=None, wait=False, settings=settings)
    app.vault.mkdir(parents=True)
    app.note_path("Plan").write_text("# Plan\nbuy milk for the weekend\n", encoding="utf-8")
    app.note_path("Other").write_text("# Other\nnothing to see\n", encoding="utf-8")
    now = time.time()
    os.utime(app.note_path("Plan"), (now - 120, now - 120))
    app.launch()
    window = app.window()
    wait_until(lambda: "Other" in window.name, timeout=30, message="Other open in the window")
    return app, window


def test_a_note_found_from_the_overview_opens_in_the_window(kestrow):
    app, window = _start(kestrow)

    wait_until(lambda: provider_call(app, "GetInitialResultSet", "['plan']")
               == "(['note:Plan'],)", timeout=30, message="Plan found by the search provider")
    assert (app.data / "Kestrow" / "search-index.sqlite").exists()
    assert provider_call(app, "GetInitialResultSet", "['weekend']") == "(['note:Plan'],)"
    assert provider_call(app, "GetSubsearchResultSet", "['note:Plan']", "['plan', 'zzz']") \
        == "(@as [],)"
    assert provider_call(app, "GetResultMetas", "['note:Plan']") == \
        "([{'id': <'note:Plan'>, 'name': <'Plan'>, 'description': <'buy milk for the weekend'>}],)"

    assert provider_call(app, "ActivateResult", "note:Plan", "['plan']", "0") == "()"
    wait_until(lambda: "Plan" in window.name, timeout=15, message="Plan open in the window")
    app.wait_for(role="heading", name="Section: Plan", timeout=15)


def test_more_results_open_the_note_browser_with_the_terms(kestrow):
    app, _ = _start(kestrow)
    assert provider_call(app, "LaunchSearch", "['plan']", "0") == "()"
    browser = app.wait_for(name="Notes", timeout=15)
    app.wait_for(root=browser, name="Plan", timeout=10)


def test_an_index_file_not_made_yet_is_filled_whatever_version_the_settings_hold(kestrow):
    # An earlier index (kept in memory) recorded its version; the file on disk starts empty.
    app, _ = _start(kestrow, settings={"spotlightIndexSchemaVersion": 1})
    wait_until(lambda: provider_call(app, "GetInitialResultSet", "['milk']")
               == "(['note:Plan'],)", timeout=30, message="Plan found by the search provider")
