"""Drives the real kestrow program as a user would, for the journeys of tests/e2e.

Each journey starts the program in a folder of its own (a fresh HOME, XDG folders and vault),
reads the window through AT-SPI, acts with real X input events (xdotool) and checks what ended
up in the vault's files, and what is drawn, by screenshots.

    def test_typing(kestrow):
        app = kestrow.start(notes={"Plan.kestrow": "# Plan\\n"})
        app.wait_for(role="heading", contains="Section: Plan")
        app.click_editor()
        app.type_text("+ buy milk\\n")
        app.wait_until(lambda: "+ buy milk" in app.read_note("Plan"), message="typed task saved")

The pytest fixture `kestrow` (conftest.py) gives a `Launcher`; the display, the session bus
and the accessibility bus are the test process's own (conftest starts them).
"""

from __future__ import annotations

import collections
import io
import ipaddress
import json
import math
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass
from typing import Callable, Iterable, Optional

import pyatspi
from PIL import Image

# GTK 4.8 reports an object's extents relative to the window's content, which starts this many
# pixels inside the X window (its client-side shadow) when no window manager runs.
CONTENT_OFFSET = (5, 5)
DEFAULT_TIMEOUT = 15.0
# The first line of the note's text, below the editor page's title field, from the top of the
# editor's web view.
EDITOR_FIRST_LINE_Y = 56
# The first item of a popover menu, from the top of the popover's X window.
POPUP_PADDING = 8
REPO = pathlib.Path(__file__).resolve().parents[2]
CORPUS = REPO / "tests" / "data" / "corpus" / "notes"


class JourneyError(AssertionError):
    """A step of a journey did not come about; the message says which."""


@dataclass(frozen=True)
class Box:
    """A rectangle on the screen, in X root-window pixels."""

    x: int
    y: int
    width: int
    height: int

    @property
    def centre(self) -> tuple[int, int]:
        return (self.x + self.width // 2, self.y + self.height // 2)

    def inset(self, pixels: int) -> "Box":
        return Box(self.x + pixels, self.y + pixels, max(1, self.width - 2 * pixels),
                   max(1, self.height - 2 * pixels))


def corpus_note(name: str) -> str:
    """The text of a realistic note of tests/data/corpus/notes ("Workout Log")."""
    return (CORPUS / f"{name}.kestrow").read_text(encoding="utf-8")


def wait_until(predicate: Callable[[], object], timeout: float = DEFAULT_TIMEOUT,
               message: str = "condition", interval: float = 0.1):
    """Polls `predicate` until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    last_error: Optional[BaseException] = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except JourneyError:
            raise
        except Exception as error:  # AT-SPI objects may vanish under a query
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise JourneyError(f"timed out after {timeout:.1f} s waiting for {message}{detail}")
        time.sleep(interval)


def move_pointer(x: int, y: int):
    """Moves the pointer to (x, y) and waits until it is there; the journeys move it by this.

    A pointer already there (the spot of the last click, of a program earlier on the same
    display) steps a pixel aside first: `xdotool mousemove --sync` to where the pointer rests
    can wait 15 s for a move that never comes (after a wheel click there), and the toolkit
    learns what is under the pointer from its moves (a window that opened under a pointer at
    rest took a click there only seconds later). `--sync` can also wait for ever when the
    server never reports the move (a spot it clamps, a busy server), so the wait is bounded
    and then checked by asking where the pointer is."""
    def arrived():
        shown = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True,
                               capture_output=True, text=True, timeout=5).stdout
        place = dict(line.split("=", 1) for line in shown.split() if "=" in line)
        return place.get("X") == str(x) and place.get("Y") == str(y)

    if arrived():
        aside = x - 1 if x > 0 else x + 1
        try:
            subprocess.run(["xdotool", "mousemove", "--sync", str(aside), str(y)],
                           check=True, timeout=5)
        except subprocess.TimeoutExpired:
            pass
    try:
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True,
                       timeout=5)
        return
    except subprocess.TimeoutExpired:
        pass
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True, timeout=5)
    wait_until(arrived, timeout=5, message=f"the pointer at {x},{y}")


def motion_environment(folder: pathlib.Path, animated: bool) -> dict[str, str]:
    """Environment for a journey that reads the program's animation frames (signposts on),
    with the desktop's animations switched off through a GTK settings file under `folder` when
    not `animated`."""
    environment = {"KESTROW_SIGNPOSTS": "1", "G_MESSAGES_DEBUG": "com.norv.Kestrow"}
    if not animated:
        settings = pathlib.Path(folder) / "gtk-4.0" / "settings.ini"
        settings.parent.mkdir(parents=True)
        settings.write_text("[Settings]\ngtk-enable-animations=false\n")
        environment["XDG_CONFIG_DIRS"] = str(folder)
    return environment


def copy_text(text: str):
    """Puts `text` on the clipboard, as another program's copy, once it is there: xclip stays
    behind to serve it and takes the clipboard only after its first process has ended, so a
    program asked for the clipboard right away could still find the earlier owner's, or none."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True)

    def served():
        shown = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                               timeout=5)
        return shown.returncode == 0 and shown.stdout == text.encode()
    wait_until(served, timeout=10, message=f"{text!r} on the clipboard")


