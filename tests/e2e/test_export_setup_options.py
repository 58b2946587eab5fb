"""Settings ▸ Export, a destination's setup, its lower half: the footer's progress sentence and
"Done" back to the list; "More Options" opening onto the preset's cards (Obsidian's metadata
explanation and "Copy Callout CSS", which puts the style sheet's file and text on the
clipboard; Things' task options and tag merge, saved at once); iA Writer's setup with its
"Library Path" and the library root step; a Custom Folder's "Send Test Note" writing the test
note into the chosen folder and reporting "Sent."."""

import json
import subprocess
import urllib.parse
import urllib.request

import pyatspi

from kestrow_e2e import wait_until
from test_export_settings import _click_in_view, _open_export_tab, _stored_destinations
from test_export_setup import NOTE, _destination

SAVED = "Your changes are saved as you go. Leaving this screen keeps the destination."


def _clipboard(target):
    return subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"],
                          capture_output=True, text=True, timeout=10).stdout


def _open_setup(app, settings, title):
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button", name="Edit…",
                                               timeout=10))
    app.wait_for(root=settings, role="label", name=title, timeout=10)


def test_obsidian_options_copy_the_callout_styles_and_done_returns_to_the_list(kestrow):
    obsidian = dict(_destination("obsidian", "Obsidian", "urlScheme"), includeMedia=False)
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([obsidian])})
    settings = _open_export_tab(app)
    _open_setup(app, settings, "Set Up Obsidian")
    app.wait_for(root=settings, role="label", name=SAVED, timeout=10)
    app.wait_for(root=settings, role="label",
                 name="Metadata, callout styles, Advanced URI plugin")
    assert app.find(root=settings, role="label", name="Emit note metadata") is None

    _click_in_view(app, settings, app.wait_for(root=settings, role="push button",
                                               name="More Options"))
    app.wait_for(root=settings, role="label", name="Emit note metadata", timeout=10)
    app.wait_for(root=settings, role="label", contains="Emits YAML frontmatter (")
    copy = app.wait_for(root=settings, role="push button", name="Copy Callout CSS")
    _click_in_view(app, settings, copy)
    app.wait_for(root=settings, role="push button", name="Copied!", timeout=10)
    app.screenshot(settings, name="export-setup-obsidian-more-options")

    targets = wait_until(lambda: (t := _clipboard("TARGETS")) and "text/uri-list" in t and t,
                         timeout=10, message="the style sheet on the clipboard")
    assert "text/plain" in targets, targets
    uri = _clipboard("text/uri-list").strip().splitlines()[0]
    assert uri.startswith("file:///") and uri.endswith("/kestrow-callouts.css"), uri
    path = urllib.request.url2pathname(urllib.parse.urlparse(uri).path)
    with open(path, encoding="utf-8") as sheet:
        assert sheet.read().startswith("/* Kestrow callout styles for Obsidian */")
    assert _clipboard("text/plain").startswith("/* Kestrow callout styles for Obsidian */")
    # "Copied!" goes back after its two seconds.
    app.wait_for(root=settings, role="push button", name="Copy Callout CSS", timeout=10)

    _click_in_view(app, settings, app.wait_for(root=settings, role="push button", name="Done"))
    app.wait_for(root=settings, role="push button", name="Edit…", timeout=10)
    wait_until(lambda: app.find(root=settings, role="label", name="Set Up Obsidian") is None,
               timeout=10, message="the setup gone")


def test_things_task_options_and_tag_merge_are_saved_as_chosen(kestrow):
    things = _destination("things", "Things", "urlScheme")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([things])})
    settings = _open_export_tab(app)
    _open_setup(app, settings, "Set Up Things")
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button",
                                               name="More Options", timeout=10))
    app.wait_for(root=settings, role="label",
                 name="Source-note headings become Things headings under the project.",
                 timeout=10)
    app.wait_for(root=settings, role="label",
                 name="Named task blocks become parent tasks with checklist items.")
    _click_in_view(app, settings, app.wait_for(root=settings, name="Include completed tasks",
                                               role="check box", timeout=10))
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button",
                                               name="Note tags only", timeout=10))
    app.wait_for(root=settings, role="label",
                 contains="tags= reach the destination. Configured tags are ignored.",
                 timeout=10)
    app.screenshot(settings, name="export-setup-things-options")
    app.stop()
    stored = _stored_destinations(app)[0]
    assert stored["includeCompletedTasks"] is True, stored
    assert stored["tagMergeMode"] == "replace", stored


