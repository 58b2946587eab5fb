"""Media in the rendered pane: a video plays in place and the wheel over it scrolls the pane, and
media outside the vault is shown as a card that offers to import it."""

import shutil
import subprocess
import time

import pytest


def make_clip(path, seconds=30):
    """A small WebM clip of a moving ball, made with GStreamer."""
    if shutil.which("gst-launch-1.0") is None:
        pytest.skip("GStreamer's gst-launch-1.0 is not installed")
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={seconds * 15}",
                    "pattern=ball", "!", "video/x-raw,width=320,height=180,framerate=15/1", "!",
                    "vp8enc", "deadline=1", "!", "webmmux", "!", "filesink",
                    f"location={path}"], check=True, timeout=120)


def seek_position(app, video):
    sliders = app.find_all(root=video, role="slider")
    return sliders[0].queryValue().currentValue if sliders else None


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
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                    str(box.y + box.height // 2)], check=True)
    app.wait_until(lambda: app.find_all(root=video, role="slider"), timeout=10,
                   message="the player's seek bar")
    play = [b for b in app.find_all(root=video, role="push button") if "Full" not in b.name]
    assert play, app.tree_text()
    app.click(play[0])
    app.wait_until(lambda: (seek_position(app, video) or 0) > 0.5, timeout=20,
                   message="the video playing")

    top_before = app.box(video).y
    position_before = seek_position(app, video)
    centre = app.box(video).centre
    subprocess.run(["xdotool", "mousemove", "--sync", str(centre[0]), str(centre[1]),
                    "click", "--repeat", "3", "--delay", "80", "5"], check=True)
    app.wait_until(lambda: app.box(video).y < top_before - 20, timeout=10,
                   message="the pane scrolled by the wheel over the video")
    time.sleep(0.5)
    position_after = seek_position(app, video)
    # Playback went on from where it was: the wheel neither scrubbed back nor jumped ahead.
    assert position_before <= position_after <= position_before + 5, (position_before,
                                                                      position_after)
    assert app.is_running()


def test_media_outside_the_vault_offers_an_import(kestrow, tmp_path):
    outside = tmp_path / "x" / "Pic.JPG"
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
