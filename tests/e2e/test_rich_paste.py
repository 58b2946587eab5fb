"""Pasting styled content from other programs: the clipboard's richest form becomes markup."""

import subprocess

HTML = ("<meta charset='utf-8'><p>A <b>bold</b> word</p>"
        "<table><tr><td>Name</td><td>Qty</td></tr><tr><td>Tea</td><td>2</td></tr></table>")


def offer(data: bytes, mime_type: str):
    """Puts `data` on the clipboard under `mime_type` (xclip keeps serving it)."""
    subprocess.run(["xclip", "-selection", "clipboard", "-t", mime_type], input=data, check=True)


def test_html_with_a_bold_word_and_a_table_pastes_as_markup(kestrow):
    app = kestrow.start(notes={"Paste.kestrow": "# Paste\n"})
    offer(HTML.encode(), "text/html")
    app.click_editor()
    app.key("Return", "ctrl+v")
    app.wait_until(lambda: "A **bold** word\n& Name | Qty\n& Tea | 2" in app.read_note("Paste"),
                   timeout=10, message="the emphasised word and the table in the file")


def test_a_clipboard_image_beyond_the_limit_is_refused_with_a_message(kestrow, tmp_path):
    app = kestrow.start(notes={"Paste.kestrow": "# Paste\n"})
    app.wait_until(lambda: app.read_note("Paste") == "# Paste\n", message="the note on disk")
    image = tmp_path / "large.png"
    with open(image, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + bytes(65 * 1024 * 1024))
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", str(image)],
                   check=True)
    image.unlink()  # xclip holds its own copy
    app.click_editor()
    app.key("ctrl+v")
    app.wait_for(contains="larger than 64 MB", timeout=30)
    # Nothing of it reached the note or the vault's media.
    assert app.read_note("Paste") == "# Paste\n"
    media = app.vault / "kestrow-media"
    assert not media.exists() or not any(media.iterdir())
