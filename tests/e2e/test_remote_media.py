"""Web media named in a note reach only the public network: with remote media allowed, a
picture on this machine's loopback address, written as a literal or in a numeric form the
system would read as one, is neither fetched nor stored, and its line stays as written."""

import http.server
import threading
import time

from kestrow_e2e import reply_png


class CountingHandler(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        CountingHandler.requests.append(self.path)
        reply_png(self, (200, 30, 160))

    def log_message(self, *args):
        pass


def test_a_loopback_picture_is_never_fetched(kestrow):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), CountingHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    try:
        note = (f"# Plan\n@ http://127.0.0.1:{port}/a.png\n@ http://127.1:{port}/b.png\n"
                f"* see {{@ http://127.0.0.1:{port}/c.png}} first\n")
        app = kestrow.start(notes={"Plan.kestrow": note}, settings={"allowRemoteMedia": True})
        pane = app.wait_for(name="Rendered note")
        app.wait_for(root=pane, role="heading", name="Section: Plan")
        # An edit runs the editor's pass over the note's web media.
        app.click_editor()
        app.type_text("\n* done")
        app.wait_until(lambda: app.read_note("Plan").endswith("* done"), timeout=60,
                       message="the edit saved")
        # "127.1" is a name to the editor's host rule: its download is asked for and refused.
        app.wait_until(lambda: "Image download failed" in app.log_text(), timeout=60,
                       message="the refused download logged")
        time.sleep(2)
        assert CountingHandler.requests == []
        text = app.read_note("Plan")
        assert f"@ http://127.0.0.1:{port}/a.png\n" in text, text
        assert f"@ http://127.1:{port}/b.png\n" in text, text
        media = app.vault / "kestrow-media"
        assert not media.exists() or [p.name for p in media.iterdir()
                                      if not p.name.startswith(".")] == []
    finally:
        server.shutdown()
