"""Exporting the open note (Ctrl+E): to every configured destination, else to the clipboard;
a task destination gets the tasks with their footnotes stripped. Two notes whose titles give one
file name, or of one title in different vault folders, keep a file each in a folder
destination, and so do long notes sent as files to Obsidian's vault."""

import base64
import json
import os
import subprocess
import time
import urllib.parse
import uuid

from PIL import Image

from kestrow_e2e import start_with_newest, wait_until

NOTE = "# Plan\n* buy paper\n* call **Ana**\n"


def folder_bookmark(path) -> str:
    info = os.stat(path)
    grant = json.dumps({"path": str(path), "device": str(info.st_dev),
                        "inode": str(info.st_ino)})
    return base64.b64encode(grant.encode()).decode()


def custom_folder(path) -> dict:
    return {"uuid": str(uuid.uuid4()).upper(), "id": "customFolder",
            "displayName": "Custom Folder", "transport": "folder", "format": "markdown",
            "fileExtension": "md", "folderBookmark": folder_bookmark(path)}


def clipboard(target: str) -> str:
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target],
                            capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else ""


def open_note(app):
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Plan")


def test_ctrl_e_writes_the_note_into_a_folder_destination(kestrow, tmp_path):
    target = tmp_path / "exports"
    target.mkdir()
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={
        "exportDestinations": json.dumps([custom_folder(target)])})
    open_note(app)
    app.key("ctrl+e")
    exported = wait_until(lambda: sorted(target.glob("*.md")), timeout=15,
                          message="an exported Markdown file")
    assert [path.name for path in exported] == ["Plan.md"], exported
    text = exported[0].read_text(encoding="utf-8")
    assert "buy paper" in text and "**Ana**" in text, text


def _switch_to(app, title):
    """Opens the other note through the switcher (Ctrl+O, Return on the one note it lists)."""
    window = app.window()
    app.click_editor()
    app.key("ctrl+o")
    app.wait_for(name="Search notes", timeout=10)
    app.wait_for(name=title, role="list item", timeout=15)
    app.key("Return")
    wait_until(lambda: title in window.name, timeout=10, message=f"{title} shown")


def test_notes_sharing_an_export_name_keep_a_file_each(kestrow, tmp_path):
    target = tmp_path / "exports"
    target.mkdir()
    app = start_with_newest(kestrow, "Plan: Q3",
                            {"Plan: Q3.kestrow": "# Colon\n+ the colon plan\n",
                             "Plan- Q3.kestrow": "# Dash\n+ the dash plan\n"}, launch=False)
    app.write_settings({"exportDestinations": json.dumps([custom_folder(target)])})
    app.launch()
    window = app.window()
    wait_until(lambda: "Plan: Q3" in window.name, timeout=15, message="the colon note shown")
    app.key("ctrl+e")
    first = target / "Plan- Q3.md"
    wait_until(lambda: first.exists() and "colon plan" in first.read_text(encoding="utf-8"),
               timeout=15, message="the colon note's export")

    _switch_to(app, "Plan- Q3")
    app.key("ctrl+e")
    second = target / "Plan- Q3 2.md"
    wait_until(lambda: second.exists(), timeout=15, message="the dash note's own file")
    assert "dash plan" in second.read_text(encoding="utf-8")
    assert "colon plan" in first.read_text(encoding="utf-8")

    # Each note's next export replaces its own file.
    _switch_to(app, "Plan: Q3")
    app.click_editor()
    app.type_text("\n+ a later step")
    app.wait_until(lambda: "a later step" in app.read_note("Plan: Q3"), timeout=10,
                   message="the typing saved")
    app.key("ctrl+e")
    wait_until(lambda: "a later step" in first.read_text(encoding="utf-8"), timeout=15,
               message="the colon note's export replaced")
    assert sorted(path.name for path in target.iterdir()) == ["Plan- Q3 2.md", "Plan- Q3.md"]


