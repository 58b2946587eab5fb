"""Pictures are measured from their files' headers: a photo turned by its orientation tag is
laid out upright, and a name that is a FIFO rather than a file never stalls the window."""

import os

from PIL import Image

PHOTO_COLOUR = (20, 170, 60)


def photo_box(image, tolerance=30):
    """The bounding box (left, top, right, bottom) of the photo's colour in `image`, or None."""
    rgb = image.convert("RGB")
    mask = Image.new("L", rgb.size)
    mask.putdata([255 if all(abs(p[i] - PHOTO_COLOUR[i]) <= tolerance for i in range(3)) else 0
                  for p in rgb.getdata()])
    return mask.getbbox()


def start(kestrow, text, make_media):
    app = kestrow.start(notes={"Plan.kestrow": text}, wait=False)
    media = app.vault / "kestrow-media"
    media.mkdir()
    make_media(media)
    app.launch()
    return app, app.wait_for(name="Rendered note")


def test_a_photo_turned_by_its_orientation_tag_is_drawn_upright(kestrow):
    def turned_photo(media):
        # Stored 200 wide and 100 high; the tag says to turn it a quarter for showing.
        image = Image.new("RGB", (200, 100), PHOTO_COLOUR)
        exif = image.getexif()
        exif[0x0112] = 6
        image.save(media / "turned.jpg", exif=exif.tobytes(), quality=95)

    app, pane = start(kestrow, "# Plan\n* see {@ turned.jpg} first\n", turned_photo)
    app.wait_for(root=pane, role="heading", name="Section: Plan")
    app.wait_until(lambda: photo_box(app.screenshot(pane)) is not None, timeout=20,
                   message="the turned photo drawn in its row")
    left, top, right, bottom = photo_box(app.screenshot(pane))
    assert bottom - top > right - left, (left, top, right, bottom)


def test_a_picture_name_that_is_a_fifo_leaves_the_window_working(kestrow):
    # Nothing ever writes to the FIFO: a reader that opened it the ordinary way would wait for
    # ever, and the window with it.
    app, pane = start(kestrow, "# Plan\n@ pipe.png\n+ see {@ pipe.png} inline\n+ last step\n",
                      lambda media: os.mkfifo(media / "pipe.png"))
    app.wait_for(root=pane, role="heading", name="Section: Plan")
    app.wait_for(root=pane, role="panel", name="Task: last step", timeout=20)
    # The window still takes typing, and the note is saved with it.
    app.click_editor()
    app.type_text("\n+ typed after")
    app.wait_for(root=pane, role="panel", name="Task: typed after", timeout=20)
    app.wait_until(lambda: "+ typed after" in app.read_note("Plan"), timeout=20,
                   message="the typed task saved")
