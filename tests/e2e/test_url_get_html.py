"""A get link asking for format=html answers with the note as the rendered pane shows it: its
table cells carry their formulas' values and its picture is addressed in the open vault's media
folder, where the file is."""

import subprocess

import pyatspi

from kestrow_e2e import REPO
from test_url_actions import READS, _install_recorder, _open_settings, _replies, _switch

BAKE = ("# Bake Day\n@ crumb.png\n&& Dough\nIngredient | Grams | Percent\n"
        "Flour | 900 | {=Grams / 1000 * 100}\nTotal | {=sum(Grams)} |\n&&\n")


def test_get_as_html_shows_table_values_and_the_vault_picture(kestrow):
    # On the program's own vault: links reach only the instance that runs on it.
    app = kestrow.start(vault=None, wait=False)
    app.vault.mkdir(parents=True, exist_ok=True)
    app.note_path("Bake Day.kestrow").write_text(BAKE, encoding="utf-8")
    (app.vault / "kestrow-media").mkdir()
    (app.vault / "kestrow-media" / "crumb.png").write_bytes(b"\x89PNG\r\n\x1a\n")
    app.launch()
    env = dict(app._environment)
    subprocess.run([str(REPO / "scripts" / "install-desktop-entry"), str(app.program)],
                   env=env, check=True, timeout=60)
    replies = _install_recorder(app)

    settings = _open_settings(app)
    reads = _switch(app, settings, READS)
    app.click(reads)
    app.wait_until(lambda: reads.getState().contains(pyatspi.STATE_CHECKED),
                   timeout=10, message="reads allowed")
    subprocess.run(["gio", "open", "kestrow://x-callback-url/get?name=Bake%20Day&format=html"
                    "&x-success=https://example.com/cb"], env=env, check=True, timeout=60)
    app.wait_until(lambda: len(_replies(replies)) == 1, timeout=30,
                   message="the success reply reached the recorder")
    html = _replies(replies)[0]["text"]
    assert "<td>Flour</td><td>900</td><td>90</td>" in html, html
    assert "<td>Total</td><td>900</td>" in html, html
    assert "Grams /" not in html and "sum(" not in html, html
    picture = (app.vault / "kestrow-media" / "crumb.png").as_uri()
    assert f'<img src="{picture}"' in html, html