def test_notes_of_one_title_in_different_folders_keep_a_file_each(kestrow, tmp_path):
    target = tmp_path / "exports"
    target.mkdir()
    app = kestrow.start(wait=False)
    for folder, plan, age in (("Work", "work", 0), ("Home", "home", 3600)):
        (app.vault / folder).mkdir()
        path = app.vault / folder / "Plan.kestrow"
        path.write_text(f"# {folder}\n+ the {plan} plan\n", encoding="utf-8")
        stamp = time.time() - age
        os.utime(path, (stamp, stamp))
    app.write_settings({"exportDestinations": json.dumps([custom_folder(target)])})
    app.launch()
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="panel", name="Task: the work plan", timeout=30)
    app.key("ctrl+e")
    first = target / "Plan.md"
    wait_until(lambda: first.exists() and "work plan" in first.read_text(encoding="utf-8"),
               timeout=15, message="the work note's export")

    # The other "Plan" is the one note the switcher offers.
    _switch_to(app, "Plan")
    app.wait_for(root=pane, role="panel", name="Task: the home plan", timeout=15)
    app.key("ctrl+e")
    second = target / "Plan 2.md"
    wait_until(lambda: second.exists(), timeout=15, message="the home note's own file")
    assert "home plan" in second.read_text(encoding="utf-8")
    assert "work plan" in first.read_text(encoding="utf-8")

    # The work note's next export replaces its own file.
    _switch_to(app, "Plan")
    app.wait_for(root=pane, role="panel", name="Task: the work plan", timeout=15)
    app.click_editor()
    app.type_text("\n+ a later step")
    app.wait_until(lambda: "a later step" in (app.vault / "Work" / "Plan.kestrow").read_text(
        encoding="utf-8"), timeout=10, message="the typing saved")
    app.key("ctrl+e")
    wait_until(lambda: "a later step" in first.read_text(encoding="utf-8"), timeout=15,
               message="the work note's export replaced")
    assert sorted(path.name for path in target.iterdir()) == ["Plan 2.md", "Plan.md"]
    assert "home plan" in second.read_text(encoding="utf-8")


def test_long_notes_of_one_title_sent_to_obsidian_keep_a_file_each(kestrow, tmp_path):
    # Too long for Obsidian's URL scheme: each note goes as a file into the granted vault folder.
    target = tmp_path / "obsidian-vault"
    target.mkdir()
    obsidian = {"uuid": str(uuid.uuid4()).upper(), "id": "obsidian", "displayName": "Obsidian",
                "transport": "urlScheme", "format": "markdown", "fileExtension": "md",
                "includeMedia": False, "vaultBookmark": folder_bookmark(target),
                "urlSchemeTemplate": "obsidian://new?name={title}&content={content}&silent"}
    app = kestrow.start(wait=False)
    filler = "".join(f"+ step {n} of the long plan\n" for n in range(1600))
    for folder, plan, age in (("Work", "work", 0), ("Home", "home", 3600)):
        (app.vault / folder).mkdir()
        path = app.vault / folder / "Plan.kestrow"
        # Named at both ends: a note shown again may be scrolled to its end.
        path.write_text(f"# {folder}\n+ the {plan} plan\n{filler}+ the {plan} plan again\n",
                        encoding="utf-8")
        stamp = time.time() - age
        os.utime(path, (stamp, stamp))
    app.write_settings({"exportDestinations": json.dumps([obsidian])})
    app.launch()
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="panel", contains="the work plan", timeout=30)
    app.key("ctrl+e")
    first = target / "Plan.md"
    wait_until(lambda: first.exists() and "work plan" in first.read_text(encoding="utf-8"),
               timeout=20, message="the work note's file")

    _switch_to(app, "Plan")
    app.wait_for(root=pane, role="panel", contains="the home plan", timeout=15)
    app.key("ctrl+e")
    second = target / "Plan 2.md"
    wait_until(lambda: second.exists() and "home plan" in second.read_text(encoding="utf-8"),
               timeout=20, message="the home note's own file")
    assert "work plan" in first.read_text(encoding="utf-8")

    # The work note's next export replaces its own file.
    _switch_to(app, "Plan")
    app.wait_for(root=pane, role="panel", contains="the work plan", timeout=15)
    app.key("ctrl+e")
    time.sleep(2)
    assert sorted(path.name for path in target.iterdir() if path.suffix == ".md") == [
        "Plan 2.md", "Plan.md"]
    assert "work plan" in first.read_text(encoding="utf-8")
    assert "home plan" in second.read_text(encoding="utf-8")


def test_an_unpaired_footnote_definition_takes_the_orphan_mark(kestrow, tmp_path):
    # No sentinel refers to the definition: the pane and the export mark it with "ˣ" (U+02E3).
    target = tmp_path / "exports"
    target.mkdir()
    app = kestrow.start(notes={"Plan.kestrow": NOTE + "^ 1 footnote text\n"}, settings={
        "exportDestinations": json.dumps([custom_folder(target)])})
    open_note(app)
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, contains="\u02e3 1 footnote text", timeout=10)
    app.key("ctrl+e")
    exported = wait_until(lambda: sorted(target.glob("*.md")), timeout=15,
                          message="an exported Markdown file")
    text = exported[0].read_text(encoding="utf-8")
    assert text.rstrip("\n").endswith("\n\u02e3 1 footnote text"), repr(text)


