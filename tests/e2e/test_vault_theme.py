"""A theme file dropped into the vault's themes folder while Kestrow runs joins the settings'
theme picker."""

import json

from kestrow_e2e import REPO


def test_a_theme_dropped_into_the_vault_appears_in_the_picker(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n"})
    app.wait_for(role="heading", name="Section: Errands")
    # The theme picker lives in the settings view's Appearance tab.
    app.click(app.wait_for(role="menu item", name="Kestrow"))
    app.activate(app.wait_for(role="menu item", name="Settings\u2026"))
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Appearance"))
    app.wait_for(contains="Ayu Dark", timeout=10)

    document = json.loads((REPO / "resources" / "Themes" / "ayu-dark.json").read_text())
    document.update({"id": "vault-harbour", "displayName": "Harbour Night"})
    themes = app.vault / ".kestrow" / "themes"
    themes.mkdir(parents=True, exist_ok=True)
    (themes / "harbour-night.json").write_text(json.dumps(document), encoding="utf-8")
    app.wait_for(contains="Harbour Night", timeout=5)
