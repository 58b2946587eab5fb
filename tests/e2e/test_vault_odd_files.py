"""Files of the vault that are no plain text notes: a named pipe called like a note, a note that
is not UTF-8, a note whose name begins with "." never hang the window or send typing nowhere."""

import os
import time

from kestrow_e2e import start_with_newest, wait_until


def test_a_named_pipe_called_like_a_note_never_holds_up_the_window(kestrow):
    app = kestrow.start(notes={"Alpha.kestrow": "# Alpha\n+ first\n"}, wait=False)
    os.mkfifo(app.vault / "Fifo.kestrow")
    app.launch()
    window = app.window()
    wait_until(lambda: "Alpha" in window.name, timeout=30, message="Alpha open")
    app.wait_for(role="panel", name="Task: first", timeout=20)

    # One made while the program runs: the window still takes typing and saves it.
    os.mkfifo(app.vault / "Pipe.kestrow")
    time.sleep(2)
    app.click_editor()
    app.key("ctrl+End")
    app.type_text("\n+ typed after the pipe")
    app.wait_until(lambda: "+ typed after the pipe" in app.read_note("Alpha"), timeout=10,
                   message="the typed line in the file")
    app.wait_for(role="panel", name="Task: typed after the pipe", timeout=10)
