"""Media items and links in the rendered pane: a vault picture is drawn at its own size with its
name along the top while hovered, a link on a line of its own becomes a preview card (fetched
from the public network only), and with link previews off a media link says so."""

import http.server
import threading
import time

from PIL import Image

from kestrow_e2e import move_pointer

PHOTO_COLOUR = (20, 170, 60)


def photo_box(image, tolerance=30):
    """The bounding box (left, top, right, bottom) of the photo's colour in `image`, or None."""
    rgb = image.convert("RGB")
    mask = Image.new("L", rgb.size)
    mask.putdata([255 if all(abs(p[i] - PHOTO_COLOUR[i]) <= tolerance for i in range(3)) else 0
                  for p in rgb.getdata()])
    return mask.getbbox()


def test_a_vault_picture_is_drawn_at_its_own_size_and_named_while_hovered(kestrow):
    app = kestrow.start(notes={"Trip.kestrow": "# Trip\n@ photo.png\n"}, wait=False)
    media = app.vault / "kestrow-media"
    media.mkdir()
    Image.new("RGB", (160, 100), PHOTO_COLOUR).save(media / "photo.png")
    app.launch()
    pane = app.wait_for(name="Rendered note")
    picture = app.wait_for(root=pane, name="Image: photo.png", timeout=20)
    app.wait_until(lambda: photo_box(app.screenshot(pane)) is not None, timeout=20,
                   message="the photo drawn in the pane")
    left, top, right, bottom = photo_box(app.screenshot(pane))
    assert abs((right - left) - 160) <= 2 and abs((bottom - top) - 100) <= 2, (left, top, right,
                                                                               bottom)
    assert app.find(root=pane, role="label", name="@ photo.png") is None

    # Hovering darkens the top of the picture under the caption "photo".
    pane_box = app.box(pane)
    top_pixel = (left + 80, top + 3)
    before = app.screenshot(pane).convert("RGB").getpixel(top_pixel)
    move_pointer(pane_box.x + left + 80, pane_box.y + top + 60)

    def darkened():
        pixel = app.screenshot(pane).convert("RGB").getpixel(top_pixel)
        return pixel[1] < before[1] - 40

    app.wait_until(darkened, timeout=10, message="the caption drawn over the top of the photo")
    app.wait_for(root=picture, role="label", name="photo")
    move_pointer(pane_box.x + 5, pane_box.y + 5)
    app.wait_until(lambda: not darkened(), timeout=10, message="the caption faded out")
    assert app.is_running()


class CountingHandler(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        CountingHandler.requests.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(b"<html><head><title>Local</title></head></html>")

    def log_message(self, *args):
        pass


def test_a_link_line_shows_a_card_and_never_reaches_a_loopback_host(kestrow):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), CountingHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    address = f"https://127.0.0.1:{port}/page"
    media_link = f"https://127.0.0.1:{port}/other"
    note = f"# Links\n{address}\n@ {media_link}\n"
    try:
        app = kestrow.start(notes={"Links.kestrow": note}, settings={"allowLinkPreviews": True})
        pane = app.wait_for(name="Rendered note")
        card = app.wait_for(root=pane, role="link", name=f"Link: {address}", timeout=20)
        app.wait_for(root=card, role="label", name="127.0.0.1")
        app.wait_for(root=card, role="label", name="Preview unavailable", timeout=30)
        app.wait_for(root=pane, role="link", name=f"Link: {media_link}", timeout=20)
        time.sleep(0.5)
        assert CountingHandler.requests == []
        app.stop()

        app = kestrow.start(notes={"Links.kestrow": note}, settings={"allowLinkPreviews": False})
        pane = app.wait_for(name="Rendered note")
        disabled = app.wait_for(root=pane, name=f"Link preview disabled: {media_link}",
                                timeout=20)
        app.wait_for(root=disabled, role="label", name="Link previews are disabled in Settings")
        app.wait_for(root=disabled, role="label", name=media_link)
        assert app.find(root=pane, role="link", name=f"Link: {address}") is None
        assert app.find(root=pane, role="link", name=f"Link: {media_link}") is None
        assert CountingHandler.requests == []
    finally:
        server.shutdown()
