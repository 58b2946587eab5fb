"""Retitling a note in the main window renames its file, and two seconds later the links of the
other notes name it by its new title."""

import time

from kestrow_e2e import start_with_newest, wait_until

PLAN = "# Plan\nbody\n"


def _open_with_newest(kestrow, notes: dict, newest: str):
    """Starts on `notes` with `newest` the note the window opens, and waits until it shows it."""
    app = start_with_newest(kestrow, newest, notes)
    window = app.window()
    wait_until(lambda: newest in window.name, message=f"{newest} open in the window")
    return app, window


def _rename_from_the_menu(app, title: str):
    app.click(app.wait_for(role="menu item", name="Note"))
    app.click_popup_item(app.wait_for(role="menu item", name="Rename Note\u2026", timeout=5))
    # The page takes the focus once the menu has closed.
    time.sleep(0.5)
    app.type_text(title)


def test_retitling_a_note_renames_it_and_rewrites_the_links_to_it(kestrow):
    app, window = _open_with_newest(
        kestrow, {"Plan.kestrow": PLAN, "Other.kestrow": "see [[Plan]]\n"}, "Plan")
    _rename_from_the_menu(app, "Roadmap")

    renamed = app.note_path("Roadmap.kestrow")
    wait_until(lambda: renamed.exists() and not app.note_path("Plan.kestrow").exists(),
               timeout=10, message="Plan.kestrow renamed to Roadmap.kestrow")
    renamed_at = time.monotonic()
    assert renamed.read_text(encoding="utf-8") == PLAN
    wait_until(lambda: "Roadmap" in window.name, message="the new title on the window")

    other = app.note_path("Other.kestrow")
    wait_until(lambda: other.read_text(encoding="utf-8") == "see [[Roadmap]]\n", timeout=10,
               message="the link in Other rewritten")
    # Rewritten after the quiet period, not at once (a little slack for the file's polling).
    assert time.monotonic() - renamed_at > 1.5
    assert renamed.read_text(encoding="utf-8") == PLAN


def test_quitting_within_the_quiet_period_still_rewrites_the_links(kestrow):
    app, _ = _open_with_newest(
        kestrow, {"Plan.kestrow": PLAN, "Other.kestrow": "see [[Plan|it]]\n"}, "Plan")
    _rename_from_the_menu(app, "Roadmap")
    wait_until(lambda: app.note_path("Roadmap.kestrow").exists(), timeout=10,
               message="Plan.kestrow renamed to Roadmap.kestrow")
    other = app.note_path("Other.kestrow")
    assert other.read_text(encoding="utf-8") == "see [[Plan|it]]\n"
    app.stop()
    assert other.read_text(encoding="utf-8") == "see [[Roadmap|it]]\n"


def test_quitting_right_after_a_rename_saves_the_rewritten_link_of_the_open_note(kestrow):
    # Other is the note the window opens; Plan is renamed in the note browser.
    app, _ = _open_with_newest(
        kestrow, {"Plan.kestrow": PLAN, "Other.kestrow": "see [[Plan]]\n"}, "Other")
    app.key("ctrl+t")
    browser = app.wait_for(name="Notes", timeout=10)
    plan = app.wait_for(root=browser, name="Plan", timeout=10)
    app.click(plan)
    app.click(app.wait_for(root=browser, role="push button", name="Rename", timeout=5))
    time.sleep(0.5)
    app.key("ctrl+a")
    app.type_text("Roadmap")
    app.key("Return")
    wait_until(lambda: app.note_path("Roadmap.kestrow").exists(), timeout=10,
               message="Plan.kestrow renamed to Roadmap.kestrow")
    app.key("ctrl+q")
    assert app.wait_exit(timeout=30) == 0
    assert app.read_note("Other") == "see [[Roadmap]]\n"
    assert app.read_note("Roadmap") == PLAN


def test_a_title_another_note_has_gives_way_to_the_notes_real_title(kestrow):
    notes = {"Plan-B.kestrow": "# Plan-B\nkept\n", "Note 04.kestrow": "# Note 04\nbody\n"}
    app, window = _open_with_newest(kestrow, notes, "Note 04")
    # "Plan:B" is written to the file name "Plan-B", which the other note has.
    _rename_from_the_menu(app, "Plan:B")
    app.key("Return")
    app.wait_for(contains="another note has that name", showing=False, timeout=10)
    rendered = app.wait_for(name="Rendered note")
    app.wait_for(root=rendered, role="heading", name="Note 04", timeout=10)
    wait_until(lambda: "Note 04" in window.name, timeout=10, message="the real title on the window")
    assert app.find(root=rendered, role="heading", name="Plan:B") is None
    assert app.read_note("Plan-B") == notes["Plan-B.kestrow"]
    assert app.read_note("Note 04") == notes["Note 04.kestrow"]
    # Typing goes on into the note, under its own name, and no rename is tried again.
    app.click_editor(end=True)
    app.type_text("more")
    wait_until(lambda: app.read_note("Note 04") == notes["Note 04.kestrow"] + "more", timeout=15,
               message="the typing saved into Note 04")
    assert app.read_note("Plan-B") == notes["Plan-B.kestrow"]
    assert "Title save error (flush)" not in app.log_text()
