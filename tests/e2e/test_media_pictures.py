"""A note's pictures come from its vault's media folder: a metadata image shows the picture
itself, and a copy-click on a picture inside a line copies a link to its file. A copy of a whole
section, or of the note from the pane's toolbar, links its pictures to the same files."""

import subprocess
import time

from PIL import Image

from kestrow_e2e import copy_text, move_pointer

PHOTO_COLOUR = (20, 170, 60)


def photo(path, size=(160, 100)):
    Image.new("RGB", size, PHOTO_COLOUR).save(path)


def photo_box(image, tolerance=30):
    """The bounding box (left, top, right, bottom) of the photo's colour in `image`, or None."""
    rgb = image.convert("RGB")
    mask = Image.new("L", rgb.size)
    mask.putdata([255 if all(abs(p[i] - PHOTO_COLOUR[i]) <= tolerance for i in range(3)) else 0
                  for p in rgb.getdata()])
    return mask.getbbox()


def clipboard(target="UTF8_STRING"):
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target],
                            capture_output=True, timeout=10)
    return result.stdout if result.returncode == 0 else b""


def start_with_photo(kestrow, text):
    app = kestrow.start(notes={"Plan.kestrow": text}, wait=False)
    media = app.vault / "kestrow-media"
    media.mkdir()
    photo(media / "photo.png")
    app.launch()
    return app, app.wait_for(name="Rendered note")


def test_a_metadata_image_shows_the_picture_not_its_name(kestrow):
    app, pane = start_with_photo(kestrow, "$ image=photo.png\n# Plan\n* one step\n")
    app.wait_for(root=pane, role="heading", name="Section: Plan")
    assert photo_box(app.screenshot(pane)) is None
    app.click(app.wait_for(root=pane, role="push button", name="Expand metadata"))
    app.wait_until(lambda: photo_box(app.screenshot(pane)) is not None, timeout=20,
                   message="the photo drawn in the metadata chip")
    left, top, right, bottom = photo_box(app.screenshot(pane))
    assert right - left >= 100 and bottom - top >= 60, (left, top, right, bottom)
    assert app.find(root=pane, role="label", name="photo.png") is None


def test_a_copy_click_on_an_inline_picture_copies_a_link_to_its_file(kestrow):
    app, pane = start_with_photo(kestrow, "# Plan\n* see {@ photo.png} first\n")
    app.wait_for(root=pane, role="heading", name="Section: Plan")
    app.wait_until(lambda: photo_box(app.screenshot(pane)) is not None, timeout=20,
                   message="the inline photo drawn in its row")
    box = app.box(pane)
    left, top, right, bottom = photo_box(app.screenshot(pane))
    x, y = box.x + (left + right) // 2, box.y + (top + bottom) // 2
    move_pointer(x, y)
    subprocess.run(["xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"], check=True)
    expected = f"![photo.png](file://{app.vault / 'kestrow-media' / 'photo.png'})"
    text = app.wait_until(lambda: clipboard().decode(), timeout=10,
                          message="the copied link on the clipboard")
    assert text == expected, text
    # The picture itself goes with it, first.
    targets = clipboard("TARGETS").decode().split()
    assert "image/png" in targets, targets
    assert clipboard("image/png").startswith(b"\x89PNG"), targets
    assert app.read_note("Plan") == "# Plan\n* see {@ photo.png} first\n"


def test_a_picture_replaced_in_the_media_folder_shows_its_new_content(kestrow):
    app, pane = start_with_photo(kestrow, "# Plan\n* see {@ photo.png} first\n")
    app.wait_until(lambda: photo_box(app.screenshot(pane)) is not None, timeout=20,
                   message="the inline photo drawn in its row")
    replaced = app.vault / "kestrow-media" / "photo.new.png"
    Image.new("RGB", (160, 100), (200, 30, 160)).save(replaced)
    replaced.replace(app.vault / "kestrow-media" / "photo.png")

    def shows_new_picture():
        shot = app.screenshot(pane)
        return photo_box(shot) is None and sum(
            1 for p in shot.getdata() if abs(p[0] - 200) < 30 and p[1] < 70 and p[2] > 130) > 5000
    app.wait_until(shows_new_picture, timeout=20, message="the replaced picture drawn")


def test_a_copied_section_or_note_links_its_pictures_to_the_vaults_files(kestrow):
    app, pane = start_with_photo(kestrow, "# Plan\n@ photo.png\n* see {@ photo.png} first\n")
    section = app.wait_for(root=pane, role="heading", name="Section: Plan")
    link = f"![photo.png](file://{app.vault / 'kestrow-media' / 'photo.png'})"
    copy_text("another program's copy")
    move_pointer(1, 1)
    app.click(app.wait_for(root=section, role="label", name="Plan"))
    text = app.wait_until(lambda: clipboard().decode() != "another program's copy" and
                          clipboard().decode(), timeout=10, message="the section's copy")
    assert link in text, text
    assert "kestrow-media" not in text.replace(link, ""), text

    copy_text("another program's copy")
    box = app.box(pane)
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
    time.sleep(0.3)
    move_pointer(box.x + box.width // 2, box.y + box.height - 20)
    time.sleep(0.8)  # the toolbar shows after a rest and a fade
    app.click(app.wait_for(role="push button", name="Copy", timeout=10))
    text = app.wait_until(lambda: clipboard().decode() != "another program's copy" and
                          clipboard().decode(), timeout=10, message="the note's copy")
    assert link in text, text