def clipboard_text(target: str = "UTF8_STRING") -> str:
    """The clipboard's content under `target`, or "" when it holds none."""
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target],
                            capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else ""


def start_with_newest(kestrow, shown: str, notes: dict[str, str], launch: bool = True,
                      settings: Optional[dict[str, object]] = None):
    """Starts with `notes` (and `settings`), `shown` being the newest (the one the window opens):
    the others are made an hour older. Launches the program unless `launch` is false."""
    app = kestrow.start(notes=notes, settings=settings, wait=False)
    earlier = time.time() - 3600
    for name in notes:
        if name != f"{shown}.kestrow":
            os.utime(app.note_path(name), (earlier, earlier))
    if launch:
        app.launch()
    return app


def reply_png(handler, colour: tuple[int, int, int], size: int = 40):
    """Answers the request `handler` (an http.server.BaseHTTPRequestHandler) serves with a
    `size`-pixel square PNG picture of one `colour`."""
    body = io.BytesIO()
    Image.new("RGB", (size, size), colour).save(body, "PNG")
    handler.send_response(200)
    handler.send_header("Content-Type", "image/png")
    handler.send_header("Content-Length", str(len(body.getvalue())))
    handler.end_headers()
    handler.wfile.write(body.getvalue())


# The address rules of the program's web requests: these networks are not the public one.
_NOT_PUBLIC = [ipaddress.ip_network(net) for net in (
    "0.0.0.0/8", "10.0.0.0/8", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
    "192.168.0.0/16", "224.0.0.0/4", "255.255.255.255/32")]


def public_address():
    """An IPv4 address of this machine that the program counts as public, to serve pictures on:
    it refuses loopback and private ones. None when the machine has none."""
    try:
        shown = subprocess.run(["ip", "-j", "-4", "addr"], capture_output=True, text=True,
                               timeout=10, check=True).stdout
    except (OSError, subprocess.SubprocessError):
        return None
    for interface in json.loads(shown):
        for entry in interface.get("addr_info", []):
            address = ipaddress.ip_address(entry["local"])
            if not any(address in net for net in _NOT_PUBLIC):
                return str(address)
    return None


# --- pixels -------------------------------------------------------------------------------

def _linear(channel: int) -> float:
    c = channel / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def relative_luminance(rgb: tuple[int, int, int]) -> float:
    r, g, b = rgb[:3]
    return 0.2126 * _linear(r) + 0.7152 * _linear(g) + 0.0722 * _linear(b)


def contrast_ratio(a: tuple[int, int, int], b: tuple[int, int, int]) -> float:
    la, lb = relative_luminance(a), relative_luminance(b)
    high, low = max(la, lb), min(la, lb)
    return (high + 0.05) / (low + 0.05)


def colour_histogram(image: Image.Image) -> list[tuple[int, tuple[int, int, int]]]:
    """(count, colour) pairs, most frequent first."""
    rgb = image.convert("RGB")
    colours = rgb.getcolors(maxcolors=rgb.width * rgb.height + 1) or []
    return sorted(colours, key=lambda entry: -entry[0])


