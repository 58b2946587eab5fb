"""The application's menus: the bar reads Kestrow, File, Edit, View, Format, Note, Capture,
Window and Help; Note ▸ Pin Note pins the open note, which then reads Unpin Note and is listed
under Jump to Pinned; File ▸ Vault Settings… opens the settings on their Data tab; Help ▸ Kestrow
Cheat Sheet shows the cheat sheet and Help ▸ Restore Tutorial Note puts the tutorial note back and
opens it; Window ▸ Pin Window on Top flips to Unpin Window; Format ▸ Bold
bolds the editor's selection in the note's text, Edit ▸ Undo takes it back,
and Bold is off while the note browser holds the keyboard; Kestrow ▸ Settings… shows the settings
in place of the panes and hides them again, and asked from a reference window (which has no
settings) it shows them in the main window; the Window menu lists the open windows; a
double-click on the bar's empty stretch at the top of the window zooms or minimises the window
once, as the desktop's setting says, and does nothing with a modifier held or with the setting
"none". A title is lit only while its menu is open: closed with Escape, or merely passed over, it
stays unlit and the keys go on to the note."""

import pathlib
import subprocess
import time

import pyatspi
import pytest

from kestrow_e2e import JourneyError, wait_until


def _menu_bar(app):
    return app.wait_for(role="menu bar")


def _open(app, menu):
    app.click(app.wait_for(root=_menu_bar(app), role="menu item", name=menu))


def _item(app, name, timeout=5, bar=None):
    """An item of the open menu: a menu bar's menus, submenus and all, are popovers under the
    bar's items, so the walk starts at the bar."""
    return app.wait_for(root=bar or _menu_bar(app), role="menu item", name=name, timeout=timeout)


def _choose(app, menu, item):
    _open(app, menu)
    bar = _menu_bar(app)
    app.click_popup_item(_item(app, item, bar=bar), root=bar)


def _sensitive(item) -> bool:
    return item.getState().contains(pyatspi.STATE_SENSITIVE)


class TestReadingTheMenus:
    """Journeys that read the menus and leave the window as they found it share one program."""

    @pytest.fixture(scope="class")
    def app(self, shared_kestrow):
        return shared_kestrow.start(notes={"Plan.kestrow": "# Plan\n"})

    def test_the_bar_reads_the_applications_menus_in_order(self, app):
        bar = _menu_bar(app)
        wait_until(lambda: bar.childCount >= 9, message="the menus in the bar")
        names = [bar.getChildAtIndex(index).name for index in range(bar.childCount)]
        assert names == ["Kestrow", "File", "Edit", "View", "Format", "Note", "Capture", "Window",
                         "Help"]

        # The Window menu lists the main window under its note's title.
        window = app.window()
        wait_until(lambda: "Plan" in window.name, message="the note's title on the window")
        _open(app, "Window")
        _item(app, "Minimize", timeout=5)
        _item(app, window.name, timeout=5)
        app.key("Escape")

    def test_the_settings_item_shows_and_hides_the_settings(self, app):
        app.wait_for(name="Rendered note")
        _choose(app, "Kestrow", "Settings\u2026")
        settings = app.wait_for(name="Settings", role="filler", timeout=10)
        app.wait_for(root=settings, role="push button", name="Appearance")
        # While the settings show, the note switcher and the palette are off.
        _open(app, "File")
        switcher = _item(app, "Open Note\u2026", timeout=5)
        wait_until(lambda: not _sensitive(switcher), message="Open Note… off over the settings")
        app.key("Escape")
        _choose(app, "Kestrow", "Settings\u2026")
        wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
                   message="the settings gone again")
        app.wait_for(name="Rendered note")


class _StateRequests:
    """The requests of window state that reach the screen's root window while it is watched:
    with no window manager under the virtual display nothing carries them out, so the journeys
    count what the program asked for (_NET_WM_STATE for a zoom, WM_CHANGE_STATE for a
    minimise)."""

    names = ("_NET_WM_STATE", "WM_CHANGE_STATE")

    def __init__(self):
        self._watch = subprocess.Popen(["xev", "-root", "-event", "substructure"],
                                       stdout=subprocess.PIPE, text=True)
        time.sleep(0.5)

    def stop(self) -> list[str]:
        time.sleep(0.5)
        self._watch.terminate()
        output, _ = self._watch.communicate(timeout=5)
        return [name for line in output.splitlines() if "message_type" in line
                for name in self.names if f"({name})" in line]


def _strip_actions(app) -> list[str]:
    """The actions the window took for double-clicks in its top strip, from the program's log."""
    marker = "title strip double-click: "
    return [line.split(marker, 1)[1].strip() for line in app.log_text().splitlines()
            if marker in line]


def _widen(app):
    """Makes the window wide enough for the bar to have an empty stretch after its menus."""
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)],
                             capture_output=True, text=True, check=True).stdout.split()
    for window in windows:
        subprocess.run(["xdotool", "windowsize", window, "1200", "700"], check=True)
    wait_until(lambda: app.box(app.window()).width >= 1100, message="the window widened")


