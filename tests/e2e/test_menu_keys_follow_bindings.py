"""The menus show the keys the bindings give at once, also when a command loses its key:
after Settings ▸ Shortcuts ▸ Reset to Defaults the File menu shows Ctrl+N on New Note again
and no key on Open Today's Note, which held it."""

import base64
import json

from kestrow_e2e import wait_until

# Ctrl is the stored command flag (0x100); N is key 0x2D.
CTRL_N = {"keyCode": 0x2D, "modifiers": 0x100}


def _label_text(label) -> str:
    try:
        text = label.queryText()
        return text.getText(0, text.characterCount)
    except Exception:  # not a label
        return ""


def _file_menu_keys(app) -> dict[str, str]:
    """The File menu's items and the key text each shows ("" for none), read with the menu
    open, which is closed again."""
    bar = app.wait_for(role="menu bar", name="Menu bar", timeout=10)
    app.click(app.wait_for(root=bar, role="menu item", name="File"))
    shown = {}
    try:
        for name in ("New Note", "Open Today's Note"):
            item = app.wait_for(root=bar, role="menu item", name=name, timeout=10)
            # The item's labels: its title and the key's text (an empty label for none).
            texts = [_label_text(item.getChildAtIndex(i)) for i in range(item.childCount)]
            shown[name] = " ".join(text for text in texts if text and text != name)
    finally:
        app.key("Escape")
    wait_until(lambda: app.find(root=bar, role="menu item", name="New Note") is None,
               timeout=10, message="the File menu closed")
    return shown


def test_the_menu_drops_a_key_a_command_loses(kestrow):
    bindings = json.dumps({"newNote": None, "openTodaysNote": CTRL_N}).encode()
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\n"},
                        settings={"shortcutBindings": bindings})
    app.wait_for(name="Rendered note", timeout=30)
    before = _file_menu_keys(app)
    assert before == {"New Note": "", "Open Today's Note": "Ctrl+N"}, before

    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Shortcuts"))
    reset = app.wait_for(root=settings, role="push button", name="Reset to Defaults",
                         showing=False, timeout=10)
    app.activate(reset)  # at the end of a long list: pressed through its accessible action
    wait_until(lambda: "shortcutBindings" not in _stored_bindings(app), timeout=10,
               message="the bindings reset")
    app.key("Escape")
    wait_until(lambda: app.find(name="Settings", role="filler") is None, timeout=10,
               message="the settings closed")

    after = _file_menu_keys(app)
    assert after == {"New Note": "Ctrl+N", "Open Today's Note": ""}, after


def _stored_bindings(app) -> dict:
    values = json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]
    stored = values.get("shortcutBindings")
    if stored is None:
        return {}
    decoded = json.loads(base64.b64decode(stored["data"]))
    return {} if not decoded else {"shortcutBindings": decoded}
