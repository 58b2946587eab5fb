"""A new user's first start: the window opens on the tutorial note, drawn in both panes."""

from kestrow_e2e import wait_until


def test_a_fresh_home_opens_on_the_tutorial_note(kestrow):
    # The journeys draw with the toolkit's cairo renderer (conftest.py); the first start draws
    # with its GL renderer, as users' desktops do.
    app = kestrow.start(vault=None, environment={"GSK_RENDERER": "gl"})

    window = app.window()
    wait_until(lambda: "Welcome to Kestrow" in window.name, message="the tutorial's title")
    # The tutorial note was seeded into the new default vault, with its picture.
    app.wait_until(lambda: "Welcome to Kestrow" in app.note_names(), message="the seeded note")
    assert (app.vault / "Welcome to Kestrow.kestrow").read_text().startswith("# Welcome")

    pane = app.wait_for(name="Rendered note")
    heading = app.wait_for(root=pane, role="heading", name="Section: Welcome to Kestrow")
    assert app.box(heading).width > 100
    app.wait_for(root=pane, role="panel", name="Task: Add a task")

    # The program's files, the web view's among them, live in its own folders only.
    app.wait_until(lambda: (app.data / "Kestrow" / "WebKit").exists(), message="WebKit's data")
    assert sorted(path.name for path in app.data.iterdir()) == ["Kestrow"]
    # (Mesa keeps its shader cache beside ours.)
    assert "kestrow" not in [path.name for path in app.cache.iterdir()]


def test_the_menu_bar_takes_clicks_where_the_window_controls_hide(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"})
    app.click(app.wait_for(role="menu item", name="File"))
    # The File menu's popover opens with its items.
    app.wait_for(role="menu item", contains="New Note", timeout=5)
    app.key("Escape")
