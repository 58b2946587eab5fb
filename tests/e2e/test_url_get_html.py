"""A get link asking for format=html answers with the note as the rendered pane shows it: its
table cells carry their formulas' values and its picture is addressed in the open vault's media
folder, where the file is."""

from test_url_note_actions import _next_reply, _open_link, _start_on_own_vault

BAKE = ("# Bake Day\n@ crumb.png\n&& Dough\nIngredient | Grams | Percent\n"
        "Flour | 900 | {=Grams / 1000 * 100}\nTotal | {=sum(Grams)} |\n&&\n")


def test_get_as_html_shows_table_values_and_the_vault_picture(kestrow):
    app, env, replies = _start_on_own_vault(kestrow, {"Bake Day.kestrow": BAKE},
                                            "Bake Day.kestrow")
    (app.vault / "kestrow-media").mkdir(exist_ok=True)
    (app.vault / "kestrow-media" / "crumb.png").write_bytes(b"\x89PNG\r\n\x1a\n")
    app.wait_for(name="Rendered note", timeout=30)
    _open_link(env, "get", name="Bake Day", format="html")
    html = _next_reply(app, replies, 1)["text"]
    assert "<td>Flour</td><td>900</td><td>90</td>" in html, html
    assert "<td>Total</td><td>900</td>" in html, html
    assert "Grams /" not in html and "sum(" not in html, html
    picture = (app.vault / "kestrow-media" / "crumb.png").as_uri()
    assert f'<img src="{picture}"' in html, html