def _double_click_bar_stretch(app, modifier=None) -> list[str]:
    """A double-click on the menu bar's empty stretch, 10 pixels below the window's top; the
    window-state requests it led to."""
    bar = _menu_bar(app)
    wait_until(lambda: bar.childCount >= 9, message="the menus in the bar")
    last_menu = app.box(bar.getChildAtIndex(bar.childCount - 1))
    bar_box = app.settled_box(bar)
    assert last_menu.x + last_menu.width < bar_box.x + bar_box.width - 40
    top = app.box(app.window()).y
    assert bar_box.y <= top + 10 < bar_box.y + bar_box.height
    requests = _StateRequests()
    if modifier:
        subprocess.run(["xdotool", "keydown", modifier], check=True)
    try:
        app.click_at(bar_box.x + bar_box.width - 20, top + 10, repeat=2)
    finally:
        if modifier:
            subprocess.run(["xdotool", "keyup", modifier], check=True)
    return requests.stop()


@pytest.mark.parametrize("setting, action, requests", [
    # GDK asks for a maximise in two messages.
    (None, "zoom", ["_NET_WM_STATE", "_NET_WM_STATE"]),
    ("minimize", "minimize", ["WM_CHANGE_STATE"]),
    ("none", None, []),
])
def test_a_double_click_on_the_bars_empty_stretch_acts_once_as_the_desktop_says(
        kestrow, tmp_path, setting, action, requests):
    environment = {}
    if setting:
        settings = pathlib.Path(tmp_path) / "gtk-4.0" / "settings.ini"
        settings.parent.mkdir(parents=True)
        settings.write_text(f"[Settings]\ngtk-titlebar-double-click={setting}\n")
        environment["XDG_CONFIG_DIRS"] = str(tmp_path)
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"}, environment=environment)
    app.wait_for(name="Rendered note")
    _widen(app)
    actions = [action] if action else []

    # One request, the monitor's: the bar's own title-bar handling asks for nothing more.
    assert _double_click_bar_stretch(app) == requests
    assert _strip_actions(app) == actions

    # With Shift held the double-click is left to the content, and the bar does nothing with it.
    assert _double_click_bar_stretch(app, modifier="shift") == []
    assert _strip_actions(app) == actions
    assert app.is_running()


def _lit(app, title) -> bool:
    """Whether a title of the bar is drawn lit: the lit title's text is the theme's blue, a resting
    title's is grey on the bar's light grey."""
    image = app.screenshot(box=app.box(title), name="title")
    return sum(1 for red, _, blue in image.getdata() if blue - red > 60) > 5


def _expanded(title) -> bool:
    return title.getState().contains(pyatspi.STATE_EXPANDED)


