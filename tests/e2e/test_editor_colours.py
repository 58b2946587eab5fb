"""The editor colours the markup: headings, tasks and metadata each in their own colour, and the
lines of a block in the block's colour, as the note parser reads them; the selection and the find
matches are drawn in the theme's colours."""

NOTE = "\n".join([
    "# Launch plan",
    "$ owner: Sam",
    "+ write the announcement",
    "+ book the venue",
    "! the deadline is Friday",
    "/ a quiet aside",
    "* a bullet",
    "",
]) * 3


def test_markup_lines_show_several_colours(kestrow):
    app = kestrow.start(notes={"Launch.kestrow": NOTE})
    editor = app.editor()
    app.wait_for(name="Rendered note")
    app.wait_for(role="heading", name="Section: Launch plan")
    # Plain text in one colour gives one group (the greys); headings and tasks add their hues.
    app.wait_until(lambda: app.distinct_colours(editor) >= 3, timeout=10,
                   message="three or more colours in the editor")


CODE_NOTE = "\n".join([
    "``python",
    "def tea(cups):",
    "    return cups * 5",
    "print(tea(2), \"cups of tea\")",
    "class Pot:",
    "    size = 10",
    "``",
    "",
])


def test_a_code_block_shows_its_code_in_token_colours(kestrow):
    # Unhighlighted, the block is its fences' colour and the text's grey; its grammar is built
    # off the main thread the first time, and the block's tokens take their colours after.
    app = kestrow.start(notes={"Script.kestrow": CODE_NOTE})
    editor = app.editor()
    app.wait_for(name="Rendered note")
    app.wait_until(lambda: app.distinct_colours(editor) >= 4, timeout=20,
                   message="the code's keywords, names and numbers in colours of their own")


# A first screen of plain lines, with the code a few screens below: the open builds no grammar
# for it, and its colours come once the view reaches it.
FAR_CODE_NOTE = "\n".join(["plain words on a plain line"] * 140) + "\n" + CODE_NOTE


def test_a_code_block_a_few_screens_down_shows_its_token_colours_once_scrolled_to(kestrow):
    app = kestrow.start(notes={"Far script.kestrow": FAR_CODE_NOTE})
    editor = app.editor()
    app.wait_for(name="Rendered note")
    app.wait_until(lambda: app.distinct_colours(editor) <= 2, timeout=10,
                   message="the first screen's plain lines in the text's colour alone")
    app.click_editor(end=True)
    app.wait_until(lambda: app.distinct_colours(editor) >= 4, timeout=20,
                   message="the code's keywords, names and numbers in colours of their own")


LOCKED_NOTE = "# Errands\n+ write the announcement\n+ book the venue\n* a bullet\n* another\n"


def test_lines_of_a_disabled_prefix_are_drawn_in_the_texts_colour(kestrow):
    # The heading keeps its colour; the task and bullet lines, their prefixes switched off, are
    # plain text in the editor as in the pane.
    app = kestrow.start(notes={"Errands.kestrow": LOCKED_NOTE},
                        settings={"disabledPrefixes": '["task", "bullet"]'})
    editor = app.editor()
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, role="heading", name="Section: Errands")
    app.wait_until(lambda: app.distinct_colours(editor) >= 2, timeout=10,
                   message="the heading in its colour")
    assert app.distinct_colours(editor) == 2


def _pixels_near(image, colour, tolerance: int = 8) -> int:
    return sum(1 for pixel in image.getdata()
               if max(abs(a - b) for a, b in zip(pixel, colour)) <= tolerance)


def _over(colour, alpha, background):
    return tuple(round(alpha * c + (1 - alpha) * b) for c, b in zip(colour, background))


# Dracula's background, blue (its selection at 30 %) and yellow (its find highlight at 35 %, the
# current match at 60 %), as its theme document gives them.
DRACULA_BACKGROUND = (40, 42, 54)
DRACULA_BLUE = (139, 233, 253)
DRACULA_YELLOW = (241, 250, 140)


def test_the_selection_and_the_find_matches_take_the_themes_colours(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": "# Plan\nsome words here to select\n"
                                               "find zz here and zz there\n"},
                        settings={"themeFollowSystem": False, "themeSelectedId": "dracula"})
    editor = app.editor()
    app.wait_for(role="heading", name="Section: Plan", timeout=30)
    app.click_editor()
    app.key("Up")
    app.key("End")
    app.key("shift+Home")
    selection = _over(DRACULA_BLUE, 0.3, DRACULA_BACKGROUND)
    app.wait_until(lambda: _pixels_near(app.screenshot(editor, name="selection"), selection) > 300,
                   timeout=10, message=f"the selected line on {selection}")

    app.key("End")
    app.key("ctrl+f")
    app.type_text("zz")
    match = _over(DRACULA_YELLOW, 0.35, DRACULA_BACKGROUND)
    current = _over(DRACULA_YELLOW, 0.6, DRACULA_BACKGROUND)
    app.wait_until(lambda: all(_pixels_near(app.screenshot(editor, name="find"), colour) > 30
                               for colour in (match, current)),
                   timeout=10, message=f"the matches on {match}, the current one on {current}")


# Lines the parser reads as a block's content or as plain paragraphs, though their first
# characters are directive or metadata prefixes: a math block's "$5", a task block's "- Alpha",
# and "--" or ">>" alone. Only the blocks' own colours and the text's show.
BLOCKS_NOTE = "\n".join([
    "==sum Money", "$5", "$7", "==",
    "++ Box", "- Alpha", "> Beta", "++",
    "--", "Delta", "--", ">>", "Epsilon", ">>",
    "",
]) * 2


def test_lines_of_blocks_and_broken_directives_take_the_colours_the_parser_reads(kestrow):
    app = kestrow.start(notes={"Blocks.kestrow": BLOCKS_NOTE})
    editor = app.editor()
    pane = app.wait_for(name="Rendered note")
    app.wait_for(root=pane, name="sum = $12 (2 values)", timeout=15)
    # The math block's colour, the task block's and the text's grey: no move colour for ">>" or
    # "> Beta", no metadata colour for "$5".
    app.wait_until(lambda: app.distinct_colours(editor) >= 3, timeout=10,
                   message="the blocks in their colours")
    assert app.distinct_colours(editor) == 3
