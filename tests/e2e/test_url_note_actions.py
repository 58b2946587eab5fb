"""kestrow: links that change the vault keep the window and the vault's files in step: a delete
of the note open in the window moves the window to another note, as deleting it from the menu
does, and typing afterwards never brings the deleted note back; a create whose title holds a
"/" makes a note that a get reads back and the note switcher opens."""

import os
import subprocess
import time
import urllib.parse

from kestrow_e2e import REPO, wait_until
from test_url_actions import _install_recorder, _replies

KEEP = "# Keep Me\n+ the kept line\n"
OTHER = "# Other\n"
PLAN = "# Plan\n+ buy stamps\n"
ALLOWED = {"allowInboundAutomationReads": True, "allowInboundAutomationWrites": True}


def _start_on_own_vault(kestrow, notes: dict[str, str], newest: str):
    """The program on its own vault (links reach only that instance), `newest` open."""
    app = kestrow.start(vault=None, wait=False, settings=ALLOWED)
    app.vault.mkdir(parents=True, exist_ok=True)
    earlier = time.time() - 3600
    for name, text in notes.items():
        app.note_path(name).write_text(text, encoding="utf-8")
        if name != newest:
            os.utime(app.note_path(name), (earlier, earlier))
    app.launch()
    env = dict(app._environment)
    subprocess.run([str(REPO / "scripts" / "install-desktop-entry"), str(app.program)],
                   env=env, check=True, timeout=60)
    return app, env, _install_recorder(app)


def _open_link(env, action: str, **query):
    link = f"kestrow://x-callback-url/{action}?" + urllib.parse.urlencode(
        {**query, "x-success": "https://example.com/ok", "x-error": "https://example.com/err"},
        quote_via=urllib.parse.quote)
    subprocess.run(["gio", "open", link], env=env, check=True, timeout=60)


def _next_reply(app, replies, count: int) -> dict[str, str]:
    app.wait_until(lambda: len(_replies(replies)) >= count, timeout=30,
                   message=f"reply {count} reached the recorder")
    return _replies(replies)[count - 1]


def test_deleting_the_open_note_by_link_moves_the_window_and_typing_never_brings_it_back(
        kestrow):
    app, env, replies = _start_on_own_vault(
        kestrow, {"Keep Me.kestrow": KEEP, "Other.kestrow": OTHER}, newest="Keep Me")
    window = app.window()
    app.wait_for(name="Rendered note", timeout=30)
    _open_link(env, "open", name="Keep Me")
    _next_reply(app, replies, 1)
    wait_until(lambda: "Keep Me" in window.name, timeout=30, message="Keep Me open")

    _open_link(env, "delete", name="Keep Me")
    answer = _next_reply(app, replies, 2)
    assert "errorCode" not in answer, answer
    assert answer["name"] == "Keep Me"
    trashed = app.data / "Trash" / "files" / "Keep Me.kestrow"
    assert trashed.read_text(encoding="utf-8") == KEEP
    wait_until(lambda: "Other" in window.name, timeout=15, message="Other open in the window")

    app.click_editor()
    app.type_text("+ typed after the delete")
    wait_until(lambda: app.read_note("Other") == OTHER + "+ typed after the delete",
               timeout=15, message="the typing saved into Other")
    assert "Keep Me" not in app.note_names(), app.note_names()
    assert trashed.read_text(encoding="utf-8") == KEEP


def test_a_created_note_whose_title_holds_a_slash_is_the_file_written_and_opens(kestrow):
    app, env, replies = _start_on_own_vault(kestrow, {"Plan.kestrow": PLAN}, newest="Plan")
    window = app.window()
    wait_until(lambda: "Plan" in window.name, timeout=30, message="Plan open")

    _open_link(env, "create", title="a/b", text="x", open="no")
    answer = _next_reply(app, replies, 1)
    assert answer == {"name": "a-b", "title": "a-b"}, answer
    assert app.read_note("a-b") == "x"
    assert not (app.vault / "a").exists()

    _open_link(env, "get", name="a-b")
    read_back = _next_reply(app, replies, 2)
    assert read_back["text"] == "x", read_back
    assert read_back["name"] == "a-b"

    app.click_editor()
    app.key("ctrl+o")
    app.wait_for(name="Search notes", timeout=10)
    time.sleep(0.3)
    app.type_text("a-b")
    app.wait_for(name="a-b", role="list item", timeout=15)
    app.key("Return")
    wait_until(lambda: "a-b" in window.name, timeout=10, message="a-b shown in the window")
    app.click_editor()
    app.type_text(" typed")
    wait_until(lambda: app.read_note("a-b") == "x typed", timeout=15,
               message="the typing saved into a-b")
    assert app.read_note("Plan") == PLAN
