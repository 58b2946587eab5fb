"""Media in the rendered pane: a video plays in place and the wheel over it scrolls the pane, a
web video is fetched from the public network only once play is pressed, and media outside the
vault is shown as a card that offers to import it. In the editor a media line whose file is not
found is underlined in red."""

import http.server
import shutil
import subprocess
import threading
import time

import pytest
from PIL import Image

from kestrow_e2e import EDITOR_FIRST_LINE_Y, Box, move_pointer


def make_clip(path, seconds=30):
    """A small WebM clip of a moving ball, made with GStreamer."""
    if shutil.which("gst-launch-1.0") is None:
        pytest.skip("GStreamer's gst-launch-1.0 is not installed")
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={seconds * 15}",
                    "pattern=ball", "!", "video/x-raw,width=320,height=180,framerate=15/1", "!",
                    "vp8enc", "deadline=1", "!", "webmmux", "!", "filesink",
                    f"location={path}"], check=True, timeout=120)


def clipboard():
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"],
                            capture_output=True, timeout=10)
    return result.stdout.decode() if result.returncode == 0 else ""


def seek_position(app, video):
    sliders = app.find_all(root=video, role="slider")
    return sliders[0].queryValue().currentValue if sliders else None


def wait_controls_drawn(app, button):
    """Waits until the player's controls show, with `button` among them. They stay in the
    accessibility tree, "visible" and in place, while they are hidden away, and show once the
    toolkit has taken the pointer's move over the video: a click before then lands on the video.
    Shown is when the button's light icon is drawn where the paused frame is dark."""
    app.wait_until(lambda: app.screenshot(button, name="controls").convert("L").getextrema()[1]
                   > 128, timeout=20, message="the player's controls drawn")


