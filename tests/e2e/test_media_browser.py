"""The media browser: View ▸ Media Browser shows the vault's pictures as tiles in place of the
editor, "2 files" in its header and the orange dot on the picture no note uses; selecting a
picture previews it in the rendered pane with the notes that use it, Return puts its media line
into the note, the Menu key and Shift+F10 open the selected tile's menu (Escape closes it and
leaves the keys on the grid), and "Delete All" asks "Sure?" before it moves the orphans to the Trash. Its search
field is listed only while the search bar shows."""

import pyatspi
from PIL import Image

from kestrow_e2e import wait_until

NOTE = "# Trip\n@ a.png\n"


def _start(kestrow):
    app = kestrow.start(notes={"Trip.kestrow": NOTE}, wait=False)
    media = app.vault / "kestrow-media"
    media.mkdir()
    Image.new("RGB", (40, 30), (230, 40, 40)).save(media / "a.png")
    Image.new("RGB", (30, 40), (40, 60, 230)).save(media / "b.png")
    app.launch()
    window = app.window()
    wait_until(lambda: "Trip" in window.name, timeout=30, message="Trip open in the window")
    return app


def _open_from_menu(app):
    bar = app.wait_for(role="menu bar")
    app.click(app.wait_for(root=bar, role="menu item", name="View"))
    app.click_popup_item(app.wait_for(role="menu item", name="Media Browser", timeout=5))
    return app.wait_for(name="Media Browser", role="panel", timeout=10)


def _tile(app, browser, name):
    return app.wait_for(root=browser, name=name, timeout=15)


def test_the_browser_lists_previews_and_inserts_a_picture(kestrow):
    app = _start(kestrow)
    browser = _open_from_menu(app)
    app.wait_for(root=browser, role="label", text="2 files", timeout=15)
    a = _tile(app, browser, "a.png")
    b = _tile(app, browser, "b.png")
    # The orange dot marks the orphan only.
    app.wait_for(root=b, name="Orphaned", timeout=5)
    assert app.find(root=a, name="Orphaned") is None

    app.click(a, at=(0.5, 0.3))
    preview = app.wait_for(name="Media Preview", timeout=10)
    app.wait_for(root=preview, role="label", text="Referenced by 1 note(s)", timeout=10)
    app.wait_for(root=preview, role="label", text="Trip", timeout=5)
    app.key("Return")
    wait_until(lambda: app.read_note("Trip").count("@ a.png") == 2, timeout=15,
               message="a second media line for a.png in Trip")
    # Inserting leaves the browser: the editor is back.
    wait_until(lambda: app.find(name="Media Browser", role="panel") is None, timeout=10,
               message="the media browser gone")


def test_delete_all_asks_sure_then_trashes_the_orphans(kestrow):
    app = _start(kestrow)
    browser = _open_from_menu(app)
    app.wait_for(root=browser, role="label", text="2 files", timeout=15)
    app.click(app.wait_for(root=browser, role="push button", name="Orphaned", timeout=5))
    app.wait_for(root=browser, role="label", text="1 orphaned files", timeout=10)
    app.click(app.wait_for(root=browser, role="push button", name="Delete All", timeout=10))
    sure = app.wait_for(root=browser, role="push button", name="Sure?", timeout=5)
    assert (app.vault / "kestrow-media" / "b.png").exists(), "the first click only arms"
    app.click(sure)
    trash = app.data / "Trash" / "files"
    wait_until(lambda: (trash / "b.png").exists(), timeout=10, message="b.png in the Trash")
    assert (app.vault / "kestrow-media" / "a.png").exists()
    app.wait_for(root=browser, role="label", text="No media files", timeout=10)


