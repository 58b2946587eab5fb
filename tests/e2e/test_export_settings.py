"""Settings ▸ Export: with no destination the tab shows the welcome screen; "Add Your First
Destination…" opens the chooser (Escape returns), whose Folder card stores a new "customFolder"
destination and opens its setup; back on the list a "Custom Folder" card still needs its setup.
A card's remove button asks first; "Remove" deletes the destination and the welcome screen
returns. An export failing while the settings show another tab switches them to Export, whose tab
carries the failure's badge; closing the settings forgets the failure, so they open on General
next time. The chooser opens at its top, with its back button shown, after the wheel scrolled
the welcome screen down, and its cards' pills show their whole texts."""

import json
import subprocess
import time
import uuid

import pyatspi

from kestrow_e2e import move_pointer, wait_until

NOTE = "# Plan\n* buy paper\n"


def _stored_destinations(app) -> list:
    values = json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]
    return json.loads(values["exportDestinations"]["string"])


def _window_id(app):
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)],
                             capture_output=True, text=True).stdout.split()

    def area(window):
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        return int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))
    return max(windows, key=area)


def _click_in_view(app, settings, obj):
    """Scrolls the settings with the wheel until `obj` is inside them, then clicks it."""
    area = app.box(settings)
    for _ in range(40):
        box = app.box(obj)
        if area.y + 30 <= box.y and box.y + box.height <= area.y + area.height - 30:
            break
        wheel = "5" if box.y + box.height > area.y + area.height - 30 else "4"
        move_pointer(area.x + area.width // 2, area.y + area.height // 2)
        subprocess.run(["xdotool", "click", wheel], check=True)
        time.sleep(0.2)
    app.click(obj)


def _open_export_tab(app):
    app.wait_for(name="Rendered note", timeout=30)
    # Wide enough for the settings column and its cards.
    subprocess.run(["xdotool", "windowsize", "--sync", _window_id(app), "1100", "860"],
                   check=True)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Export"))
    return settings


def test_the_first_destination_comes_from_the_welcome_screen_and_the_chooser(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    settings = _open_export_tab(app)
    app.wait_for(root=settings, role="label", name="Send notes to your other apps", timeout=10)
    app.wait_for(root=settings, name="Works with Obsidian, Apple Notes, Bear, Notion, Craft, "
                                      "Ulysses, iA Writer, Folder, Reminders, Things, Todoist")
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button",
                                               name="Add Your First Destination…"))

    app.wait_for(root=settings, role="label", name="Add Destination", timeout=10)
    # Escape leaves the chooser for the list, and the settings stay.
    app.key("Escape")
    add_first = app.wait_for(root=settings, role="push button",
                             name="Add Your First Destination…", timeout=10)
    wait_until(lambda: app.find(root=settings, role="label", name="Add Destination") is None,
               timeout=10, message="the chooser gone")
    _click_in_view(app, settings, add_first)
    app.wait_for(root=settings, role="label", name="Add Destination", timeout=10)
    app.wait_for(root=settings, role="push button", name="Back to Export")
    app.wait_for(root=settings, role="push button", name="Todoist, Sign-in required")
    _click_in_view(app, settings,
                   app.wait_for(root=settings, role="push button", name="Folder, Quick setup"))

    # The new destination's setup opens; Escape goes back to the list.
    app.wait_for(root=settings, role="label", name="Set Up Custom Folder", timeout=10)
    app.wait_for(root=settings, name="Step 1: Choose a folder")
    app.key("Escape")
    app.wait_for(root=settings, role="label", name="Custom Folder", timeout=10)
    app.wait_for(root=settings, name="Status: Finish setup")
    app.wait_for(root=settings, role="label",
                 name="Choose the folder where exported files should be written.")
    wait_until(lambda: app.find(root=settings, role="label",
                                name="Send notes to your other apps") is None,
               timeout=10, message="the welcome screen gone")
    app.wait_for(root=settings, role="push button", name="Add Destination…")
    continue_setup = app.wait_for(root=settings, role="push button", name="Continue Setup…")
    assert continue_setup.getState().contains(pyatspi.STATE_SENSITIVE)

    app.stop()
    stored = _stored_destinations(app)
    assert len(stored) == 1, stored
    assert stored[0]["id"] == "customFolder", stored
    assert stored[0]["displayName"] == "Custom Folder", stored
    assert stored[0]["transport"] == "folder", stored


def test_removing_the_last_destination_brings_the_welcome_screen_back(kestrow):
    folder = {"uuid": str(uuid.uuid4()).upper(), "id": "customFolder",
              "displayName": "Custom Folder", "transport": "folder", "format": "markdown",
              "fileExtension": "md"}
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([folder])})
    settings = _open_export_tab(app)
    app.wait_for(root=settings, role="label", name="Custom Folder", timeout=10)
    app.wait_for(root=settings, role="label",
                 name="Pressing Ctrl+E sends the current note to every destination in this list.")

    _click_in_view(app, settings,
                   app.wait_for(root=settings, role="push button", name="Remove Custom Folder"))
    app.wait_for(root=settings, role="label",
                 name="Remove Custom Folder? Its settings and keys will be deleted.", timeout=10)
    _click_in_view(app, settings, app.wait_for(root=settings, role="push button", name="Remove"))

    app.wait_for(root=settings, role="label", name="Send notes to your other apps", timeout=10)
    app.wait_for(root=settings, role="push button", name="Add Your First Destination…")
    app.stop()
    assert _stored_destinations(app) == []


