"""Note previews: a note link on a line of its own shows a card of the linked note (its title,
the linked heading and the first lines under it); clicking the card opens the note, as a note
link inside a row does."""

from kestrow_e2e import start_with_newest


def _start_on(kestrow, shown: str, notes: dict[str, str]):
    """Starts with `notes`, `shown` being the newest (the one the window opens)."""
    app = start_with_newest(kestrow, shown, notes)
    app.wait_for(role="frame", name="Home", timeout=20)
    return app


NOTES = {
    "Home.kestrow": "Home\n\n[[Plan#Goals]]\n* [[Plan]] comes next\n",
    "Plan.kestrow": "Plan\n\n# Intro\nwhy we plan\n# Goals\n+ book the ferry\n+ pack\n"
                    "+ call Ana\n",
}


def _card(app):
    return app.wait_for(name="Heading: Goals, in Plan", showing=False, timeout=20)


def test_a_heading_link_shows_the_note_and_its_section(kestrow):
    app = _start_on(kestrow, "Home", NOTES)
    card = _card(app)
    app.wait_for(root=card, role="label", name="Plan", showing=False, timeout=10)
    app.wait_for(root=card, role="label", name="Goals", showing=False, timeout=10)
    excerpt = app.wait_for(root=card, role="label", contains="book the ferry", showing=False,
                           timeout=15)
    lines = excerpt.name.split("\n")
    assert lines == ["\u2610\u00a0book the ferry", "\u2610\u00a0pack", "\u2610\u00a0call Ana"]
    assert "why we plan" not in excerpt.name, "only the linked section is previewed"


def test_clicking_the_card_or_a_row_link_opens_the_note(kestrow):
    app = _start_on(kestrow, "Home", NOTES)
    app.wait_for(root=_card(app), role="label", contains="book the ferry", showing=False,
                 timeout=15)
    app.click(app.wait_for(root=_card(app), role="label", name="Goals", timeout=10))
    app.wait_for(role="frame", name="Plan", timeout=15)
    assert app.find(role="frame", name="Home") is None, "the window shows the linked note"

    app.key("alt+Left")
    app.wait_for(role="frame", name="Home", timeout=15)
    # The link at the start of a row opens the same note.
    row = app.wait_for(role="filler", contains="comes next", showing=False, timeout=20)
    box = app.box(row)
    app.click_at(box.x + 12, box.centre[1])
    app.wait_for(role="frame", name="Plan", timeout=15)
