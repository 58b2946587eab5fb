""""Paper style:" draws its paper behind the editor's text in the theme's paper colour: Lined a
rule under each line, Graph square cells, Dotted a dot where the rules would cross, Dashed
rules of dashes; None leaves the editor plain. Chosen in the settings, it shows at once."""

import json

from kestrow_e2e import Box, wait_until

NOTE = "# Paper\nshort\n"


def _paper(app) -> dict:
    """What the editor's right half (no text there) shows: the share of each row and of each
    column that is darker than the paper's own colour, and the rows drawn on."""
    box = app.box(app.editor())
    area = Box(box.x + box.width // 2, box.y + 60, box.width // 2 - 30, box.height - 120)
    image = app.screenshot(box=area, name="paper").convert("L")
    width, height = image.size
    pixels = image.load()
    counts = {}
    for y in range(height):
        for x in range(width):
            counts[pixels[x, y]] = counts.get(pixels[x, y], 0) + 1
    paper = max(counts, key=counts.get)
    dark = [[pixels[x, y] < paper - 3 for x in range(width)] for y in range(height)]
    rows = [sum(line) / width for line in dark]
    columns = [sum(dark[y][x] for y in range(height)) / height for x in range(width)]
    # Rows with more on them than the emptiest row (which holds a graph's vertical rules).
    floor = min(rows)
    return {"rows": rows, "columns": columns,
            "drawn": [y for y, share in enumerate(rows) if share > floor + 0.02]}


def _evenly_spaced(rows: list[int]) -> bool:
    """At least three groups of drawn rows (a rule may cover two rows), at one spacing."""
    starts = [y for y in rows if y - 1 not in rows]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    return len(starts) >= 3 and max(gaps) - min(gaps) <= 2 and min(gaps) >= 10


def _kind(paper: dict) -> str:
    rows, columns = paper["rows"], paper["columns"]
    if not paper["drawn"]:
        return "none"
    if not _evenly_spaced(paper["drawn"]):
        return "uneven"
    widest = max(rows)
    if widest > 0.9:
        return "graph" if max(columns) > 0.9 else "lined"
    if 0.4 <= widest <= 0.8:
        return "dashed"
    if widest < 0.3:
        return "dotted"
    return "other"


def _stored(app) -> dict:
    return json.loads(app.settings_path.read_text(encoding="utf-8"))["values"]


def test_paper_style_chosen_in_the_settings_shows_in_the_editor_at_once(kestrow):
    app = kestrow.start(notes={"Paper.kestrow": NOTE})
    app.wait_for(name="Rendered note", timeout=30)
    wait_until(lambda: _kind(_paper(app)) == "none", timeout=15, message="plain paper")

    settings = app.open_settings_tab("Appearance", "Paper style:")
    # The button that acts, inside the menu button of the same name.
    style = app.wait_for(root=settings, role="push button", name="Paper style", timeout=10,
                         where=lambda node: node.queryAction().nActions > 0)
    app.activate(style)
    app.activate(app.wait_for(role="menu item", name="Lined", timeout=5))
    wait_until(lambda: style.description == "Lined", timeout=5, message="Lined chosen")
    app.close_settings(settings)
    wait_until(lambda: _kind(_paper(app)) == "lined", timeout=15,
               message="a rule under each line of the editor")
    wait_until(lambda: _stored(app).get("editorPaperStyle") == {"string": "lined"}, timeout=10,
               message="Lined stored")


def test_each_stored_paper_style_is_drawn(kestrow):
    for stored in ("graph", "dotted", "dashed", "lined"):
        app = kestrow.start(notes={"Paper.kestrow": NOTE}, settings={"editorPaperStyle": stored})
        app.wait_for(name="Rendered note", timeout=30)
        wait_until(lambda: _kind(_paper(app)) == stored, timeout=15,
                   message=f"{stored} paper in the editor")
        app.stop()