def text_contrast(image: Image.Image, minimum_share: float = 0.002) -> float:
    """How clearly the region's ink stands out from its background, as a contrast ratio.

    The background is the most frequent colour; the ink is the colour of the pixels that
    differ from it the most (the 90th percentile of the luminance distance, so anti-aliased
    edges and stray pixels do not decide). A region with almost nothing on it but its
    background (less than `minimum_share` of its pixels differ) gives 1.0: nothing to read.
    """
    histogram = colour_histogram(image)
    if not histogram:
        return 1.0
    total = sum(count for count, _ in histogram)
    background = histogram[0][1]
    background_luminance = relative_luminance(background)
    distances: list[tuple[float, int, tuple[int, int, int]]] = []
    for count, colour in histogram[1:]:
        if max(abs(a - b) for a, b in zip(colour, background)) < 24:
            continue
        distances.append((abs(relative_luminance(colour) - background_luminance), count, colour))
    ink_pixels = sum(count for _, count, _ in distances)
    if ink_pixels < minimum_share * total:
        return 1.0
    distances.sort()
    threshold = 0.9 * ink_pixels
    seen = 0
    for _, count, colour in distances:
        seen += count
        if seen >= threshold:
            return contrast_ratio(colour, background)
    return contrast_ratio(distances[-1][2], background)


def distinct_colours(image: Image.Image, minimum_share: float = 0.0005,
                     hue_buckets: int = 24) -> int:
    """How many clearly different saturated hues the region shows (ignoring greys).

    Pixels are grouped by hue bucket; a bucket counts when it holds at least `minimum_share`
    of the region's pixels. Greys (white, black, any grey text) count once together.
    """
    rgb = image.convert("RGB")
    total = rgb.width * rgb.height
    buckets: dict[int, int] = {}
    for count, (r, g, b) in rgb.getcolors(maxcolors=total + 1) or []:
        high, low = max(r, g, b), min(r, g, b)
        if high - low < 40:
            key = -1
        else:
            if high == r:
                hue = ((g - b) / (high - low)) % 6
            elif high == g:
                hue = (b - r) / (high - low) + 2
            else:
                hue = (r - g) / (high - low) + 4
            key = int(hue / 6 * hue_buckets) % hue_buckets
        buckets[key] = buckets.get(key, 0) + count
    return sum(1 for count in buckets.values() if count >= minimum_share * total)


# --- accessibility ------------------------------------------------------------------------

# Each object's role, by its object path. The toolkit gives a widget's accessible object its role
# once, at its making, and its path a random part that no later object takes again, so a walk
# asks the program for an object's role only the first time it meets it: most of what a walk
# asks for. An application's root object has the same path in every program, so it is not kept.
_roles: dict[str, str] = {}


def _role(accessible) -> str:
    try:
        path = accessible.path
    except Exception:
        path = None
    if path in _roles:
        return _roles[path]
    try:
        role = accessible.getRoleName()
    except Exception:
        return ""
    if role and path and not path.endswith("/root"):
        _roles[path] = role
    return role


def _name(accessible) -> str:
    try:
        return accessible.name or ""
    except Exception:
        return ""


def _text(accessible) -> str:
    try:
        text = accessible.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def _is_showing(accessible) -> bool:
    # GTK 4.8 marks only windows "showing"; a widget that is mapped is "visible".
    try:
        states = accessible.getState()
        return states.contains(pyatspi.STATE_VISIBLE) or states.contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def _children(accessible) -> list:
    # One count for the whole list: pyatspi's own iteration asks the program for the count again
    # before each child, the most frequent query of a walk through the tree.
    try:
        count = accessible.get_child_count()
    except Exception:
        return []
    children = []
    for index in range(count):
        try:
            child = accessible.get_child_at_index(index)
        except Exception:  # the list shrank under the walk
            break
        if child is not None:
            children.append(child)
    return children


def describe(accessible) -> str:
    text = _text(accessible)
    label = f"[{_role(accessible)}] {_name(accessible)!r}"
    if text and text != _name(accessible):
        label += f" text={text[:60]!r}"
    return label


def dump_tree(root, depth: int = 0, limit: int = 4000, seconds: float = 20.0) -> str:
    lines: list[str] = []
    # A busy program answers each query slowly: a failure's report must not wait on it.
    deadline = time.monotonic() + seconds

    def walk(node, level):
        if len(lines) >= limit or time.monotonic() > deadline:
            return
        lines.append("  " * level + describe(node))
        for child in _children(node):
            walk(child, level + 1)

    walk(root, depth)
    return "\n".join(lines)


def _role_fits(role: str, wanted) -> bool:
    return role in wanted if isinstance(wanted, tuple) else role == wanted


