"""A picture download that ends after the user switched notes leaves the note open then to its
own download: note A names a web picture whose server answers only once the user has switched
to note B, which names the same address. B's line ends pointing at the file of B's own
download, and A's file keeps its line as written while B is open."""

import http.server
import os
import threading

import pytest
from PIL import Image

from kestrow_e2e import public_address, reply_png, wait_until

FIRST, SECOND = (200, 30, 160), (30, 90, 220)


class HeldPictureHandler(http.server.BaseHTTPRequestHandler):
    """Requests that come before `release` is set wait for it and get a picture of the first
    colour; later ones get the second colour at once."""
    requests = []
    release = threading.Event()

    def do_GET(self):
        HeldPictureHandler.requests.append(self.path)
        held = not HeldPictureHandler.release.is_set()
        HeldPictureHandler.release.wait(120)
        reply_png(self, FIRST if held else SECOND)

    def log_message(self, *args):
        pass


def _stored_colour(app, name):
    with Image.open(app.vault / "kestrow-media" / name) as picture:
        return picture.convert("RGB").getpixel((20, 20))


def test_a_download_ending_after_a_note_switch_leaves_the_open_note_to_its_own(kestrow):
    host = public_address()
    if host is None:
        pytest.skip("no address of this machine counts as public to the program")
    HeldPictureHandler.requests, HeldPictureHandler.release = [], threading.Event()
    server = http.server.ThreadingHTTPServer((host, 0), HeldPictureHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    address = f"http://{host}:{server.server_address[1]}/photo.png"
    # The program opens Album, the note changed last; the user then switches to Trip.
    album = f"# Album\n@ {address}\n* cover\n"
    trip = f"# Trip\n@ {address}\n+ pack\n"
    try:
        app = kestrow.start(notes={"Trip.kestrow": trip, "Album.kestrow": album},
                            settings={"allowRemoteMedia": True}, wait=False)
        changed = app.note_path("Trip").stat().st_mtime
        os.utime(app.note_path("Album"), (changed + 60, changed + 60))
        app.launch()
        window = app.window()
        wait_until(lambda: "Album" in window.name, message="Album on the window")
        # Album's pass asks for the picture as the note's first sync lands; a request of the
        # pane's for the picture while the line still names the address waits as well.
        wait_until(lambda: HeldPictureHandler.requests, timeout=30,
                   message="Album's download asked for")

        app.click_editor()
        app.key("ctrl+o")
        app.wait_for(name="Search notes", timeout=10)
        app.wait_for(name="Trip", role="list item", timeout=15)
        app.type_text("trip")
        app.key("Return")
        wait_until(lambda: "Trip" in window.name, timeout=15, message="Trip on the window")
        pane = app.wait_for(name="Rendered note")
        app.wait_for(root=pane, role="heading", name="Section: Trip", timeout=15)
        HeldPictureHandler.release.set()

        # Trip's own pass fetches the picture again once Album's has ended.
        def trip_pointed():
            lines = app.read_note("Trip").split("\n")
            return lines[1] if lines[1].startswith("@ ") and address not in lines[1] else None
        stored = wait_until(trip_pointed, timeout=60, message="Trip's line pointed at a file")
        assert _stored_colour(app, stored[2:]) == SECOND, stored
        assert app.read_note("Trip") == trip.replace(f"@ {address}", stored)
        # Album's download stays in the media folder, named by no note.
        media = sorted(path.name for path in (app.vault / "kestrow-media").iterdir()
                       if not path.name.startswith("."))
        assert sorted(_stored_colour(app, name) for name in media) == sorted([FIRST, SECOND])
        assert app.read_note("Album") == album
        app.stop()
        assert app.read_note("Album") == album
    finally:
        HeldPictureHandler.release.set()
        server.shutdown()
