"""Settings ▸ Markup lists the content types. Switching Bullet off with its indicator stores
"bullet" in "disabledPrefixes", and once the settings close the open note's bullet line is drawn
as plain text. Hiding Task there hides the open note's tasks, and those of a note opened next,
and stores the hidden list. A promoted row's menu moves it down. A changed bullet prefix is the
one the open note is read with again, and the one a new line is read with. A stored prefix of
several characters is cut to its first one when its row comes on screen. The content types'
legend draws the on/off marker as the rows do."""

import json
import os
import time

from kestrow_e2e import Box, wait_until

NOTE = "# Plan\n* milk\n+ buy stamps\n"
OTHER = "# Other\n* eggs\n+ call the plumber\n"
# The rendered row of "* milk" drawn as a plain paragraph: a drawn row named by its words.
PLAIN_ROW = {"role": "filler", "name": "* milk"}


def _strong_colour(image):
    """The commonest strongly coloured pixel of `image`, or None."""
    counts = {}
    for pixel in image.convert("RGB").getdata():
        if max(pixel) - min(pixel) > 60:
            counts[pixel] = counts.get(pixel, 0) + 1
    return max(counts, key=counts.get) if counts else None


def _marker_shape(image, colour, slack=40) -> tuple[float, bool]:
    """How much of the box around `colour`'s pixels in `image` they fill, and whether its
    middle is of that colour too; (0, False) when the colour is not there."""
    pixels = image.convert("RGB").load()
    width, height = image.size
    points = [(x, y) for x in range(width) for y in range(height)
              if all(abs(a - b) <= slack for a, b in zip(pixels[x, y], colour))]
    if not points:
        return 0.0, False
    xs, ys = [x for x, _ in points], [y for _, y in points]
    area = (max(xs) - min(xs) + 1) * (max(ys) - min(ys) + 1)
    middle = ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
    return len(points) / area, middle in set(points)


def _stored(app) -> dict:
    return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]


def test_switching_bullet_off_draws_bullet_lines_as_plain_text(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="panel", name="milk", timeout=30)
    app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)
    assert app.find(root=pane, **PLAIN_ROW, showing=False) is None

    settings = app.open_settings_tab("Markup", "CONTENT TYPES")
    app.wait_for(root=settings, role="label", name="Bullet")
    app.click(app.wait_for(root=settings, role="push button", name="Disable Bullet"))
    # The indicator now offers to switch the prefix back on.
    off = app.wait_for(root=settings, role="push button", name="Enable Bullet", timeout=10)
    # The legend shows the marker in both states, in the rows' colours.
    legend_end = app.wait_for(root=settings, role="label", name="enable/disable \u00b7")
    app.scroll_into_view(settings, legend_end)
    downcast = app.box(app.wait_for(root=settings, role="label", name="downcast"))
    end = app.box(legend_end)
    legend = app.screenshot(box=Box(downcast.x + downcast.width, downcast.y,
                                    end.x - downcast.x - downcast.width, downcast.height),
                            name="legend-markers")
    on = app.wait_for(root=settings, role="push button", name="Disable Task")
    shapes = []
    for row in (on, off):
        app.scroll_into_view(settings, row)
        colour = _strong_colour(app.screenshot(row, name="row-marker"))
        assert colour is not None
        shapes.append(_marker_shape(legend, colour))
    # A filled disc for on, a ring with an empty middle for off.
    (on_fill, _), (off_fill, off_middle) = shapes
    assert on_fill > 0.6 and off_fill > 0 and not off_middle, shapes
    app.close_settings(settings)

    pane = app.wait_for(name="Rendered note", timeout=30)
    # The bullet row (named by its text) gives way to a plain text row, which draws "* milk".
    wait_until(lambda: app.find(root=pane, role="panel", name="milk") is None, timeout=15,
               message="the bullet row gone")
    wait_until(lambda: app.find(root=pane, **PLAIN_ROW, showing=False) is not None,
               timeout=15, message="the bullet line drawn as a plain text row")
    app.wait_for(root=pane, role="panel", name="Task: buy stamps")

    app.stop()
    stored = _stored(app)
    assert json.loads(stored["disabledPrefixes"]["string"]) == ["bullet"], stored


