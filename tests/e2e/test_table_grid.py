"""A note's table is drawn as a grid in the rendered pane: the header row tinted, each cell's
text (formulas showing their values) at its place, and a narrower window wraps the cells and
moves what follows the table down by the table's new height. A note with a table, left for
another and then closed with the program, tears the grid down without a toolkit warning in the
program's log."""

import subprocess
import time

from kestrow_e2e import Box, start_with_newest, wait_until

HARVEST = """# Harvest
&&
Crop | Kilograms | Price
Tomatoes from the south-facing greenhouse beds | 3 | {=Kilograms * 2}
Beans climbing along the old fence by the shed | 4 | {=Kilograms * 5}
Late potatoes dug up in the rain | 10 | {=Kilograms * 1}
&&
* water the seedlings
"""


def average(image, top, bottom):
    """The mean colour of rows top..bottom of `image`."""
    pixels = [image.getpixel((x, y)) for y in range(top, bottom) for x in range(image.width)]
    return tuple(sum(p[i] for p in pixels) / len(pixels) for i in range(3))


def inked_pixels(image):
    """How many pixels of `image` stand clearly apart from its most frequent colour."""
    histogram = sorted(image.getcolors(image.width * image.height), reverse=True)
    background = histogram[0][1]
    return sum(count for count, colour in histogram
               if sum(abs(colour[i] - background[i]) for i in range(3)) > 90)


def cell_labels(app, grid):
    return {cell.name: cell for cell in app.find_all(root=grid, role="label")}


def window_id(app):
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)],
                             capture_output=True, text=True).stdout.split()
    def area(window):
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        return int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))
    return max(windows, key=area)


def test_a_table_is_drawn_as_a_grid_that_rewraps_when_narrowed(kestrow):
    app = kestrow.start(notes={"Harvest.kestrow": HARVEST})
    pane = app.wait_for(name="Rendered note")
    grid = app.wait_for(root=pane, name="Table")
    narrow = app.box(grid).width
    subprocess.run(["xdotool", "windowsize", "--sync", window_id(app), "1300", "860"],
                   check=False)
    wait_until(lambda: app.box(grid).width > narrow + 200, timeout=20,
               message="the grid widening with the window")
    wait_until(lambda: {"Crop", "6", "20", "10"} <= set(cell_labels(app, grid)), timeout=20,
               message="the header and the computed prices among the grid's cells")
    assert not any("{=" in name for name in cell_labels(app, grid))
    # The content column takes its new padding once the resize has settled, and the grid is
    # laid out again for it: its cells are looked up after that.
    time.sleep(1)

    # The cells sit in rows: the header above the first data row, the columns side by side.
    labels = cell_labels(app, grid)
    crop, kilograms = app.box(labels["Crop"]), app.box(labels["Kilograms"])
    first = app.box(labels["Tomatoes from the south-facing greenhouse beds"])
    assert crop.y == kilograms.y and kilograms.x > crop.x, (crop, kilograms)
    assert first.y > crop.y and first.x == crop.x, (crop, first)

    # The grid is drawn: the header row is tinted unlike the data rows, and the cells show text.
    image = app.screenshot(grid, name="grid")
    header = average(image, 2, max(3, crop.height - 2))
    body = average(image, image.height - 6, image.height - 2)
    assert max(abs(header[i] - body[i]) for i in range(3)) >= 2, (header, body)
    assert app.text_contrast(labels["Tomatoes from the south-facing greenhouse beds"]) >= 1.8

    # Narrower: the long cells wrap onto more lines, and what follows moves down as much.
    task = app.wait_for(root=pane, name="water the seedlings")
    grid_before, task_before = app.box(grid), app.box(task)
    subprocess.run(["xdotool", "windowsize", "--sync", window_id(app), "700", "860"],
                   check=False)
    wait_until(lambda: app.box(grid).height > grid_before.height + 10, timeout=20,
               message="the grid growing taller as its cells wrap")
    wait_until(lambda: app.box(grid).width < grid_before.width, timeout=10,
               message="the grid narrowing with the pane")
    def moved_with_table():
        grown = app.box(grid).height - grid_before.height
        shift = app.box(app.find(root=pane, name="water the seedlings")).y - task_before.y
        return abs(shift - grown) <= 2
    wait_until(moved_with_table, timeout=10,
               message="the line after the table moving down by the table's growth")