def test_the_keys_select_search_and_escape(kestrow):
    app = _start(kestrow)
    browser = _open_from_menu(app)
    app.wait_for(root=browser, role="label", text="2 files", timeout=15)
    _tile(app, browser, "a.png")
    # Nothing selected: an arrow selects the first file, whatever its direction.
    app.key("Left")
    preview = app.wait_for(name="Media Preview", timeout=10)
    app.wait_for(root=preview, role="label", text="a.png", timeout=10)
    # The closed search bar's field is not listed; Ctrl+F brings it.
    assert app.find(root=browser, name="Search Media") is None
    app.key("ctrl+f")
    field = app.wait_for(root=browser, name="Search Media", timeout=5)
    app.type_text("b.png")
    app.wait_for(root=browser, role="label", text="1 of 2 files", timeout=10)
    assert field is not None
    app.key("Escape")
    app.wait_for(root=browser, role="label", text="2 files", timeout=10)
    wait_until(lambda: app.find(root=browser, name="Search Media") is None, timeout=10,
               message="the closed search bar out of the tree")
    # Escape closed the search only: the browser stays.
    assert app.find(name="Media Browser", role="panel") is not None


def test_a_tiles_delete_asks_sure_and_its_menu_deletes_at_once(kestrow):
    app = _start(kestrow)
    browser = _open_from_menu(app)
    app.wait_for(root=browser, role="label", text="2 files", timeout=15)
    _tile(app, browser, "a.png")
    # The first arrow selects a.png, the second b.png, scrolled into view below it.
    app.key("Right")
    app.key("Right")
    preview = app.wait_for(name="Media Preview", timeout=10)
    app.wait_for(root=preview, role="label", text="Orphaned", timeout=10)
    b = _tile(app, browser, "b.png")
    # Pressed through the accessibility interface: in the small window the tile's buttons lie in
    # the toolbar's bottom zone.
    app.activate(app.wait_for(root=b, role="push button", name="Delete", timeout=5))
    sure = app.wait_for(root=b, role="push button", name="Sure?", timeout=5)
    assert (app.vault / "kestrow-media" / "b.png").exists(), "the first press only arms"
    app.activate(sure)
    trash = app.data / "Trash" / "files"
    wait_until(lambda: (trash / "b.png").exists(), timeout=10, message="b.png in the Trash")
    app.wait_for(root=browser, role="label", text="1 files", timeout=10)

    # The menu's Delete asks nothing.
    a = _tile(app, browser, "a.png")
    app.click(a, button=3, at=(0.5, 0.3))
    app.wait_for(role="menu item", name="Show in Files", timeout=5)
    app.click_popup_item(app.wait_for(role="menu item", name="Delete", timeout=5))
    wait_until(lambda: (trash / "a.png").exists(), timeout=10, message="a.png in the Trash")
    app.wait_for(root=browser, role="label", text="No media files", timeout=10)


def _focused(accessible) -> bool:
    try:
        return accessible.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def _focus_in(app, grid) -> bool:
    """The grid or one of its rows holds the keyboard focus."""
    return _focused(grid) or any(_focused(node) for node in app.find_all(root=grid))


def test_the_menu_key_opens_the_selected_tiles_menu(kestrow):
    app = _start(kestrow)
    browser = _open_from_menu(app)
    app.wait_for(root=browser, role="label", text="2 files", timeout=15)
    _tile(app, browser, "b.png")
    grid = app.wait_for(root=browser, name="Media Files", timeout=10)
    app.key("Right")
    app.key("Right")
    preview = app.wait_for(name="Media Preview", timeout=10)
    app.wait_for(root=preview, role="label", text="b.png", timeout=10)
    assert _focus_in(app, grid), "the keys on the grid before the menu"
    for key in ("Menu", "shift+F10"):
        app.key(key)
        app.wait_for(role="menu item", name="Show in Files", timeout=10)
        app.key("Escape")
        wait_until(lambda: app.find(role="menu item", name="Show in Files") is None, timeout=10,
                   message=f"the tile's menu closed by Escape after {key}")
        wait_until(lambda: _focus_in(app, grid), timeout=10, message="the focus back on the grid")
    # Still the grid's keys: the arrow moves the selection back to a.png.
    app.key("Left")
    app.wait_for(root=preview, role="label", text="a.png", timeout=10)
    app.key("Menu")
    app.click_popup_item(app.wait_for(role="menu item", name="Insert", timeout=10))
    wait_until(lambda: app.read_note("Trip").count("@ a.png") == 2, timeout=15,
               message="a second media line for a.png in Trip, inserted from the menu")
