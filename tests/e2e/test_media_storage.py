"""Settings ▸ Data ▸ Media Storage: "Choose External Folder…" opens the folder chooser and
copies the pictures of Kestrow's internal storage into the chosen folder's "kestrow-media",
which the notes then show them from, and "Change Folder…" copies them on to another folder; "Clear Internal Storage" asks "Are you sure?" first and
then sends the internal copies to the Trash, leaving other files; "Use Internal Storage" copies
the pictures back and forgets the folder, which keeps its files."""

from test_media_pictures import photo, photo_box
from test_vault_location import _choose_folder

NOTE = "# Plan\n* see {@ photo.png} first\n"


def _open_data_tab(app):
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Data"))
    app.wait_for(root=settings, role="label", name="MEDIA STORAGE", timeout=10, showing=False)
    return settings


def _press(app, settings, name):
    app.activate(app.wait_for(root=settings, role="push button", name=name, showing=False,
                              timeout=10))


def _shows_photo(app):
    pane = app.wait_for(name="Rendered note", timeout=30)
    app.wait_until(lambda: photo_box(app.screenshot(pane)) is not None, timeout=20,
                   message="the photo drawn in its row")


def test_pictures_move_to_an_external_folder_and_the_internal_copies_clear(kestrow):
    app = kestrow.start(notes={"Plan.kestrow": NOTE}, wait=False)
    internal = app.data / "Kestrow" / "kestrow-media"
    internal.mkdir(parents=True)
    photo(internal / "photo.png")
    (internal / "readme.txt").write_text("not a picture\n", encoding="utf-8")
    picture = (internal / "photo.png").read_bytes()
    app.launch()
    _shows_photo(app)
    external = app.home / "Pictures"
    external.mkdir()

    settings = _open_data_tab(app)
    app.wait_for(root=settings, role="label", showing=False,
                 name="Media is stored inside Kestrow's internal storage.")
    _press(app, settings, "Choose External Folder…")
    _choose_folder(app, external)
    app.wait_for(root=settings, role="label", name="Copied 1 media files. 0 already present.",
                 timeout=20, showing=False)
    app.wait_for(root=settings, role="label", name=str(external), showing=False)
    assert (external / "kestrow-media" / "photo.png").read_bytes() == picture
    assert not (external / "kestrow-media" / "readme.txt").exists()
    assert (internal / "photo.png").read_bytes() == picture, "copying keeps the original"

    # Changing the folder copies the pictures of the folder in use on.
    first, external = external, app.home / "Shared"
    external.mkdir()
    _press(app, settings, "Change Folder…")
    _choose_folder(app, external)
    app.wait_for(root=settings, role="label", name=str(external), timeout=20, showing=False)
    app.wait_for(root=settings, role="label", name="Copied 1 media files. 0 already present.",
                 timeout=20, showing=False)
    assert (external / "kestrow-media" / "photo.png").read_bytes() == picture
    assert (first / "kestrow-media" / "photo.png").read_bytes() == picture

    # The first press only arms the control; the second clears.
    _press(app, settings, "Clear Internal Storage")
    app.wait_for(root=settings, role="push button", name="Are you sure?", showing=False)
    assert (internal / "photo.png").exists()
    _press(app, settings, "Are you sure?")
    app.wait_for(root=settings, role="label", name="Cleared 1 media files from internal storage.",
                 timeout=20, showing=False)
    app.wait_for(root=settings, role="push button", name="Clear Internal Storage",
                 showing=False)
    assert not (internal / "photo.png").exists()
    assert (internal / "readme.txt").exists(), "only media files are cleared"
    trashed = app.data / "Trash" / "files" / "photo.png"
    assert trashed.read_bytes() == picture, "the cleared picture is in the Trash"

    # Started again, the note shows the picture from the external folder.
    app.stop()
    app.launch()
    _shows_photo(app)

    # Back to internal storage: the picture is copied back; the folder keeps its copy.
    settings = _open_data_tab(app)
    app.wait_for(root=settings, role="label", name=str(external), showing=False, timeout=10)
    _press(app, settings, "Use Internal Storage")
    app.wait_for(root=settings, role="label",
                 name="Copied 1 media files to internal storage. 0 already present.",
                 timeout=20, showing=False)
    app.wait_for(root=settings, role="push button", name="Choose External Folder…",
                 showing=False)
    assert (internal / "photo.png").read_bytes() == picture
    assert (external / "kestrow-media" / "photo.png").read_bytes() == picture
