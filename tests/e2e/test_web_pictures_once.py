"""A note showing many large web pictures downloads each of them once: ten pictures of 1800 by
1800 pixels, inline in the note's lines and served on an address of this machine that the
program counts as public, are each asked for once, and none is asked for again while the note
stays open after all of them have arrived."""

import http.server
import io
import threading
import time

import pytest
from PIL import Image

from kestrow_e2e import public_address

COLOUR = (230, 120, 20)
SIDE = 1800
COUNT = 10


def _picture_bytes():
    body = io.BytesIO()
    Image.new("RGB", (SIDE, SIDE), COLOUR).save(body, "PNG")
    return body.getvalue()


class PictureHandler(http.server.BaseHTTPRequestHandler):
    body = b""
    requests = []
    served = []
    lock = threading.Lock()

    def do_GET(self):
        with PictureHandler.lock:
            PictureHandler.requests.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(PictureHandler.body)))
        self.end_headers()
        self.wfile.write(PictureHandler.body)
        with PictureHandler.lock:
            PictureHandler.served.append(self.path)

    def log_message(self, *args):
        pass


def _colour_drawn(image, tolerance=30):
    rgb = image.convert("RGB")
    return any(all(abs(p[i] - COLOUR[i]) <= tolerance for i in range(3)) for p in rgb.getdata())


def test_each_web_picture_of_a_note_is_downloaded_once(kestrow):
    host = public_address()
    if host is None:
        pytest.skip("no address of this machine counts as public to the program")
    PictureHandler.body = _picture_bytes()
    PictureHandler.requests, PictureHandler.served = [], []
    server = http.server.ThreadingHTTPServer((host, 0), PictureHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://{host}:{server.server_address[1]}"
    paths = [f"/p{i}.png" for i in range(COUNT)]
    lines = "".join(f"* look {{@ {base}{path}}} here\n" for path in paths)
    note = f"# Album\n{lines}"
    try:
        app = kestrow.start(notes={"Album.kestrow": note}, settings={"allowRemoteMedia": True})
        pane = app.wait_for(name="Rendered note")
        app.wait_for(root=pane, role="heading", name="Section: Album")
        app.wait_until(lambda: sorted(set(PictureHandler.served)) == sorted(paths), timeout=60,
                       message="every picture served")
        app.wait_until(lambda: _colour_drawn(app.screenshot(pane)), timeout=30,
                       message="the web pictures drawn in their rows")
        # Every finished load redraws the rows that show web pictures; none of them may ask
        # for its picture again.
        time.sleep(3)
        with PictureHandler.lock:
            asked = sorted(PictureHandler.requests)
        assert asked == sorted(paths), asked
        assert app.read_note("Album") == note
    finally:
        server.shutdown()
