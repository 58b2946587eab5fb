"""A media name in a note reaches only files in the media folders, however it is written."""

from PIL import Image


def solid_image(path, colour):
    Image.new("RGB", (240, 120), colour).save(path)


def pixels_near(image, colour, tolerance=40):
    """How many pixels of the screenshot are within `tolerance` of `colour` on every channel."""
    rgb = image.convert("RGB")
    return sum(1 for pixel in rgb.getdata()
               if all(abs(pixel[i] - colour[i]) <= tolerance for i in range(3)))


def test_a_prefixed_absolute_media_name_shows_no_file_outside_the_folders(kestrow, tmp_path):
    # "kestrow-media/" and then an absolute path: the prefix names the media folder, and what
    # follows stays a name in it, so the red image outside the vault is never shown.
    outside = tmp_path / "outside.png"
    solid_image(outside, (255, 0, 0))
    app = kestrow.start(notes={"Trip.kestrow": (
        "# Trip\n"
        "@ kestrow-media/inside.png\n"
        f"@ kestrow-media/{outside}\n")}, wait=False)
    media = app.vault / "kestrow-media"
    media.mkdir()
    solid_image(media / "inside.png", (0, 160, 0))
    app.launch()

    regions = [app.editor(), app.wait_for(name="Rendered note")]

    def drawn(colour):
        return sum(pixels_near(app.screenshot(region), colour) for region in regions)

    # The prefixed absolute name is a name in the media folder, where no such file is: the
    # rendered pane says it cannot find it, and offers nothing to import.
    pane = regions[1]
    name = f"kestrow-media/{outside}"
    card = app.wait_for(root=pane, name=f"Missing media: {name}", timeout=20)
    app.wait_for(root=card, role="label", name="Can't find this media")
    assert app.find(root=card, role="push button", name="Import…") is None
    # The picture inside the folder is no missing media, and the red one outside is never drawn.
    assert app.find(root=pane, name="Missing media: kestrow-media/inside.png") is None
    assert drawn((255, 0, 0)) == 0