class Matcher:
    """What `find` looks for: any of role (or a tuple of roles, any of them), exact name, part
    of the name or of the text."""

    def __init__(self, name=None, role=None, contains=None, text=None, showing=True,
                 where: Optional[Callable[[object], bool]] = None):
        self.name, self.role, self.contains, self.text = name, role, contains, text
        self.showing, self.where = showing, where

    def __call__(self, accessible) -> bool:
        if self.role is not None and not _role_fits(_role(accessible), self.role):
            return False
        name = _name(accessible)
        if self.name is not None and name != self.name:
            return False
        if self.contains is not None and self.contains not in name and \
                self.contains not in _text(accessible):
            return False
        if self.text is not None and self.text not in _text(accessible):
            return False
        if self.showing and not _is_showing(accessible):
            return False
        if self.where is not None and not self.where(accessible):
            return False
        return True

    def __str__(self) -> str:
        parts = [f"{key}={value!r}" for key, value in
                 (("role", self.role), ("name", self.name), ("contains", self.contains),
                  ("text", self.text)) if value is not None]
        return "an object with " + ", ".join(parts or ["any properties"])


# --- the program --------------------------------------------------------------------------

class Kestrow:
    """One running kestrow, in a folder of its own."""

    def __init__(self, program: pathlib.Path, root: pathlib.Path, environment: dict,
                 arguments: list[str]):
        self.program = program
        self.root = root
        self.home = root / "home"
        self.vault = root / "vault"
        self.config = self.home / ".config"
        self.data = self.home / ".local" / "share"
        self.cache = self.home / ".cache"
        self.log_path = root / "kestrow.log"
        self._environment = environment
        self._arguments = arguments
        self._process: Optional[subprocess.Popen] = None
        self._log = None
        self._application = None

    # -- life --

    def launch(self) -> "Kestrow":
        self._log = open(self.log_path, "wb")
        self._process = subprocess.Popen([str(self.program), *self._arguments],
                                         env=self._environment, stdout=self._log,
                                         stderr=subprocess.STDOUT, cwd=self.root)
        self.wait_for(role="frame", timeout=60)
        return self

    @property
    def pid(self) -> int:
        assert self._process is not None
        return self._process.pid

    def is_running(self) -> bool:
        return self._process is not None and self._process.poll() is None

    def stop(self, timeout: float = 20.0) -> Optional[int]:
        """Ends the program as the desktop would (SIGTERM), then for good; its exit status."""
        if self._process is None:
            return None
        if self._process.poll() is None:
            self._process.send_signal(signal.SIGTERM)
            try:
                self._process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        if self._log:
            self._log.close()
            self._log = None
        return self._process.returncode

    def wait_exit(self, timeout: float = 20.0) -> int:
        assert self._process is not None
        return self._process.wait(timeout=timeout)

    def log_text(self) -> str:
        try:
            return self.log_path.read_text(errors="replace")
        except OSError:
            return ""

    # -- the vault --

    # -- settings --

    @property
    def settings_path(self) -> pathlib.Path:
        return self.config / "kestrow" / "com.norv.Kestrow.json"

    def write_settings(self, values: dict[str, object]):
        """Writes the application's settings file (before a start, or to test a reload): each
        value is stored with its type tag, as the program's settings store writes them."""
        import base64
        import json

        def tagged(value):
            if isinstance(value, bytes):
                return {"data": base64.b64encode(value).decode()}
            if isinstance(value, bool):
                return {"bool": value}
            if isinstance(value, int):
                return {"int": value}
            if isinstance(value, float):
                return {"double": value}
            if isinstance(value, str):
                return {"string": value}
            if isinstance(value, (list, tuple)):
                return {"array": [tagged(item) for item in value]}
            if isinstance(value, dict):
                return {"dict": {key: tagged(item) for key, item in value.items()}}
            raise TypeError(f"no settings type for {value!r}")

        self.settings_path.parent.mkdir(parents=True, exist_ok=True)
        self.settings_path.write_text(json.dumps(
            {"version": 1, "values": {key: tagged(value) for key, value in values.items()}}),
            encoding="utf-8")

    def note_path(self, name: str) -> pathlib.Path:
        return self.vault / (name if name.endswith(".kestrow") else f"{name}.kestrow")

    def read_note(self, name: str) -> str:
        path = self.note_path(name)
        return path.read_text(encoding="utf-8") if path.exists() else ""

    def note_names(self) -> list[str]:
        # Files only: the vault's own ".kestrow" state folder is no note.
        return sorted(path.stem for path in self.vault.glob("*.kestrow") if path.is_file())

    def wait_until(self, predicate, timeout: float = DEFAULT_TIMEOUT, message: str = "condition"):
        return wait_until(predicate, timeout=timeout, message=message)

    # -- accessibility --

    def application(self):
        """The program's AT-SPI application object."""
        if self._application is not None and self._is_ours(self._application):
            return self._application
        self._application = None
        desktop = pyatspi.Registry.getDesktop(0)
        for application in _children(desktop):
            if self._is_ours(application):
                self._application = application
                return application
        raise LookupError("the program is not on the accessibility bus (yet)")

    def _is_ours(self, application) -> bool:
        # An application object that the accessibility library has let go of (it answers with
        # no role, and warns) keeps its process id: it is looked up again on the desktop.
        try:
            return application.get_process_id() == self.pid and \
                application.getRoleName() == "application"
        except Exception:
            return False

    def window(self):
        return self.wait_for(role="frame")

    def windows(self) -> list:
        """The program's shown top-level windows: the application's own children, looked at
        without a walk through the windows' contents."""
        return [child for child in _children(self.application())
                if _role(child) == "frame" and _is_showing(child)]

    def _matches(self, root, criteria: dict):
        """The objects that match, breadth first, found as the walk goes: each object costs
        the program a few AT-SPI queries, so a caller wanting the first stops the walk there."""
        matcher = Matcher(**criteria)
        queue = collections.deque([root if root is not None else self.application()])
        while queue:
            node = queue.popleft()
            if matcher(node):
                yield node
            queue.extend(_children(node))

    def find_all(self, root=None, **criteria) -> list:
        return list(self._matches(root, criteria))

    def find(self, root=None, **criteria):
        return next(self._matches(root, criteria), None)

    def wait_for(self, timeout: float = DEFAULT_TIMEOUT, root=None, **criteria):
        """The first object that matches (see `Matcher`), once it is there."""
        matcher = Matcher(**criteria)

        def look():
            if self._process is not None and self._process.poll() is not None:
                raise JourneyError(f"kestrow ended (status {self._process.returncode}) while "
                                   f"waiting for {matcher}\n{self.log_text()[-3000:]}")
            return self.find(root=root, **criteria)

        try:
            return wait_until(look, timeout=timeout, message=str(matcher))
        except JourneyError as error:
            if "kestrow ended" in str(error):
                raise
            raise JourneyError(f"{error}\nThe window holds:\n{self.tree_text()}") from None

    def wait_for_each(self, names: Iterable[str], timeout: float = DEFAULT_TIMEOUT, root=None,
                      **criteria) -> dict:
        """For each of `names`, the first object of that name that matches `criteria` too (see
        `Matcher`), once all are there: one walk a try finds them all, where a `wait_for` for
        each would walk the tree again for each. The walk stops at the last one found."""
        wanted = list(dict.fromkeys(names))
        matcher = Matcher(**criteria)
        found: dict = {}

        def look():
            if self._process is not None and self._process.poll() is not None:
                raise JourneyError(f"kestrow ended (status {self._process.returncode}) while "
                                   f"waiting for {matcher}\n{self.log_text()[-3000:]}")
            found.clear()
            queue = collections.deque([root if root is not None else self.application()])
            while queue and len(found) < len(wanted):
                node = queue.popleft()
                # The role first: it is known without asking the program, once seen.
                if matcher.role is None or _role_fits(_role(node), matcher.role):
                    name = _name(node)
                    if name in wanted and name not in found and matcher(node):
                        found[name] = node
                queue.extend(_children(node))
            return len(found) == len(wanted)

        try:
            wait_until(look, timeout=timeout,
                       message=f"{matcher} named each of {wanted}")
        except JourneyError as error:
            if "kestrow ended" in str(error):
                raise
            missing = [name for name in wanted if name not in found]
            raise JourneyError(f"{error}\nNot found: {missing}\nThe window holds:\n"
                               f"{self.tree_text()}") from None
        return dict(found)

    def tree_text(self) -> str:
        try:
            return dump_tree(self.application())
        except Exception as error:
            return f"(no tree: {error})"

    # -- geometry and input --

    def _window_origin(self) -> tuple[int, int]:
        # A search that meets a window going away (a tooltip, a popover) can come back empty
        # on a busy display: it is asked again.
        try:
            return wait_until(self._largest_window_origin, timeout=5,
                              message="a visible X window of the program")
        except JourneyError:
            raise LookupError("no visible X window of the program") from None

    def x_windows(self) -> list[Box]:
        """The program's visible X windows, as boxes on the screen."""
        output = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                                capture_output=True, text=True).stdout.split()
        windows = []
        for window in output:
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                      capture_output=True, text=True).stdout
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            try:
                windows.append(Box(int(values["X"]), int(values["Y"]), int(values["WIDTH"]),
                                   int(values["HEIGHT"])))
            except (KeyError, ValueError):
                continue
        return windows

    def _largest_window_origin(self) -> Optional[tuple[int, int]]:
        windows = self.x_windows()
        if not windows:
            return None
        largest = max(windows, key=lambda window: window.width * window.height)
        return (largest.x, largest.y)

    def box(self, accessible) -> Box:
        """Where `accessible` is on the screen."""
        extents = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        origin = self._window_origin()
        return Box(origin[0] + CONTENT_OFFSET[0] + extents.x,
                   origin[1] + CONTENT_OFFSET[1] + extents.y, extents.width, extents.height)

    def settled_box(self, accessible, timeout: float = 2.0) -> Box:
        """Where `accessible` is once it has stopped moving: a widget sliding in (a revealer's
        child) is already in the tree while its box still moves, and a click there can miss.
        An empty box has not been placed yet (a revealer just asked to show its child gives it
        no size at first): it does not count as settled."""
        deadline = time.monotonic() + timeout
        last = self.box(accessible)
        while time.monotonic() < deadline:
            time.sleep(0.1)
            current = self.box(accessible)
            if current == last and current.width > 0 and current.height > 0:
                return current
            last = current
        return last

    def move_pointer(self, x: int, y: int):
        move_pointer(x, y)

    def click_at(self, x: int, y: int, button: int = 1, repeat: int = 1):
        self.move_pointer(x, y)
        subprocess.run(["xdotool", "click", "--repeat", str(repeat), str(button)], check=True)
        time.sleep(0.15)

    def click(self, accessible, button: int = 1, at: Optional[tuple[float, float]] = None,
              repeat: int = 1):
        """Clicks `accessible`, at its centre or at a fraction (fx, fy) of its box."""
        box = self.box(accessible)
        if at is None:
            x, y = box.centre
        else:
            x, y = box.x + int(box.width * at[0]), box.y + int(box.height * at[1])
        self.click_at(x, y, button=button, repeat=repeat)

    def activate(self, accessible, action: str = "click"):
        """Runs `accessible`'s AT-SPI action (its "click" by default), as assistive technologies
        do. For the items of an open menu: a menu is a popover surface of its own, whose items'
        extents do not place them on the screen for `click`."""
        actions = accessible.queryAction()
        names = [actions.getName(index) for index in range(actions.nActions)]
        if action not in names:
            raise JourneyError(f"{describe(accessible)} has no action {action!r} ({names})")
        actions.doAction(names.index(action))
        time.sleep(0.15)

    def click_popup_item(self, accessible, root=None):
        """Clicks an item of an open popover menu (a menu of the menu bar, a spelling menu).

        A popover is an X window of its own, and GTK 4.8 reports its items' extents against
        another origin: the item is clicked in the smallest visible window, as far below the
        menu's first item (which sits `POPUP_PADDING` inside the window) as AT-SPI puts it.
        The menu's items are looked for under `root` (the whole program by default), such as the
        menu bar that holds the menu."""
        extents = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        column = []
        for item in self.find_all(root=root, role="menu item"):
            other = item.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
            if (other.x, other.width) == (extents.x, extents.width):
                column.append(other.y)
        first = min(column, default=extents.y)
        windows = self.x_windows()
        if len(windows) < 2:
            raise JourneyError("no popover window is open")
        box = min(windows, key=lambda window: window.width * window.height)
        self.click_at(box.x + box.width // 2,
                      box.y + POPUP_PADDING + (extents.y - first) + extents.height // 2)

    def open_settings_tab(self, tab: str, shown_label: str):
        """Opens Settings from the application menu on `tab` and waits for its label
        `shown_label`; returns the settings (their filler)."""
        self.click(self.wait_for(role="menu item", name="Kestrow"))
        self.activate(self.wait_for(role="menu item", name="Settings\u2026"))
        settings = self.wait_for(name="Settings", role="filler", timeout=10)
        self.click(self.wait_for(root=settings, role="push button", name=tab))
        self.wait_for(root=settings, role="label", name=shown_label, timeout=10)
        return settings

    def scroll_into_view(self, area, accessible):
        """Turns the wheel over the middle of `area` until `accessible` is well inside it."""
        box = self.box(area)
        for _ in range(40):
            row = self.box(accessible)
            if box.y + 30 < row.y and row.y + row.height < box.y + box.height - 80:
                return
            button = "5" if row.y > box.y + box.height // 2 else "4"
            subprocess.run(["xdotool", "mousemove", str(row.x + row.width // 2),
                            str(box.y + box.height // 2), "click", button], check=True)
            self.wait_until(lambda: True, timeout=0.2)

    def close_settings(self, settings, attempts: int = 5):
        """Closes the settings shown in the window (`settings`, its filler) with the gear of
        their bottom toolbar. The gear fades in only after the pointer has rested in the bottom
        zone a moment, and the accessibility tree lists it hidden too: a click that came before
        it was drawn fell on the background, so the gear is clicked again while the settings
        are still there."""
        box = self.box(settings)
        move_pointer(box.x + 100, box.y + box.height - 20)
        button = self.wait_for(root=settings, role="push button", name="Close Settings",
                               timeout=10)
        for attempt in range(attempts):
            self.click(button)
            try:
                wait_until(lambda: self.find(name="Settings", role="filler") is None,
                           timeout=10 if attempt == attempts - 1 else 2,
                           message="the settings closed by the gear")
                return
            except JourneyError:
                if attempt == attempts - 1:
                    raise

    def editor(self):
        """The editor page's web view."""
        return self.wait_for(name="Note editor")

    def click_editor(self, end: bool = True):
        """Puts the keyboard focus in the note's text: a click on its first line (under the
        page's title field), then, with `end`, Ctrl+End to the end of the note."""
        editor = self.editor()
        box = self.box(editor)
        self.click_at(box.x + min(120, box.width // 3), box.y + EDITOR_FIRST_LINE_Y)
        # Keys pressed before the web view holds the focus would go to the window instead.
        self.wait_until(lambda: editor.getState().contains(pyatspi.STATE_FOCUSED),
                        message="the keyboard focus in the editor")
        if end:
            # On a loaded machine the page has been seen to take the click after the Ctrl+End
            # that follows it, leaving the caret on the first line; a second Ctrl+End a moment
            # later ends at the note's end whichever came first.
            self.key("ctrl+End")
            time.sleep(0.4)
            self.key("ctrl+End")

    def type_text(self, text: str, delay_ms: int = 30):
        """Types `text` with real key events; a line feed is the Return key."""
        lines = text.split("\n")
        for index, line in enumerate(lines):
            if line:
                subprocess.run(["xdotool", "type", "--delay", str(delay_ms), "--", line],
                               check=True)
            if index < len(lines) - 1:
                self.key("Return")
        time.sleep(0.1)

    def key(self, *keys: str):
        subprocess.run(["xdotool", "key", "--delay", "40", *keys], check=True)
        time.sleep(0.1)

    # -- what is drawn --

    def screenshot(self, accessible=None, box: Optional[Box] = None,
                   name: str = "screen") -> Image.Image:
        """The screen, or the part under `accessible` or `box`; also saved in the test folder."""
        path = self.root / f"{name}.png"
        subprocess.run(["import", "-window", "root", str(path)], check=True,
                       capture_output=True)
        image = Image.open(path).convert("RGB")
        if accessible is not None:
            box = self.box(accessible)
        if box is not None:
            image = image.crop((box.x, box.y, box.x + box.width, box.y + box.height))
            image.save(path)
        return image

    def wait_page_drawn(self, view, window_id: str, text: bool = False,
                        timeout: float = 30.0):
        """Waits until the web view `view`, alone in its X window `window_id` (a panel's page),
        has drawn its page, and with `text` until the page shows text: a view whose page is
        still loading shows its window's background, and keys typed then are lost.

        The view's extents are relative to that window's origin. Drawn is when the view's most
        frequent colour is no longer that of the window just below the view; on a busy machine
        the page can take many seconds to come."""
        def region(box: Box) -> Image.Image:
            return self.screenshot(box=box, name="page")

        def drawn():
            shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id],
                                   capture_output=True, text=True, check=True).stdout
            values = dict(line.split("=", 1) for line in shown.split() if "=" in line)
            extents = view.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
            box = Box(int(values["X"]) + extents.x, int(values["Y"]) + extents.y,
                      extents.width, extents.height)
            page = region(box.inset(4))
            below = region(Box(box.x + 4, box.y + box.height + 2, box.width - 8, 6))
            page_colours, below_colours = colour_histogram(page), colour_histogram(below)
            if not page_colours or not below_colours:
                return False
            if page_colours[0][1] == below_colours[0][1]:
                return False
            return not text or text_contrast(page) > 1.5

        what = "its text" if text else "its page"
        self.wait_until(drawn, timeout=timeout, message=f"the web view showing {what}")

    def text_contrast(self, accessible, inset: int = 4) -> float:
        return text_contrast(self.screenshot(box=self.box(accessible).inset(inset),
                                             name="contrast"))

    def distinct_colours(self, accessible, inset: int = 4) -> int:
        return distinct_colours(self.screenshot(box=self.box(accessible).inset(inset),
                                                name="colours"))


class Launcher:
    """Starts programs for one journey; `stop_all` ends them (the fixture calls it)."""

    def __init__(self, program: pathlib.Path, base: pathlib.Path):
        self.program = program
        self.base = base
        self.started: list[Kestrow] = []

    def start(self, notes: Optional[dict[str, str]] = None, arguments: Iterable[str] = (),
              environment: Optional[dict[str, str]] = None, vault: Optional[str] = "vault",
              settings: Optional[dict[str, object]] = None, wait: bool = True) -> Kestrow:
        """Starts kestrow on a fresh HOME.

        notes: file name -> text, written into the vault first. vault=None starts on the
        program's own default vault (as a new user would). settings: values of the
        application's settings, written before the start (see `Kestrow.write_settings`).
        """
        root = pathlib.Path(tempfile.mkdtemp(prefix="run-", dir=self.base))
        app = Kestrow(self.program, root, {}, list(arguments))
        for folder in (app.home, app.config, app.data, app.cache):
            folder.mkdir(parents=True, exist_ok=True)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("KESTROW_", "XDG_"))}
        env.update({
            "HOME": str(app.home),
            "XDG_CONFIG_HOME": str(app.config),
            "XDG_DATA_HOME": str(app.data),
            "XDG_CACHE_HOME": str(app.cache),
            "XDG_RUNTIME_DIR": str(root / "runtime"),
            "GTK_A11Y": "atspi",
            "NO_AT_BRIDGE": "0",
            "GSETTINGS_BACKEND": "memory",
            "LANG": "C.UTF-8",
            "LANGUAGE": "en",
        })
        (root / "runtime").mkdir(mode=0o700)
        if vault is not None:
            app.vault.mkdir()
            env["KESTROW_VAULT_PATH"] = str(app.vault)
        else:
            app.vault = app.data / "Kestrow" / "Vault"
        for name, text in (notes or {}).items():
            app.note_path(name).write_text(text, encoding="utf-8")
        if settings:
            app.write_settings(settings)
        env.update(environment or {})
        app._environment = env
        self.started.append(app)
        if wait:
            app.launch()
        return app

    def stop_all(self):
        for app in self.started:
            app.stop()


def find_program() -> pathlib.Path:
    """The program under test: $KESTROW_E2E_PROGRAM, else the run build's."""
    configured = os.environ.get("KESTROW_E2E_PROGRAM")
    candidates = [pathlib.Path(configured)] if configured else []
    candidates += [REPO / "build" / "run" / "bin" / "kestrow",
                   REPO / "build" / "test" / "bin" / "kestrow"]
    for candidate in candidates:
        if candidate.exists():
            return candidate
    raise FileNotFoundError("no kestrow program: build it, or set KESTROW_E2E_PROGRAM")


def have_display_tools() -> bool:
    return all(shutil.which(tool) for tool in ("Xvfb", "xdotool", "import", "dbus-daemon"))