def test_ctrl_e_without_destinations_copies_the_markdown(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    open_note(app)
    app.key("ctrl+e")
    text = wait_until(lambda: clipboard("UTF8_STRING"), timeout=10,
                      message="the note's Markdown on the clipboard")
    assert "buy paper" in text and "**Ana**" in text, text
    assert "<html" in clipboard("text/html")


def test_an_obsidian_export_with_pictures_asks_for_the_vault_folder_first(kestrow, tmp_path):
    target = tmp_path / "vault"
    target.mkdir()
    obsidian = dict(custom_folder(target), id="obsidian", displayName="Notes Vault")
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n* see {@ photo.png} first\n"},
                        settings={"exportDestinations": json.dumps([obsidian])}, wait=False)
    media = app.vault / "kestrow-media"
    media.mkdir()
    Image.new("RGB", (40, 30), (20, 170, 60)).save(media / "photo.png")
    app.launch()
    open_note(app)
    app.key("ctrl+e")
    app.wait_for(role="label", name="This note has 1 images, and Notes Vault has no vault root set.")
    app.wait_for(role="check box", name="Don't ask again for this destination")
    # The toolkit names a dialog button after its label twice: the label is what is clicked.
    app.click(app.wait_for(role="label", name="Send Without Images"))
    exported = wait_until(lambda: sorted(target.glob("*.md")), timeout=15,
                          message="the note exported without its pictures")
    assert [path.name for path in exported] == ["Plan.md"], exported
    assert not (target / "photo.png").exists()


def test_a_folder_export_copies_a_picture_from_outside_the_vault(kestrow, tmp_path):
    target = tmp_path / "exports"
    target.mkdir()
    pictures = tmp_path / "Pictures"
    pictures.mkdir()
    Image.new("RGB", (40, 30), (200, 60, 20)).save(pictures / "cat.png")
    note = f"# Plan\n* see {{@ {pictures / 'cat.png'}}} first\n"
    app = kestrow.start(notes={"Plan.kestrow": note},
                        settings={"exportDestinations": json.dumps([custom_folder(target)])})
    open_note(app)
    app.key("ctrl+e")
    exported = wait_until(lambda: sorted(target.glob("*.md")), timeout=15,
                          message="an exported Markdown file")
    text = exported[0].read_text(encoding="utf-8")
    copied = target / "kestrow-media" / "cat.png"
    assert copied.read_bytes() == (pictures / "cat.png").read_bytes()
    assert "](kestrow-media/cat.png)" in text, text
    assert "file://" not in text, text


def install_things_handler(app):
    """Registers a program for things: links that logs each link, as Things would take it."""
    log = app.root / "things.log"
    script = app.root / "things-handler"
    script.write_text("#!/usr/bin/python3\nimport sys\n"
                      f"open({str(log)!r}, 'a').write(sys.argv[1] + '\\n')\n")
    script.chmod(0o755)
    applications = app.data / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / "things-handler.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Things handler\n"
        f"Exec={script} %u\nMimeType=x-scheme-handler/things;\nNoDisplay=true\n")
    (app.config / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/things=things-handler.desktop\n")
    return log


def titles_in(value) -> list[str]:
    if isinstance(value, dict):
        found = [value["title"]] if isinstance(value.get("title"), str) else []
        return found + [title for item in value.values() for title in titles_in(item)]
    if isinstance(value, list):
        return [title for item in value for title in titles_in(item)]
    return []


def test_ctrl_e_sends_tasks_to_things_without_their_footnotes(kestrow):
    things = {"uuid": str(uuid.uuid4()).upper(), "id": "things", "displayName": "Things",
              "transport": "urlScheme", "format": "markdown", "fileExtension": "md"}
    note = ("# Plan\n+ Call Bob^\n++ Errands\nPay Ann^ today\n++\n"
            "^ about the invoice\n^ about the rent\n")
    app = kestrow.start(notes={"Plan.kestrow": note}, wait=False,
                        settings={"exportDestinations": json.dumps([things])})
    log = install_things_handler(app)
    app.launch()
    open_note(app)
    app.key("ctrl+e")
    url = wait_until(lambda: log.exists() and log.read_text().strip(), timeout=20,
                     message="the tasks handed to the things: handler").splitlines()[0]
    prefix = "things:///json?data="
    assert url.startswith(prefix), url
    data = json.loads(urllib.parse.unquote(url[len(prefix):]))
    titles = titles_in(data)
    assert "Call Bob" in titles and "Pay Ann today" in titles, titles
    # No sentinel is left in a title, and no definition became a task or a task's notes.
    assert not any("^" in title for title in titles), titles
    sent = json.dumps(data)
    assert "about the invoice" not in sent and "about the rent" not in sent, data
