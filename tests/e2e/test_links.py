"""Links in the rendered pane: a web link opens in the desktop's handler for its scheme, a
note link opens the note it names, Go Back returns, and a link to a missing note tells that a
click creates the note, and makes it, once. In the editor a link to a missing note is underlined
in red, one to a note that exists is not."""

import os
import pathlib
import time

from kestrow_e2e import EDITOR_FIRST_LINE_Y, Box, start_with_newest

HANDLER = """#!/bin/sh
printf '%s\\n' "$@" >> "{log}"
"""


def _register_https_handler(app) -> pathlib.Path:
    """A script as the desktop's handler of https: links, in the run's own XDG folders; the
    addresses it was started with end up in the returned log."""
    log = app.root / "opened.log"
    script = app.root / "open-url"
    script.write_text(HANDLER.format(log=log))
    script.chmod(0o755)
    applications = app.data / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / "url-logger.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=URL logger\n"
        f"Exec={script} %u\nMimeType=x-scheme-handler/https;\n")
    (app.config / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/https=url-logger.desktop\n")
    return log


def _start_on(kestrow, shown: str, notes: dict[str, str]):
    """Starts with `notes`, `shown` being the newest, not yet launched."""
    return start_with_newest(kestrow, shown, notes, launch=False)


def _row_text(app, text: str):
    """The drawn text of the rendered row that shows `text` (its first characters are the link
    the journey clicks)."""
    return app.wait_for(role="filler", contains=text, showing=False, timeout=20)


def _click_start_of(app, accessible):
    """Clicks the first characters of a row's text, where the journeys put their link."""
    box = app.box(accessible)
    app.click_at(box.x + 12, box.centre[1])


def test_a_web_link_opens_in_the_desktops_handler(kestrow):
    app = _start_on(kestrow, "Reading", {"Reading.kestrow": "Reading\n\n"
                                         "* https://example.com/article?id=7 to read\n"})
    log = _register_https_handler(app)
    app.launch()
    _click_start_of(app, _row_text(app, "to read"))
    app.wait_until(lambda: log.exists() and log.read_text().strip(), timeout=15,
                   message="the https handler started")
    assert log.read_text().split() == ["https://example.com/article?id=7"]


def test_a_note_link_opens_the_note_and_go_back_returns(kestrow):
    app = _start_on(kestrow, "Plan", {
        "Plan.kestrow": "Plan\n\n* [[Lisbon trip]] comes first\n* [[Lisbon trip]]\n",
        "Lisbon trip.kestrow": "Lisbon trip\n\n* book the ferry\n",
    })
    app.launch()
    app.wait_for(role="frame", name="Plan", timeout=20)
    _click_start_of(app, _row_text(app, "comes first"))
    app.wait_for(role="frame", name="Lisbon trip", timeout=15)
    app.wait_for(contains="book the ferry", showing=False, timeout=15)
    assert app.find(role="frame", name="Plan") is None, "the window shows the linked note"

    app.key("alt+Left")
    app.wait_for(role="frame", name="Plan", timeout=15)
    assert app.find(role="frame", name="Lisbon trip") is None

    # A link on a line of its own opens the same way.
    app.click(app.wait_for(role="label", name="Lisbon trip", showing=False, timeout=15))
    app.wait_for(role="frame", name="Lisbon trip", timeout=15)


def test_go_back_with_nothing_to_return_to_leaves_the_caret_where_it_is(kestrow):
    app = _start_on(kestrow, "Plan", {"Plan.kestrow": "# Plan\nbody\n"})
    app.launch()
    app.wait_for(role="frame", name="Plan", timeout=20)
    app.click_editor(end=True)
    app.key("alt+Left")
    app.type_text("typed")
    app.wait_until(lambda: app.read_note("Plan") != "# Plan\nbody\n", timeout=15,
                   message="the typing saved")
    assert app.read_note("Plan") == "# Plan\nbody\ntyped"
    assert app.find(role="frame", name="Plan") is not None


def test_a_link_to_a_missing_note_makes_exactly_that_note(kestrow):
    app = _start_on(kestrow, "Plan", {"Plan.kestrow": "Plan\n\n* [[Packing list]] to write\n"})
    app.launch()
    row = _row_text(app, "to write")
    before = app.note_names()
    # Resting on the link shows what a click does.
    box = app.box(row)
    app.move_pointer(box.x + 12, box.centre[1])
    app.wait_for(role="label", name='Create "Packing list"', showing=False, timeout=10)
    _click_start_of(app, row)
    app.wait_until(lambda: "Packing list" in app.note_names(), timeout=15,
                   message="the linked note made")
    assert sorted(app.note_names()) == sorted(before + ["Packing list"])
    assert app.read_note("Packing list") == ""

    app.wait_for(role="frame", name="Packing list", timeout=15)

    # Back on the plan, the link now opens the note made: no second one.
    app.key("alt+Left")
    app.wait_for(role="frame", name="Plan", timeout=15)
    _click_start_of(app, _row_text(app, "to write"))
    app.wait_for(role="frame", name="Packing list", timeout=15)
    assert sorted(app.note_names()) == sorted(before + ["Packing list"])


def _red_below(app, left: int, width: int) -> int:
    """Red pixels in the band just below the editor's first line of text, from `left` (from the
    editor's left) for `width`: where an underline is drawn, clear of the letters."""
    editor = app.box(app.editor())
    band = Box(editor.x + left, editor.y + EDITOR_FIRST_LINE_Y + 2, width, 12)
    image = app.screenshot(box=band, name="underline")
    return sum(1 for r, g, b in image.getdata() if r - max(g, b) > 80)


def test_the_editor_underlines_a_link_to_a_missing_note_only(kestrow):
    app = _start_on(kestrow, "Plan", {"Plan.kestrow": "[[Nowhere]] [[Here]]\n",
                                      "Here.kestrow": "Here\n"})
    app.launch()
    app.wait_for(name="Rendered note", timeout=30)
    # "[[Nowhere]]" takes the first eleven characters, "[[Here]]" starts after the space.
    app.wait_until(lambda: _red_below(app, 20, 60) > 3, timeout=15,
                   message="the missing note's link underlined")
    assert _red_below(app, 130, 50) == 0, "the link to an existing note underlined"


def _note_files(app) -> list[str]:
    return sorted(p.relative_to(app.vault).as_posix() for p in app.vault.rglob("*.kestrow")
                  if p.is_file())


def test_a_link_to_a_note_in_a_folder_named_with_a_leading_space_opens_that_note(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "Plan\n\n* [[ Work/z]] spaced\n"
                                               "* [[Work/z]] plain\n"}, wait=False)
    for folder, task in ((" Work", "in the spaced folder"), ("Work", "in the plain folder")):
        (app.vault / folder).mkdir()
        (app.vault / folder / "z.kestrow").write_text(f"z\n\n* {task}\n", encoding="utf-8")
    # The plain folder's note is the newer one, so that a lookup by the title alone finds it.
    for folder, age in ((" Work", 7200), ("Work", 3600)):
        earlier = time.time() - age
        os.utime(app.vault / folder / "z.kestrow", (earlier, earlier))
    before = _note_files(app)
    app.launch()
    app.wait_for(role="frame", name="Plan", timeout=20)

    _click_start_of(app, _row_text(app, "spaced"))
    app.wait_for(role="frame", name="z", timeout=15)
    app.wait_for(contains="in the spaced folder", showing=False, timeout=15)
    assert app.find(contains="in the plain folder", showing=False) is None

    # The link without the space still opens the other folder's note.
    app.key("alt+Left")
    app.wait_for(role="frame", name="Plan", timeout=15)
    _click_start_of(app, _row_text(app, "plain"))
    app.wait_for(contains="in the plain folder", showing=False, timeout=15)
    assert app.find(contains="in the spaced folder", showing=False) is None
    assert _note_files(app) == before, "no note made"