def test_a_click_on_a_timer_in_a_cell_restarts_it(kestrow):
    app = kestrow.start(notes={"Kitchen.kestrow": "# Kitchen\n&&\nStep | Time\nBoil | {: 5m}\n&&\n"})
    pane = app.wait_for(name="Rendered note")
    grid = app.wait_for(root=pane, name="Table")
    def timer_cell():
        cells = [cell for cell in app.find_all(root=grid, role="label")
                 if cell.name not in ("Step", "Time", "Boil")]
        return cells[0] if cells else None
    wait_until(lambda: timer_cell() is not None, timeout=20, message="the timer's cell")
    def remaining():
        minutes, _, seconds = timer_cell().name.strip().partition(":")
        return int(minutes or 0) * 60 + int(seconds or 0)
    wait_until(lambda: 240 <= remaining() <= 296, timeout=15,
               message="the timer counting down a few seconds")
    # The countdown follows its timer symbol: the square before the clock, 10 points inside the
    # cell, is drawn on, not left blank.
    cell = app.box(timer_cell())
    symbol = app.screenshot(box=Box(cell.x + 10, cell.y + 2, 13, cell.height - 4), name="symbol")
    assert inked_pixels(symbol) >= 6, inked_pixels(symbol)
    # Counting down, the timer only ever shows less: showing more than it did just before the
    # click, it started again (a busy machine may read it a few seconds after it did).
    before = remaining()
    box = app.box(timer_cell())
    app.click_at(box.x + 30, box.y + box.height // 2)
    wait_until(lambda: remaining() > before, timeout=5,
               message=f"the clicked timer starting again (it showed {before} s, now "
                       f"{timer_cell().name!r})")


def test_a_note_link_in_a_cell_opens_its_note_and_a_missing_one_is_made(kestrow):
    app = start_with_newest(kestrow, "Trips", {
        "Trips.kestrow": "# Trips\n&&\nPlace | Notes\nLisbon | [[Other]]\nPorto | [[Packing]]\n&&\n",
        "Other.kestrow": "Other\n\n* book the ferry\n",
    })
    app.wait_for(role="frame", name="Trips", timeout=20)
    pane = app.wait_for(name="Rendered note")
    grid = app.wait_for(root=pane, name="Table")
    wait_until(lambda: {"Other", "Packing"} <= set(cell_labels(app, grid)), timeout=20,
               message="the links' cells")
    time.sleep(1)
    # The existing note's link is drawn in the theme's link colour, unlike the plain cells.
    labels = cell_labels(app, grid)
    link = app.screenshot(labels["Other"], name="link-cell")
    plain = app.screenshot(labels["Lisbon"], name="plain-cell")
    def ink(image):
        """The most frequent colour that stands clearly apart from the background."""
        histogram = sorted(image.getcolors(image.width * image.height), reverse=True)
        background = histogram[0][1]
        far = [colour for count, colour in histogram
               if sum(abs(colour[i] - background[i]) for i in range(3)) > 120]
        return far[0] if far else background
    assert ink(link) != ink(plain), (ink(link), ink(plain))

    # The cell's text starts 10 points inside its box.
    box = app.box(labels["Other"])
    app.click_at(box.x + 16, box.y + box.height // 2)
    app.wait_for(role="frame", name="Other", timeout=15)
    app.wait_for(contains="book the ferry", showing=False, timeout=15)

    app.key("alt+Left")
    app.wait_for(role="frame", name="Trips", timeout=15)
    grid = app.wait_for(root=app.wait_for(name="Rendered note"), name="Table")
    wait_until(lambda: "Packing" in cell_labels(app, grid), timeout=20,
               message="the missing note's cell")
    time.sleep(1)
    before = app.note_names()
    box = app.box(cell_labels(app, grid)["Packing"])
    app.click_at(box.x + 16, box.y + box.height // 2)
    app.wait_until(lambda: "Packing" in app.note_names(), timeout=15,
                   message="the linked note made")
    assert sorted(app.note_names()) == sorted(before + ["Packing"])
    app.wait_for(role="frame", name="Packing", timeout=15)

    # Back on the trips, the link now opens the note made: no second one.
    app.key("alt+Left")
    app.wait_for(role="frame", name="Trips", timeout=15)
    grid = app.wait_for(root=app.wait_for(name="Rendered note"), name="Table")
    wait_until(lambda: "Packing" in cell_labels(app, grid), timeout=20,
               message="the made note's cell")
    time.sleep(1)
    box = app.box(cell_labels(app, grid)["Packing"])
    app.click_at(box.x + 16, box.y + box.height // 2)
    app.wait_for(role="frame", name="Packing", timeout=15)
    assert sorted(app.note_names()) == sorted(before + ["Packing"])


def test_a_failing_formula_reads_its_sentence_at_its_cell(kestrow):
    app = kestrow.start(notes={"Stock.kestrow": (
        "# Stock\n&&\nCrop | Kilograms | Price\n"
        "Beans | 4 | {=Weight * 5}\nPeas | 2 | {=Kilograms * 3}\n&&\n")})
    pane = app.wait_for(name="Rendered note")
    grid = app.wait_for(root=pane, name="Table")
    wait_until(lambda: {"Peas", "6", "err"} <= set(cell_labels(app, grid)), timeout=20,
               message="the computed price and the failing one's marker among the grid's cells")
    time.sleep(1)
    labels = app.find_all(root=grid, role="label")
    names = [label.name for label in labels]
    sentences = [label for label in labels if label.name.startswith("Unknown column")]
    # One element for the one failing cell, read after every cell's own text.
    assert len(sentences) == 1, names
    assert names.index(sentences[0].name) > max(names.index(name) for name in ("Peas", "6", "err"))
    # It stands where the failing cell's marker is.
    sentence, marker = app.box(sentences[0]), app.box(cell_labels(app, grid)["err"])
    assert (sentence.x, sentence.y, sentence.height) == (marker.x, marker.y, marker.height), \
        (sentence, marker)
    # The grid no longer gathers the sentences into a description of its own.
    assert grid.description == "", grid.description


def test_a_table_torn_down_with_its_note_logs_no_toolkit_warning(kestrow):
    app = start_with_newest(kestrow, "Harvest", {"Harvest.kestrow": HARVEST,
                                                  "Errands.kestrow": "# Errands\n* post\n"})
    window = app.wait_for(role="frame", name="Harvest", timeout=30)
    app.wait_for(root=app.wait_for(name="Rendered note"), name="Table", timeout=20)

    app.click_editor()
    app.key("ctrl+o")
    app.wait_for(name="Search notes", timeout=10)
    app.wait_for(name="Errands", role="list item", timeout=15)
    app.type_text("errands")
    app.key("Return")
    wait_until(lambda: "Errands" in window.name, timeout=10, message="the other note shown")
    app.wait_for(root=app.wait_for(name="Rendered note"), name="post", timeout=15)
    wait_until(lambda: app.find(name="Table") is None, timeout=10,
               message="the tables gone with their note")
    # The pane may keep the left note's views for a while: ending the program tears down
    # whatever it kept.
    assert app.stop() == 0
    log = app.log_text()
    assert "-CRITICAL" not in log, log[-4000:]