def _has_red(image) -> bool:
    return any(red > 200 and green < 120 and blue < 120 for red, green, blue in image.getdata())


def _selected_tab(settings) -> list:
    tabs = ["General", "Appearance", "Markup", "Shortcuts", "Data", "Export"]
    found = []
    for name in tabs:
        button = pyatspi.findDescendant(
            settings, lambda obj, name=name: obj.getRoleName() == "push button" and
            obj.name == name)
        if button is not None and button.getState().contains(pyatspi.STATE_SELECTED):
            found.append(name)
    return found


def test_an_export_failing_in_the_settings_switches_to_export_once(kestrow, tmp_path):
    from test_export_note import custom_folder
    gone = tmp_path / "Gone"
    gone.mkdir()
    folder = dict(custom_folder(gone), displayName="Gone Folder")
    # Granted, then removed: exporting into it fails.
    gone.rmdir()
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"exportDestinations": json.dumps([folder])})
    app.wait_for(name="Rendered note", timeout=30)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Appearance"))
    wait_until(lambda: _selected_tab(settings) == ["Appearance"], timeout=10,
               message="the Appearance tab selected")
    export_tab = app.wait_for(root=settings, role="push button", name="Export")
    assert export_tab.description == ""

    app.key("ctrl+e")
    wait_until(lambda: _selected_tab(settings) == ["Export"], timeout=30,
               message="the failed export selecting the Export tab")
    wait_until(lambda: export_tab.description == "Export failed", timeout=10,
               message="the Export tab's badge")
    app.wait_for(root=settings, role="label", name="Gone Folder", timeout=10)
    wait_until(lambda: _has_red(app.screenshot(export_tab, name="export-tab-badge")),
               timeout=10, message="the Export tab's badge drawn red")

    app.close_settings(settings)
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    wait_until(lambda: _selected_tab(settings) == ["General"], timeout=10,
               message="the settings back on General")
    export_tab = app.wait_for(root=settings, role="push button", name="Export")
    assert export_tab.description == ""
    assert not _has_red(app.screenshot(export_tab, name="export-tab-no-badge"))


def test_the_chooser_opens_at_its_top_after_the_wheel_scrolled_the_welcome_screen(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    settings = _open_export_tab(app)
    add = app.wait_for(root=settings, role="push button", name="Add Your First Destination…",
                       timeout=10)
    area = app.box(settings)
    before = app.box(add).y
    # The welcome screen scrolled down with the wheel as far as it goes; its button stays shown.
    move_pointer(area.x + 90, area.y + area.height // 2)
    for _ in range(10):
        subprocess.run(["xdotool", "click", "5"], check=True)
        time.sleep(0.1)
    wait_until(lambda: app.box(add).y < before - 20, timeout=10, message="the welcome scrolled")
    app.click(add)

    back = app.wait_for(root=settings, role="push button", name="Back to Export", timeout=10)
    title = app.wait_for(root=settings, role="label", name="Add Destination")
    time.sleep(0.5)
    for control in (back, title):
        box = app.box(control)
        assert area.y <= box.y and box.y + box.height <= area.y + area.height, (box, area)

    # Craft's images pill shows its whole text, which ends in the "p" of "setup", not in an
    # ellipsis: the last letter's ink reaches up to the middle of the line, an ellipsis' dots
    # sit on the baseline.
    craft = app.wait_for(root=settings, role="push button", name="Craft, Quick setup")
    app.scroll_into_view(settings, craft)
    pill = app.wait_for(root=craft, role="label", name="Images: optional setup")
    box = app.settled_box(pill)
    card = app.box(craft)
    assert card.x < box.x and box.x + box.width < card.x + card.width, (box, card)
    ink = _ink_rows_of_last_letter(app.screenshot(box=box, name="craft-pill"))
    assert ink and min(ink) < box.height * 0.55, ink
    app.stop()


def _ink_rows_of_last_letter(image) -> list:
    """The rows holding ink in the last 4 columns that hold any, in a pill's crop: ink is
    what stands apart from the pill's own (most common) colour."""
    grey = image.convert("L")
    width, height = grey.size
    background = max(set(grey.getdata()), key=list(grey.getdata()).count)
    columns = [x for x in range(width)
               if any(abs(grey.getpixel((x, y)) - background) > 60 for y in range(height))]
    if not columns:
        return []
    last = columns[-1]
    return sorted({y for x in range(max(0, last - 3), last + 1) for y in range(height)
                   if abs(grey.getpixel((x, y)) - background) > 60})