def _notes_in_work_folders(app, plan: str) -> None:
    """Plan holding `plan`, and a note "z" in each of the folders " Work" and "Work", the
    spaced folder's the newest: the one the window opens."""
    app.note_path("Plan.kestrow").write_text(plan, encoding="utf-8")
    for folder, age in ((" Work", 0), ("Work", 3600)):
        (app.vault / folder).mkdir(exist_ok=True)
        (app.vault / folder / "z.kestrow").write_text("z\n", encoding="utf-8")
    earlier = time.time() - 7200
    os.utime(app.note_path("Plan.kestrow"), (earlier, earlier))
    earlier = time.time() - 3600
    os.utime(app.vault / "Work" / "z.kestrow", (earlier, earlier))


def test_renaming_a_note_in_a_folder_named_with_a_leading_space_rewrites_its_links(kestrow):
    app = kestrow.start(notes={}, wait=False)
    _notes_in_work_folders(app, "[[ Work/z]] spaced\n[[Work/z|plain]] plain\n")
    app.launch()
    window = app.window()
    app.wait_until(lambda: "z" in window.name, timeout=20, message="z open in the window")

    app.click(app.wait_for(role="menu item", name="Note"))
    app.click_popup_item(app.wait_for(role="menu item", name="Rename Note\u2026", timeout=5))
    # The page takes the focus once the menu has closed.
    time.sleep(0.5)
    app.type_text("y")
    app.wait_until(lambda: (app.vault / " Work" / "y.kestrow").exists(), timeout=10,
                   message="the spaced folder's z renamed to y")
    plan = app.note_path("Plan.kestrow")
    app.wait_until(lambda: plan.read_text(encoding="utf-8").startswith("[[ Work/y]]"),
                   timeout=10, message="the link to the spaced folder's note rewritten")
    assert plan.read_text(encoding="utf-8") == "[[ Work/y]] spaced\n[[Work/z|plain]] plain\n"
    assert (app.vault / "Work" / "z.kestrow").exists()


def test_the_editor_leaves_a_link_to_a_folder_named_with_a_leading_space_unmarked(kestrow):
    app = kestrow.start(notes={}, wait=False)
    # Plan the newest: the one the window opens. There is no note "Work/z".
    app.note_path("Plan.kestrow").write_text("[[Nowhere]] [[ Work/z]] [[Work/z]]\n",
                                             encoding="utf-8")
    (app.vault / " Work").mkdir()
    (app.vault / " Work" / "z.kestrow").write_text("z\n", encoding="utf-8")
    earlier = time.time() - 3600
    os.utime(app.vault / " Work" / "z.kestrow", (earlier, earlier))
    app.launch()
    app.wait_for(name="Rendered note", timeout=30)
    # "[[Nowhere]]" takes the first eleven characters, "[[ Work/z]]" starts after the space.
    app.wait_until(lambda: _red_below(app, 20, 60) > 3, timeout=15,
                   message="the missing note's link underlined")
    assert _red_below(app, 130, 60) == 0, "the link that reaches the spaced folder underlined"