def test_the_wheel_over_a_playing_video_scrolls_the_pane(kestrow):
    lines = "".join(f"* step {n} of a long walk through the notes\n" for n in range(80))
    app = kestrow.start(notes={"Clip.kestrow": "# Clip\n@ clip.webm\n" + lines}, wait=False)
    media = app.vault / "kestrow-media"
    media.mkdir()
    make_clip(media / "clip.webm")
    app.launch()
    pane = app.wait_for(name="Rendered note")
    video = app.wait_for(root=pane, name="Video: clip.webm", timeout=30)
    app.wait_for(root=video, role="push button", name="Full Screen")

    # Started from the player's own controls, which show while the pointer is over it.
    box = app.box(video)
    move_pointer(box.x + box.width // 2, box.y + box.height // 2)
    app.wait_until(lambda: app.find_all(root=video, role="slider"), timeout=10,
                   message="the player's seek bar")
    play = [b for b in app.find_all(root=video, role="push button") if "Full" not in b.name]
    assert play, app.tree_text()
    wait_controls_drawn(app, play[0])
    app.click(play[0])
    app.wait_until(lambda: (seek_position(app, video) or 0) > 0.5, timeout=20,
                   message="the video playing")

    top_before = app.box(video).y
    position_before = seek_position(app, video)
    centre = app.box(video).centre
    move_pointer(centre[0], centre[1])
    subprocess.run(["xdotool", "click", "--repeat", "3", "--delay", "80", "5"], check=True)
    app.wait_until(lambda: app.box(video).y < top_before - 20, timeout=10,
                   message="the pane scrolled by the wheel over the video")
    time.sleep(0.5)
    position_after = seek_position(app, video)
    # Playback went on from where it was: the wheel neither scrubbed back nor jumped ahead.
    assert position_before <= position_after <= position_before + 5, (position_before,
                                                                      position_after)

    # A plain click leaves the clipboard alone; a Ctrl-click copies the video's reference.
    subprocess.run(["xclip", "-selection", "clipboard"], input=b"before", check=True, timeout=10)
    x, y = app.box(video).centre
    move_pointer(x, y - 20)
    subprocess.run(["xdotool", "click", "1"], check=True)
    time.sleep(0.5)
    assert clipboard() == "before"
    subprocess.run(["xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"], check=True)
    app.wait_until(lambda: "clip.webm" in clipboard(), timeout=10,
                   message="the Ctrl-click's copy on the clipboard")

    # The full-screen button shows the video in a window of its own; Escape leaves it.
    app.click(app.wait_for(root=video, role="push button", name="Full Screen"))
    desktop = app.application()
    app.wait_until(lambda: app.find(root=desktop, role="frame", name="Video"), timeout=15,
                   message="the full-screen video window")
    app.key("Escape")
    app.wait_until(lambda: app.find(root=desktop, role="frame", name="Video") is None,
                   timeout=15, message="the full-screen window closed")
    assert app.is_running()


def test_media_outside_the_vault_offers_an_import(kestrow, tmp_path):
    outside = tmp_path / "x" / "Pic.JPG"
    outside.parent.mkdir()
    found = outside.parent / "Found.png"
    Image.new("RGB", (64, 48), (30, 90, 200)).save(found)
    app = kestrow.start(notes={"Pics.kestrow": f"# Pics\n@ {outside}\n@ gone.png\n"})
    pane = app.wait_for(name="Rendered note")
    card = app.wait_for(root=pane, name=f"Missing media: {outside}", timeout=20)
    app.wait_for(root=card, role="label", name="Can't find this media: it's outside your vault")
    app.wait_for(root=card, role="label", name=str(outside))
    app.wait_for(root=card, role="push button", name="Import…")
    # A bare name whose file is not in the media folder has nothing to import.
    missing = app.wait_for(root=pane, name="Missing media: gone.png")
    app.wait_for(root=missing, role="label", name="Can't find this media")
    assert app.find(root=missing, role="push button", name="Import…") is None

    # Import… asks for the file, starting beside the missing one; the chosen picture is copied
    # into the vault's media folder and the line names it.
    app.click(app.find(root=card, role="push button", name="Import…"))
    chooser = app.wait_for(name="Choose the media file to import into your vault.", timeout=20)
    app.key("ctrl+l")
    app.type_text(str(found) + "\n")
    imported = []

    def line_rewritten():
        media = app.vault / "kestrow-media"
        imported[:] = [p.name for p in media.glob("*.png")] if media.is_dir() else []
        return imported and f"@ {imported[0]}" in app.read_note("Pics")

    app.wait_until(line_rewritten, timeout=30, message="the line rewritten to the imported file")
    assert str(outside) not in app.read_note("Pics")
    assert (app.vault / "kestrow-media" / imported[0]).read_bytes() == found.read_bytes()
    assert chooser is not None


class CountingHandler(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        CountingHandler.requests.append(self.path)
        self.send_response(404)
        self.end_headers()

    def log_message(self, *args):
        pass


def test_a_web_video_is_fetched_only_from_the_public_network(kestrow):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), CountingHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    address = f"http://127.0.0.1:{port}/v.webm"
    try:
        # Remote media off: the card says so and nothing is asked for.
        app = kestrow.start(notes={"Web.kestrow": f"# Web\n@ {address}\n"},
                            settings={"allowRemoteMedia": False})
        pane = app.wait_for(name="Rendered note")
        card = app.wait_for(root=pane, name=f"Remote media disabled: {address}", timeout=20)
        app.wait_for(root=card, role="label", name="Remote media loading is disabled")
        app.stop()

        # Remote media on: the video waits for its play button, and the loopback address is
        # refused before anything is sent to it.
        app = kestrow.start(notes={"Web.kestrow": f"# Web\n@ {address}\n"},
                            settings={"allowRemoteMedia": True})
        pane = app.wait_for(name="Rendered note")
        video = app.wait_for(root=pane, name=f"Video: {address}", timeout=20)
        time.sleep(1)
        assert CountingHandler.requests == [], "nothing is fetched before play is pressed"
        app.click(app.wait_for(root=video, role="push button", name="Play video"))
        app.wait_for(root=pane, role="label", name="Failed to load video", timeout=30)
        assert CountingHandler.requests == []
    finally:
        server.shutdown()



def test_the_editor_underlines_a_media_line_whose_file_is_missing(kestrow):
    app = kestrow.start(notes={"Pics.kestrow": "@ shot.png\n"})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, name="Missing media: shot.png", timeout=20)

    def red_below_line() -> int:
        editor = app.box(app.editor())
        band = Box(editor.x + 6, editor.y + EDITOR_FIRST_LINE_Y + 2, 90, 12)
        image = app.screenshot(box=band, name="underline")
        return sum(1 for r, g, b in image.getdata() if r - max(g, b) > 80)

    app.wait_until(lambda: red_below_line() > 3, timeout=15, message="the media line underlined")
