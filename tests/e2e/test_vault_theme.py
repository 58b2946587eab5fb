"""A theme file dropped into the vault's themes folder while Kestrow runs joins the picker."""

import json

import pytest

from kestrow_e2e import REPO


def test_a_theme_dropped_into_the_vault_appears_in_the_picker(kestrow):
    app = kestrow.start(notes={"Errands.kestrow": "# Errands\n+ buy stamps\n"})
    app.wait_for(role="panel", name="Section: Errands")
    if not app.find(contains="Ayu Dark"):
        pytest.skip("the window offers no theme picker yet")

    document = json.loads((REPO / "resources" / "Themes" / "ayu-dark.json").read_text())
    document.update({"id": "vault-harbour", "displayName": "Harbour Night"})
    themes = app.vault / ".kestrow" / "themes"
    themes.mkdir(parents=True, exist_ok=True)
    (themes / "harbour-night.json").write_text(json.dumps(document), encoding="utf-8")
    app.wait_for(contains="Harbour Night", timeout=5)
