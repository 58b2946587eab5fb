"""A media block is drawn as a gallery: one tinted card titled with the block's name in capitals,
holding its pictures as a mosaic that keeps their shapes, each named along its bottom while the
pointer is over it."""

import subprocess
import time

from PIL import Image

from kestrow_e2e import move_pointer

GUTTER = 8
COLOURS = {"wide.png": (230, 40, 40), "tall.png": (40, 200, 60), "slim.png": (40, 60, 230)}
SIZES = {"wide.png": (300, 200), "tall.png": (120, 200), "slim.png": (120, 200)}


def colour_box(image, colour, tolerance=30):
    """The bounding box (left, top, right, bottom) of `colour` in `image`, or None."""
    rgb = image.convert("RGB")
    mask = Image.new("L", rgb.size)
    mask.putdata([255 if all(abs(p[i] - colour[i]) <= tolerance for i in range(3)) else 0
                  for p in rgb.getdata()])
    return mask.getbbox()


def window_id(app):
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)],
                             capture_output=True, text=True).stdout.split()

    def area(window):
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        return int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))
    return max(windows, key=area)


def test_a_named_media_block_is_a_mosaic_card(kestrow):
    note = "# Holiday\n@@ Trip\n" + "".join(f"{name}\n" for name in COLOURS) + "@@\n"
    app = kestrow.start(notes={"Holiday.kestrow": note}, wait=False)
    media = app.vault / "kestrow-media"
    media.mkdir()
    for name, colour in COLOURS.items():
        Image.new("RGB", SIZES[name], colour).save(media / name)
    app.launch()
    pane = app.wait_for(name="Rendered note")
    title = app.wait_for(root=pane, role="label", name="TRIP", timeout=20)
    for name in COLOURS:
        app.wait_for(root=pane, name=f"Image: {name}")
    assert app.find(root=pane, role="label", name="Trip") is None

    def boxes():
        shot = app.screenshot(pane, name="gallery")
        # The title's stack-of-photos symbol is drawn in the media colour, near tall.png's
        # green: the pictures are looked for below the title only.
        title_box, pane_box = app.box(title), app.box(pane)
        below = title_box.y + title_box.height - pane_box.y + 4
        shot.paste((255, 255, 255), (0, 0, shot.width, max(0, min(below, shot.height))))
        found = {name: colour_box(shot, colour) for name, colour in COLOURS.items()}
        return found if all(found.values()) else None

    # The pointer rests outside the window: over a tile (the screen's middle, where a new
    # server leaves it, lies inside the grown window's wide tile) its caption's shade would
    # cover the tile's lower edge.
    app.move_pointer(1395, 895)
    found = app.wait_until(boxes, timeout=20, message="the three pictures drawn")
    # The default window's pane holds one wide picture a row; a wide pane holds all three.
    assert found["tall.png"][1] > found["wide.png"][3], found
    subprocess.run(["xdotool", "windowsize", "--sync", window_id(app), "1300", "860"],
                   check=False)

    def one_row():
        # Settled: one row, and the same boxes on two shots a moment apart (the mosaic is laid
        # out again as the window grows).
        now = boxes()
        if not now or not now["tall.png"][0] > now["wide.png"][2]:
            return None
        wl, wt, wr, wb = now["wide.png"]
        if abs((wr - wl) / (wb - wt) - 1.5) >= 0.03:
            return None
        time.sleep(0.3)
        return now if boxes() == now else None

    found = app.wait_until(one_row, timeout=20, message="the three pictures in one row")
    # wide.png (1.5) beside a column of the two portraits (0.6 each), one justified row: the
    # column is as high as the row, its tiles 8 apart, 8 to the right of the wide tile.
    wl, wt, wr, wb = found["wide.png"]
    tl, tt, tr, tb = found["tall.png"]
    sl, st, sr, sb = found["slim.png"]
    height = wb - wt
    assert abs((wr - wl) / height - 1.5) < 0.03, found
    column = (height - GUTTER) * 0.3
    assert abs((tr - tl) - column) <= 2 and abs((sr - sl) - column) <= 2, found
    assert abs(tl - (wr + GUTTER)) <= 2 and abs(sl - tl) <= 1, found
    assert abs(tt - wt) <= 1 and abs(sb - wb) <= 1 and abs(st - (tb + GUTTER)) <= 2, found
    assert abs((tb - tt) - column / 0.6) <= 2, found
    # The title sits above the pictures, inside the same card, at the same leading edge.
    title_box = app.box(title)
    pane_box = app.box(pane)
    assert title_box.y - pane_box.y < wt, (title_box, found)
    assert abs((title_box.x - pane_box.x) - wl) <= 30, (title_box, found)
    # The card's tint shows around the pictures (the pane's own background is not the tint).
    shot = app.screenshot(pane, name="card")
    inside = shot.getpixel((wl - 4, (wt + wb) // 2))
    outside = shot.getpixel((wl, wb + 40))
    assert inside != outside, (inside, outside)

    # Hovering the wide tile darkens its bottom edge behind its full file name.
    before = shot.getpixel(((wl + wr) // 2, wb - 3))
    move_pointer(pane_box.x + (wl + wr) // 2, pane_box.y + (wt + wb) // 2)
    caption = app.wait_for(root=pane, role="label", name="wide.png")
    app.wait_until(lambda: app.screenshot(pane, name="hover").getpixel(
        ((wl + wr) // 2, wb - 3))[0] < before[0] - 40, timeout=10,
        message="the caption's shade along the bottom")
    caption_box = app.box(caption)
    assert pane_box.y + wb - 40 <= caption_box.y <= pane_box.y + wb, (caption_box, found)
    assert app.read_note("Holiday") == note
