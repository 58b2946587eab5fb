"""Cards and named blocks in the rendered pane: a callout card's title stands after the symbol of
its callout, in the callout's colour, for the built-in callouts and one the user defined alike; a
click on a named block's header copies the block as a heading line and one line per item, without
indentation, numbered as the card numbers them; a callout line copies as the built-in callouts
write it, whatever emphasis the user gave the callout."""

import json

import pytest

from kestrow_e2e import Box, clipboard_text, copy_text, move_pointer, wait_until

# The two built-in callouts as the settings store them, and one of the user's own, whose prefix
# is ";" and whose symbol is a star.
CALLOUTS = [
    {"id": "highlight", "name": "", "icon": "exclamationmark.triangle.fill",
     "paletteColorId": "yellow", "fontWeight": "medium", "isItalic": False, "isBuiltIn": True},
    {"id": "quotation", "name": "", "icon": "text.quote", "paletteColorId": "gray",
     "fontWeight": "regular", "isItalic": True, "isBuiltIn": True},
    {"id": "idea", "name": "Idea", "icon": "star.fill", "paletteColorId": "blue",
     "fontWeight": "medium", "isItalic": True, "isBuiltIn": False},
]
CALLOUT_SETTINGS = {"calloutDefinitions": json.dumps(CALLOUTS),
                    "prefixMapping": json.dumps({"callout:idea": ";"}),
                    "themeFollowSystem": False, "themeSelectedId": "system-light"}


def ink(image, background) -> int:
    """How many pixels of `image` stand clearly apart from the colour `background`."""
    return sum(1 for pixel in image.convert("RGB").getdata()
               if sum(abs(a - b) for a, b in zip(pixel, background)) > 90)


@pytest.mark.parametrize("block, title", [("!!\nlook at this\n!!\n", "IMPORTANT"),
                                          (";; Plans\nfly a kite\n;;\n", "PLANS")],
                         ids=["built-in", "user-defined"])
def test_a_callout_cards_title_stands_after_its_symbol(kestrow, block, title):
    app = kestrow.start(notes={"Box.kestrow": "# Box\n" + block}, settings=CALLOUT_SETTINGS)
    pane = app.wait_for(name="Rendered note", timeout=30)
    label = app.settled_box(app.wait_for(root=pane, role="label", name=title, timeout=30))
    heading = app.box(app.wait_for(root=pane, role="label", name="Box", timeout=10))
    # The card's lines begin where the section's heading does plus the card's padding; its
    # header begins there too, with the symbol, and the title follows it.
    card_tint = app.screenshot(box=Box(label.x + label.width + 20, label.y, 20, label.height),
                               name="tint").convert("RGB").getpixel((10, label.height // 2))
    before = Box(heading.x + 16, label.y, max(1, label.x - heading.x - 17), label.height)
    assert label.x - heading.x >= 24, (label, heading)
    symbol = app.screenshot(box=before, name="symbol")
    assert ink(symbol, card_tint) >= 8, "no symbol drawn before the card's title"
    # Nothing but its title names the card to screen readers: the symbol is not read.
    header = app.find_all(root=pane, role="image")
    assert not header, [app.box(image) for image in header]


def copy_header(app, name: str) -> str:
    pane = app.wait_for(name="Rendered note", timeout=30)
    header = app.wait_for(root=pane, role="label", name=name.upper(), timeout=30)
    copy_text("another program's copy")
    move_pointer(1, 1)
    app.click(header)
    return wait_until(lambda: clipboard_text() != "another program's copy" and clipboard_text(),
                      timeout=10, message="the block's copy on the clipboard")


@pytest.mark.parametrize("block, copied", [
    ("++ Groceries\nmilk\neggs\n++\n", "### Groceries\n- [ ] milk\n- [ ] eggs"),
    ("%% Steps\none\n  sub\ntwo\n%%\n", "## Steps\n1. one\n  1. sub\n2. two"),
], ids=["tasks", "nested numbers"])
def test_a_named_blocks_header_copies_its_heading_and_its_lines(kestrow, block, copied):
    app = kestrow.start(notes={"Shop.kestrow": "# Shop\n" + block},
                        settings={"copyFormat": "markdown"})
    name = block.split("\n")[0][3:]
    assert copy_header(app, name) == copied


def test_a_callout_line_copies_without_the_users_callout_emphasis(kestrow):
    # The user's own callout is medium and italic; a copy writes callout lines as the built-in
    # callouts know them, which hold no emphasis for it.
    app = kestrow.start(notes={"Box.kestrow": "# Box\n; fly a kite\n"},
                        settings=dict(CALLOUT_SETTINGS, copyFormat="markdown"))
    pane = app.wait_for(name="Rendered note", timeout=30)
    row = app.wait_for(root=pane, contains="fly a kite", timeout=30)
    copy_text("another program's copy")
    move_pointer(1, 1)
    box = app.box(row)
    app.click_at(box.x + 30, box.centre[1])
    copied = wait_until(lambda: clipboard_text() != "another program's copy" and clipboard_text(),
                        timeout=10, message="the line's copy on the clipboard")
    assert copied == "> fly a kite", repr(copied)