def test_hiding_a_type_hides_it_in_the_open_note_and_in_the_next(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE, "Other.kestrow": OTHER}, wait=False)
    # Plan is the newest note: the window opens it; Other comes next in the browser.
    now = time.time()
    for offset, name in enumerate(["Plan", "Other"]):
        os.utime(app.note_path(name), (now - 60 * offset, now - 60 * offset))
    app.launch()
    window = app.window()
    wait_until(lambda: "Plan" in window.name, timeout=30, message="Plan open in the window")
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)

    settings = app.open_settings_tab("Markup", "CONTENT TYPES")
    app.click(app.wait_for(root=settings, role="push button", name="Hide Task"))
    app.wait_for(root=settings, role="push button", name="Show Task", timeout=10)
    app.close_settings(settings)

    pane = app.wait_for(name="Rendered note", timeout=30)
    wait_until(lambda: app.find(root=pane, name="Task: buy stamps") is None, timeout=15,
               message="the task hidden in the open note")
    app.wait_for(root=pane, role="panel", name="milk")

    # A note without a display preference of its own, opened afterwards, hides its tasks too.
    app.key("ctrl+t")
    app.wait_for(name="Notes", timeout=10)
    app.key("Down")
    app.key("Return")
    wait_until(lambda: "Other" in window.name, timeout=15, message="Other open in the editor")
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="panel", name="eggs", timeout=15)
    assert app.find(root=pane, name="Task: call the plumber") is None

    app.stop()
    stored = _stored(app)
    assert json.loads(stored["defaultHiddenCategories"]["string"]) == ["task"], stored
    settings_file = app.vault / ".kestrow" / "settings.json"
    assert json.loads(settings_file.read_text(encoding="utf-8"))["defaultHiddenCategories"] == \
        ["task"]


def test_a_promoted_rows_menu_moves_it_down_in_the_note_and_the_stored_order(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="panel", name="Task: buy stamps", timeout=30)

    settings = app.open_settings_tab("Markup", "CONTENT TYPES")
    app.click(app.wait_for(root=settings, role="label", name="Task"), button=3)
    app.activate(app.wait_for(role="push button", name="Move Down", timeout=10))
    # The menu closes once its row moved.
    wait_until(lambda: app.find(role="push button", name="Move Down") is None, timeout=10,
               message="the row menu closed")
    app.close_settings(settings)

    app.stop()
    order = json.loads(_stored(app)["defaultCategoryOrder"]["string"])
    assert order[:3] == ["highlight", "task", "quotation"], order
    assert order[-1] == "footnote-definition", order


def test_a_changed_prefix_is_the_one_the_editor_reads_and_the_file_keeps_the_text(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE})
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_for(root=pane, role="panel", name="milk", timeout=30)

    settings = app.open_settings_tab("Markup", "CONTENT TYPES")
    field = app.wait_for(root=settings, role="text", name="Bullet prefix", timeout=10)
    app.click(field)
    app.key("ctrl+a")
    app.type_text("'")
    app.key("Return")
    app.close_settings(settings)

    # The open note is read again with the new prefix: "* milk", typed before, is plain text now,
    # drawn as a plain row in the place of the bullet row.
    pane = app.wait_for(name="Rendered note", timeout=30)
    wait_until(lambda: app.find(root=pane, role="panel", name="milk") is None, timeout=15,
               message="the old bullet row gone")
    wait_until(lambda: app.find(root=pane, **PLAIN_ROW, showing=False) is not None,
               timeout=15, message="the old bullet line drawn as a plain text row")
    app.wait_for(root=pane, role="panel", name="Task: buy stamps")

    # The caret goes to the note's end, the empty line after its last one.
    app.click_editor()
    app.type_text("' eggs")
    pane = app.wait_for(name="Rendered note", timeout=30)
    # The new prefix makes a bullet row.
    app.wait_for(root=pane, role="panel", name="eggs", timeout=15)

    app.stop()
    assert app.read_note("Plan").splitlines() == ["# Plan", "* milk", "+ buy stamps", "' eggs"]
    assert json.loads(_stored(app)["prefixMapping"]["string"])["bullet"] == "'"


def test_a_stored_prefix_of_several_characters_is_cut_when_its_row_shows(kestrow):
    mapping = {
        "heading": "#", "task": "+", "completion": "-", "removal": "_", "highlight": "!",
        "quotation": "\"", "bullet": "*", "numbered": "%;", "code": "`", "media": "@",
        "math": "=", "timer": ":", "table": "&", "move": ">", "writeTo": ".", "comment": "/",
        "horizontalRule": "~", "find": ",", "metadata": "$", "footnote-definition": "^",
        "escape": "\\",
    }
    app = kestrow.start(notes={"Plan.kestrow": NOTE},
                        settings={"prefixMapping": json.dumps(mapping)})
    app.wait_for(name="Rendered note", timeout=30)

    settings = app.open_settings_tab("Markup", "CONTENT TYPES")
    app.wait_for(root=settings, role="text", name="Numbered prefix", timeout=10)
    app.close_settings(settings)

    app.stop()
    stored = json.loads(_stored(app)["prefixMapping"]["string"])
    assert stored["numbered"] == "%", stored
    assert {key: value for key, value in stored.items() if key != "numbered"} == \
        {key: value for key, value in mapping.items() if key != "numbered"}
