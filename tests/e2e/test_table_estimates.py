"""Tables below the fold of a long note are sized from their own cells before they are drawn:
the pane lays each one out at its width (signposted "RichTextMeasureLayout") instead of guessing
from its row count, and scrolling down reaches them with their cells shown."""

MEASURED = "signpost RichTextMeasureLayout"


def long_note_with_tables():
    lines = ["# Garden log"]
    lines += [f"- chore number {n} for the allotment" for n in range(1, 90)]
    lines += ["## Beds", "&&", "Bed | Notes",
              "North | " + "tomatoes under the fleece, watered every second evening " * 3,
              "South | beans", "&&"]
    lines += [f"- later chore {n}" for n in range(1, 40)]
    lines += ["## Harvest", "&&", "Crop | Weight", "Plums | 12 kg", "Pears | 4 kg", "&&",
              "The last line of the log"]
    return "\n".join(lines) + "\n"


def test_tables_below_the_fold_are_measured_from_their_cells(kestrow):
    app = kestrow.start(notes={"Garden.kestrow": long_note_with_tables()},
                        environment={"KESTROW_SIGNPOSTS": "1",
                                     "G_MESSAGES_DEBUG": "com.norv.Kestrow"})
    pane = app.wait_for(name="Rendered note", timeout=60)
    app.wait_until(lambda: MEASURED in app.log_text(), timeout=60,
                   message="the pane measuring a table from its cells")

    # Scroll to the end: the tables come into view with their cells.
    x, y = app.box(pane).centre
    for _ in range(12):
        app.click_at(x, y, button=5, repeat=15)
        if app.find(root=pane, role="label", name="Plums"):
            break
    app.wait_for(root=pane, role="label", name="Plums", timeout=30)
    app.wait_for(root=pane, contains="The last line of the log", timeout=30)
