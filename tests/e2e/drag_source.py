"""Another program to drag from: a small window whose whole surface starts a drag of the given
files (as a file manager's does, a "text/uri-list"). Prints "ready" once it is on screen.

    source = DragSource.start([path])
    source.drag_to(x, y)      # a real press, moves and release with xdotool
    source.stop()
"""

from __future__ import annotations

import subprocess
import sys
import time

TITLE = "Kestrow e2e drag source"


class DragSource:
    def __init__(self, process: subprocess.Popen):
        self._process = process

    @classmethod
    def start(cls, files) -> "DragSource":
        process = subprocess.Popen([sys.executable, __file__, *map(str, files)],
                                   stdout=subprocess.PIPE, text=True)
        if process.stdout.readline().strip() != "ready":
            process.kill()
            raise RuntimeError("the drag source did not start")
        return cls(process)

    def window(self) -> str:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                               capture_output=True, text=True)
        windows = found.stdout.split()
        if not windows:
            raise RuntimeError("the drag source's window is not shown")
        return windows[0]

    def centre(self) -> tuple[int, int]:
        shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window()],
                               capture_output=True, text=True, check=True).stdout
        values = dict(line.split("=", 1) for line in shown.split() if "=" in line)
        return (int(values["X"]) + int(values["WIDTH"]) // 2,
                int(values["Y"]) + int(values["HEIGHT"]) // 2)

    def drag_to(self, x: int, y: int, steps: int = 12):
        """Presses over the source, moves in steps (past the toolkit's drag threshold, then
        over the target so that it hears the drag enter and move) and releases at (x, y)."""
        start_x, start_y = self.centre()
        subprocess.run(["xdotool", "mousemove", str(start_x), str(start_y)], check=True)
        time.sleep(0.2)
        subprocess.run(["xdotool", "mousedown", "1"], check=True)
        time.sleep(0.2)
        for step in range(1, steps + 1):
            at_x = start_x + (x - start_x) * step // steps
            at_y = start_y + (y - start_y) * step // steps
            subprocess.run(["xdotool", "mousemove", str(at_x), str(at_y)], check=True)
            time.sleep(0.08)
        # A last wiggle over the target: the drop goes where the last motion was reported.
        subprocess.run(["xdotool", "mousemove", str(x + 2), str(y)], check=True)
        time.sleep(0.2)
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)

    def stop(self):
        self._process.terminate()
        try:
            self._process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self._process.kill()


def _serve(paths):
    import gi

    gi.require_version("Gtk", "4.0")
    gi.require_version("Gdk", "4.0")
    from gi.repository import Gdk, Gio, GLib, Gtk

    uris = "".join(Gio.File.new_for_path(path).get_uri() + "\r\n" for path in paths)
    application = Gtk.Application(application_id=None,
                                  flags=Gio.ApplicationFlags.NON_UNIQUE)

    def on_activate(app):
        window = Gtk.ApplicationWindow(application=app, title=TITLE)
        window.set_default_size(160, 120)
        area = Gtk.Label(label="Drag me")
        area.set_hexpand(True)
        area.set_vexpand(True)
        source = Gtk.DragSource(actions=Gdk.DragAction.COPY)
        source.connect("prepare", lambda *_: Gdk.ContentProvider.new_for_bytes(
            "text/uri-list", GLib.Bytes.new(uris.encode())))
        area.add_controller(source)
        window.set_child(area)
        window.connect("map", lambda *_: GLib.timeout_add(300, lambda: print("ready",
                                                                              flush=True)))
        window.present()

    application.connect("activate", on_activate)
    application.run([])


if __name__ == "__main__":
    _serve(sys.argv[1:])
