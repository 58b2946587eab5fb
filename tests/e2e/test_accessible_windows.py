"""A screen reader counts the program's windows and then asks for each of them in turn. When a
window closes between the count and the questions (the user answered a file chooser, closed the
capture panel, left a question), it asks for one window more than there now are: each answer is
still one of the program's windows, and the program goes on running. The toolkit answers such
a question with the last window the program made, shown or not, so no window the program keeps
hidden may come after its shown ones."""

import subprocess

import pyatspi

from kestrow_e2e import wait_until

WINDOW_ROLES = (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER,
                pyatspi.ROLE_ALERT, pyatspi.ROLE_WINDOW)


def _shown_window_count(app) -> int:
    return app.application().get_child_count()


def _ask_for_each(app, counted: int):
    """Asks the program for each of `counted` windows, counted before one of them closed."""
    application = app.application()
    for index in range(counted):
        window = application.get_child_at_index(index)
        assert app.is_running(), f"kestrow ended when asked for window {index} of {counted}:\n" \
                                 f"{app.log_text()[-3000:]}"
        assert window is not None and window.getRole() in WINDOW_ROLES, (index, window)


def _one_window_left(app):
    wait_until(lambda: _shown_window_count(app) == 1, timeout=15,
               message="only the main window shown")


def _menu(app, menu, item):
    app.click(app.wait_for(role="menu item", name=menu))
    app.click_popup_item(app.wait_for(role="menu item", name=item, timeout=5))


def _capture_panels():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Text Capture$"],
                           capture_output=True, text=True)
    return found.stdout.split()


def _open_capture(app):
    _menu(app, "Capture", "Open Text Capture")
    wait_until(_capture_panels, timeout=15, message="the capture panel shown")
    field = app.wait_for(name="Capture bar input", timeout=10)
    app.wait_until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), timeout=10,
                   message="the keyboard focus in the capture field")
    # The capture page takes keys (Escape among them) once it has drawn its field.
    app.wait_page_drawn(field, _capture_panels()[0])


def test_windows_counted_before_one_closed_are_each_answered(kestrow):
    app = kestrow.start(notes={"Inbox.kestrow": "# Inbox\n"})
    window = app.window()
    wait_until(lambda: "Inbox" in window.name, timeout=30, message="Inbox open")
    app.wait_for(role="heading", name="Section: Inbox", timeout=20)

    # The capture panel, shown and hidden again: the program keeps it for the next capture.
    _open_capture(app)
    counted = _shown_window_count(app)
    assert counted == 2
    app.key("Escape")
    wait_until(lambda: not _capture_panels(), timeout=10, message="the capture panel hidden")
    _one_window_left(app)
    _ask_for_each(app, counted)

    # The file chooser of File > Import Note…, cancelled.
    _menu(app, "File", "Import Note\u2026")
    app.wait_for(name="Import Note", role="filler", timeout=20)
    counted = _shown_window_count(app)
    assert counted == 2
    app.key("Escape")
    _one_window_left(app)
    _ask_for_each(app, counted)

    # The folder chooser of Settings > Data, cancelled.
    app.key("ctrl+comma")
    settings = app.wait_for(name="Settings", role="filler", timeout=10)
    app.click(app.wait_for(root=settings, role="push button", name="Data"))
    app.click(app.wait_for(root=settings, role="push button",
                           name="Move Vault to External Folder\u2026", timeout=10))
    app.wait_for(role="push button", timeout=20,
                 where=lambda button: button.name.split()[:1] == ["Choose"])
    counted = _shown_window_count(app)
    assert counted == 2
    app.key("Escape")
    _one_window_left(app)
    _ask_for_each(app, counted)
    assert app.note_names() == ["Inbox"]
