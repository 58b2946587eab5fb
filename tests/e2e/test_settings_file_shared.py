"""The settings file is shared with other programs: one that rewrites it while Kestrow runs loses
nothing (its values are taken in before Kestrow next saves, and drawn), and while the file
cannot be written the settings say so at their top until a save works again. A settings file
Kestrow cannot read at all is kept aside, not overwritten."""

import json
import shutil
import time

from kestrow_e2e import wait_until

NOTE = "# Plan\n+ buy stamps\n"
NOTICE = "Settings could not be saved"


def _values(app) -> dict:
    return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]


def _task(app):
    pane = app.wait_for(name="Rendered note", timeout=30)
    return app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)


def _line_numbers_switch(app):
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Appearance"))
    switch = app.wait_for(root=settings, role="check box", name="Show line numbers",
                          showing=False, timeout=10)
    app.scroll_into_view(settings, switch)
    return settings, switch


def test_a_file_rewritten_outside_is_taken_in_and_a_failed_save_is_shown(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, settings={"renderedFontSize": 20.0})
    large = app.box(_task(app)).height
    time.sleep(2)  # past the start's own save
    # Another program rewrites the file: a smaller text and a key of its own.
    values = _values(app)
    values["renderedFontSize"] = {"double": 12.0}
    values["userKeyX"] = {"string": "keep me"}
    app.settings_path.write_text(json.dumps({"version": 1, "extra": 5, "values": values}),
                                 encoding="utf-8")

    settings, switch = _line_numbers_switch(app)
    app.click(switch)
    wait_until(lambda: _values(app).get("showLineNumbers") == {"bool": True}, timeout=10,
               message="the switch saved")
    saved = json.loads(app.settings_path.read_text(encoding="utf-8"))
    assert saved["values"]["renderedFontSize"] == {"double": 12.0}, saved
    assert saved["values"]["userKeyX"] == {"string": "keep me"}, saved
    assert saved["extra"] == 5, saved
    assert app.find(root=settings, role="label", contains=NOTICE) is None

    # The file cannot be written (a folder in its place): the settings say so.
    app.settings_path.unlink()
    app.settings_path.mkdir()
    app.click(switch)
    notice = app.wait_for(root=settings, role="label", contains=NOTICE, timeout=10)
    assert "Is a directory" in notice.name or "directory" in notice.name.lower(), notice.name
    # Writable again: the next change is saved and the notice goes.
    shutil.rmtree(app.settings_path)
    app.click(switch)
    wait_until(lambda: app.settings_path.is_file()
               and _values(app).get("showLineNumbers") == {"bool": True}, timeout=10,
               message="saved again")
    wait_until(lambda: app.find(root=settings, role="label", contains=NOTICE) is None,
               timeout=10, message="the notice gone")
    assert _values(app)["userKeyX"] == {"string": "keep me"}

    # The outside size is drawn.
    app.close_settings(settings)
    wait_until(lambda: app.box(_task(app)).height < large, timeout=15,
               message="the rendered note drawn at the outside program's smaller size")


def test_a_settings_file_cut_short_is_kept_aside(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, wait=False)
    app.write_settings({"renderedFontSize": 20.0, "editorFontFamily": "Fira Code",
                        "allowRemoteMedia": False})
    whole = app.settings_path.read_text(encoding="utf-8")
    cut = whole[: len(whole) * 6 // 10]
    app.settings_path.write_text(cut, encoding="utf-8")
    app.launch()
    _task(app)
    kept = app.settings_path.with_name(app.settings_path.name + ".unreadable")
    wait_until(lambda: kept.is_file(), timeout=10, message="the unreadable file kept aside")
    assert kept.read_text(encoding="utf-8") == cut
    assert "com.norv.Kestrow.json.unreadable" in app.log_text()
    # The program's own next save does not touch the copy.
    app.stop()
    assert kept.read_text(encoding="utf-8") == cut