def test_a_title_is_lit_only_while_its_menu_is_open(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"})
    app.click_editor()
    bar = _menu_bar(app)
    view = app.wait_for(root=bar, role="menu item", name="View")
    assert not _lit(app, view)

    app.click(view)
    wait_until(lambda: _expanded(view), timeout=5, message="the View menu open")
    wait_until(lambda: _lit(app, view), timeout=5, message="the open menu's title lit")
    # Escape closes the menu with the pointer still resting on its title.
    app.key("Escape")
    wait_until(lambda: not _expanded(view), timeout=5, message="the View menu closed")
    wait_until(lambda: not _lit(app, view), timeout=5, message="the closed menu's title unlit")
    # Clicked again where the pointer rests, the menu opens lit once more.
    app.click(view)
    wait_until(lambda: _expanded(view), timeout=5, message="the View menu open again")
    wait_until(lambda: _lit(app, view), timeout=5, message="the reopened menu's title lit")
    app.key("Escape")
    wait_until(lambda: not _lit(app, view), timeout=5, message="the title unlit again")
    app.type_text(" closed")
    app.wait_until(lambda: "closed" in app.read_note("Plan"), timeout=10,
                   message="the keys after Escape in the note")

    # The pointer passing over a title with no menu open leaves it unlit and the keyboard where
    # it was.
    note = app.wait_for(root=bar, role="menu item", name="Note")
    app.move_pointer(*app.box(note).centre)
    time.sleep(0.5)
    assert not _lit(app, note)
    editor = app.box(app.editor())
    app.move_pointer(editor.x + 200, editor.y + 150)
    app.type_text(" passed")
    app.wait_until(lambda: "closed passed" in app.read_note("Plan"), timeout=10,
                   message="the keys after passing over the bar in the note")

    # A click on a title still opens its menu, lit.
    app.click(note)
    wait_until(lambda: _expanded(note), timeout=5, message="the Note menu open")
    wait_until(lambda: _lit(app, note), timeout=5, message="the Note menu's title lit")
    app.key("Escape")


def test_format_bold_bolds_the_selection_and_is_off_in_the_browser(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\nmilk"})
    window = app.window()
    wait_until(lambda: "Plan" in window.name, message="Plan open")
    app.click_editor()
    app.key("shift+Home")
    _choose(app, "Format", "Bold")
    wait_until(lambda: "**milk**" in app.read_note("Plan"), timeout=15,
               message="the selection bolded in the note's file")
    # Edit ▸ Undo takes the page's own last step back.
    _choose(app, "Edit", "Undo")
    wait_until(lambda: "**" not in app.read_note("Plan"), timeout=15,
               message="the bold undone in the note's file")
    assert app.read_note("Plan").endswith("milk")

    # In the note browser the editor holds no focus: the formatting items are off, Find is on.
    app.key("ctrl+t")
    browser = app.wait_for(role="panel", name="Notes", timeout=10)
    app.wait_for(root=browser, role="panel", name="Plan")
    _open(app, "Format")
    bold = _item(app, "Bold", timeout=5)
    wait_until(lambda: not _sensitive(bold), message="Bold insensitive over the browser")
    app.key("Escape")
    _open(app, "Edit")
    find = _item(app, "Find\u2026", timeout=5)
    assert _sensitive(find)
    app.key("Escape")


def test_settings_asked_from_a_reference_window_show_in_the_main_window(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n+ first step\n"})
    main = app.window()
    wait_until(lambda: "Plan" in main.name, message="Plan open")
    app.wait_for(root=main, role="heading", name="Section: Plan", timeout=20)
    _choose(app, "Note", "Open in Reference Window")

    def reference_window():
        for frame in app.windows():
            if app.find(root=frame, name="Read-only reference window") is not None:
                return frame
        return None

    try:
        reference = wait_until(reference_window, timeout=30, message="the reference window")
    except JourneyError as error:
        # As in the reference window's journeys: this process's accessibility library can mark
        # the program's application object dead once it opens a second window, while the
        # program runs on; nothing reaches it again, so the journey cannot go on.
        if app.is_running() and "not on the accessibility bus" in str(error):
            pytest.skip("the accessibility library lost the program when it opened a window")
        raise
    # The reference window shows the same menus; it has no settings of its own, so the request
    # goes to the main window.
    bar = app.wait_for(root=reference, role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name="Kestrow"))
    app.click_popup_item(_item(app, "Settings\u2026", bar=bar), root=bar)
    app.wait_for(root=main, name="Settings", role="filler", timeout=15)


def test_pin_note_pins_the_open_note_and_lists_it_under_jump_to_pinned(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n", "Shop.kestrow": "# Shop\n"})
    window = app.window()
    wait_until(lambda: "Plan" in window.name or "Shop" in window.name, message="a note open")
    title = "Plan" if "Plan" in window.name else "Shop"
    _open(app, "Note")
    _item(app, "Pin to Slot", timeout=5)
    app.click_popup_item(_item(app, "Pin Note", timeout=5), root=_menu_bar(app))
    _open(app, "Note")
    _item(app, "Unpin Note", timeout=10)
    # The pinned note is listed in the submenu, bound to its jump command.
    app.click_popup_item(_item(app, "Jump to Pinned", timeout=5), root=_menu_bar(app))
    _item(app, title, timeout=5)
    _item(app, "Reorder Pinned Notes\u2026", timeout=5)
    app.key("Escape")
    app.key("Escape")


def test_vault_settings_cheat_sheet_and_window_pin_items(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"})
    app.wait_for(name="Rendered note")
    _choose(app, "File", "Vault Settings\u2026")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.wait_for(root=settings, role="label", name="VAULT", timeout=10)
    _choose(app, "Kestrow", "Settings\u2026")
    wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
               message="the settings gone again")

    _open(app, "Help")
    _item(app, "Restore Tutorial Note", timeout=5)
    app.click_popup_item(_item(app, "Kestrow Cheat Sheet", timeout=5), root=_menu_bar(app))
    app.wait_for(name="Cheat Sheet", role="scroll pane", timeout=15)

    # Under X11 the window can be kept above the others.
    _choose(app, "Window", "Pin Window on Top")
    _open(app, "Window")
    _item(app, "Unpin Window", timeout=10)
    app.key("Escape")


def test_restore_tutorial_note_writes_the_tutorial_back_and_opens_it(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"})
    window = app.window()
    wait_until(lambda: "Plan" in window.name, message="Plan open")
    _choose(app, "Help", "Restore Tutorial Note")
    wait_until(lambda: "Welcome to Kestrow" in window.name, timeout=15,
               message="the tutorial note open")
    assert (app.vault / "Welcome to Kestrow.kestrow").read_text().startswith("# Welcome")
    # Asked again, it opens the note that is there and writes no second one.
    app.key("ctrl+n")
    wait_until(lambda: "Welcome to Kestrow" not in window.name, timeout=15,
               message="a new note open")
    _choose(app, "Help", "Restore Tutorial Note")
    wait_until(lambda: "Welcome to Kestrow" in window.name, timeout=15,
               message="the tutorial note open again")
    assert [name for name in app.note_names() if name.startswith("Welcome")] == \
        ["Welcome to Kestrow"]