def test_ia_writer_setup_asks_for_the_library_root_once_media_is_on(kestrow):
    writer = dict(_destination("iaWriter", "iA Writer", "urlScheme"), includeMedia=False)
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([writer])})
    settings = _open_export_tab(app)
    _open_setup(app, settings, "Set Up iA Writer")
    app.wait_for(root=settings, role="label", name="Library Path")
    app.wait_for(root=settings, role="label", name=SAVED, timeout=10)
    _click_in_view(app, settings, app.wait_for(root=settings, name="Include media in export",
                                               role="check box", timeout=10))
    app.wait_for(root=settings, role="label", name="Choose your library root", timeout=10)
    app.wait_for(root=settings, role="label", name="Library Root:")
    app.wait_for(root=settings, role="label",
                 name="0 of 1 step complete. Your progress is saved if you leave this screen.",
                 timeout=10)
    app.screenshot(settings, name="export-setup-ia-writer-media")
    app.stop()
    assert _stored_destinations(app)[0]["includeMedia"] is True


def test_a_folder_destinations_test_note_lands_in_its_folder(kestrow, tmp_path):
    target = tmp_path / "Exports"
    target.mkdir()
    folder = _destination("customFolder", "Custom Folder", "folder")
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([folder])})
    settings = _open_export_tab(app)
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button",
                                               name="Continue Setup…", timeout=10))
    app.wait_for(root=settings, role="label", name="Set Up Custom Folder", timeout=10)
    app.wait_for(root=settings, role="label",
                 name="0 of 1 step complete. Your progress is saved if you leave this screen.",
                 timeout=10)
    send = app.wait_for(root=settings, role="push button", name="Send Test Note")
    assert not send.getState().contains(pyatspi.STATE_SENSITIVE)
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button", name="Choose…"))
    app.wait_for(name="GtkFileChooserWidget", timeout=20)
    app.key("ctrl+l")
    app.type_text(str(target))
    app.key("Return")
    app.wait_for(root=settings, role="label",
                 name="1 of 1 step complete. Your progress is saved if you leave this screen.",
                 timeout=20)
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button",
                                               name="Send Test Note"))
    app.wait_for(root=settings, role="label", contains="Sent.", timeout=30)
    app.screenshot(settings, name="export-setup-test-note-sent")
    wait_until(lambda: any(target.iterdir()), timeout=10, message="the test note written")


def test_failed_exports_open_the_export_tab_at_the_first_failing_card(kestrow, tmp_path):
    from test_export_note import custom_folder
    from test_export_settings import _window_id
    folders = []
    for index, name in enumerate(["Folder A", "Folder B", "Folder C", "Folder D"]):
        path = tmp_path / name
        path.mkdir()
        folders.append(dict(custom_folder(path), displayName=name))
    # The second and fourth folders go after they were granted: their exports fail.
    (tmp_path / "Folder B").rmdir()
    (tmp_path / "Folder D").rmdir()
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps(folders)})
    app.wait_for(name="Rendered note", timeout=30)
    # Short enough that the four cards do not fit.
    subprocess.run(["xdotool", "windowsize", "--sync", _window_id(app), "1100", "380"],
                   check=True)
    app.click_editor()
    app.key("ctrl+e")
    settings = app.wait_for(name="Settings", role="filler", timeout=30)
    second = app.wait_for(root=settings, role="label", name="Folder B", timeout=15)
    first = app.wait_for(root=settings, role="label", name="Folder A", showing=False)
    area = app.box(settings)

    def scrolled():
        top, above = app.box(second), app.box(first)
        return area.y <= top.y <= area.y + area.height // 2 and above.y < area.y
    wait_until(scrolled, timeout=10, message="the second card at the top of the Export tab")
    app.screenshot(settings, name="export-errors-first-failing-card")
