#!/usr/bin/env python3
"""Speed of the kestrow program as a user feels it, measured from outside the running program.

    run.py --kestrow build/bench/bin/kestrow --bare build/bench/bench/e2e/bare-window [--runs 3]

Run under a display and a session bus (scripts/bench e2e starts both). Notes come from
tests/data/corpus/generate.py (seed 7). Every figure is taken in rounds: each round starts the
bare GTK 4 + WebKit window and the program on the same notes one after the other, so the two
share the machine's state of the moment, and the ratios are taken within a round. The report
gives medians and ranges (min-max) over the rounds, and each ratio beside its goal.

How the program is timed: with KESTROW_SIGNPOSTS=1 it logs "signpost event EditorDocumentDrawn"
when the editor page has painted a loaded note (two animation frames after the text is in) and
"signpost event RenderedRowsDrawn" at the rendered pane's first frame with rows after a reload.
A note is "drawn" when both have arrived. The bare window prints "drawn" on the same test as
the editor page. Times count from the moment the process is started.

Typing (one launch a round on the 50,000-line note): the caret is put at the end of a line near
the top (a task, a line of a quote block, a heading) through the editor's find bar, and xdotool
types letters, Returns and pastes of three lines there, one key every 600 ms (each key its own
resync) and then every 120 ms (a burst). The figure is the main thread's CPU time (its schedstat,
else utime+stime of its stat) from just before the first key until the program is idle again
(a second with no more than its idle rate of CPU), less the idle rate over that span, per key:
what a key costs the main thread, the idle-time work it sets off included. The program built
with its main-loop watch logs "signpost MainLoopBlocked: <ms> ms (main thread cpu <ms> ms)" for
each turn of its main loop held up 8 ms or more; the longest ones while typing are reported.
"""
import argparse
import math
import os
import pathlib
import queue
import re
import shutil
import signal
import stat
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "tests" / "data" / "corpus" / "generate.py"
EDITOR_DRAWN = "signpost event EditorDocumentDrawn"
ROWS_DRAWN = "signpost event RenderedRowsDrawn"
ONE_PAGE_LINES = 40
# Where the window's Go menu and its items are, on the 1400x900 screen the window opens on.
# Go ▸ Previous Note and Go ▸ Next Note by their shortcuts: the menus' places move as they grow.
GO_PREVIOUS = "ctrl+bracketleft"
GO_NEXT = "ctrl+bracketright"
# Typing: where a click puts the keyboard focus in the editor (its first line, a metadata line),
# from the window's corner; the goal per key; the text pasted; the letters typed, one per key.
EDITOR_CLICK = (120, 87)
TYPING_GOAL_MS = 1.67
FRAME_MS = 16.7
PASTED = "pasted words\nmore pasted words\nthe last of them"
LETTERS = " and then a few more words"
EDITS = ("letter", "paste", "Return")
PLACES = ("task", "quote", "heading")
SPACINGS_MS = (600, 120)
BLOCKED = re.compile(r"signpost MainLoopBlocked: ([0-9.]+) ms \(main thread cpu ([0-9.]+) ms\)")
# Idle: a second in which the main thread's CPU rose by no more than this over its idle rate.
IDLE_MARGIN_MS = 3.0
# Settled after the open: a second with at most this much main-thread CPU.
SETTLED_MS_PER_S = 12.0


class Launch:
    """One started program whose output lines are read as they arrive, each with its time."""

    def __init__(self, command, env, stream):
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            command, env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE if stream == "stdout" else subprocess.DEVNULL,
            stderr=subprocess.PIPE if stream == "stderr" else subprocess.DEVNULL,
            start_new_session=True)
        self.lines = queue.Queue()
        source = self.process.stdout if stream == "stdout" else self.process.stderr
        threading.Thread(target=self._read, args=(source,), daemon=True).start()

    def _read(self, source):
        for raw in source:
            self.lines.put((time.monotonic(), raw.decode("utf-8", "replace")))
        self.lines.put((time.monotonic(), None))

    def wait_for(self, needles, timeout, after=None):
        """Seconds from `after` (default: the start) until every needle has been seen once."""
        after = self.started if after is None else after
        pending = set(needles)
        seen = 0.0
        deadline = time.monotonic() + timeout
        while pending:
            try:
                when, line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                raise TimeoutError(f"not seen within {timeout} s: {sorted(pending)}")
            if line is None:
                raise RuntimeError(f"the program ended before {sorted(pending)}")
            for needle in list(pending):
                if needle in line and when >= after:
                    pending.discard(needle)
                    seen = max(seen, when)
        return seen - after

    def drain(self):
        while not self.lines.empty():
            self.lines.get_nowait()

    def take(self):
        """The lines that came since the last wait, drain or take, each with its time."""
        taken = []
        while not self.lines.empty():
            taken.append(self.lines.get_nowait())
        return [(when, line) for when, line in taken if line is not None]

    def rss_mb(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return float("nan")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


class MainThreadClock:
    """The CPU time of a process's main thread in ms: its schedstat (ns), else its stat's
    utime+stime (clock ticks)."""

    def __init__(self, pid):
        self.schedstat = f"/proc/{pid}/task/{pid}/schedstat"
        self.stat = f"/proc/{pid}/task/{pid}/stat"
        self.tick_ms = 1000 / os.sysconf("SC_CLK_TCK")
        self.precise = os.path.exists(self.schedstat)

    def ms(self):
        if self.precise:
            with open(self.schedstat) as schedstat:
                return int(schedstat.read().split()[0]) / 1e6
        with open(self.stat) as stat:
            # Past the command's parentheses: state is field 3, utime and stime 14 and 15.
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * self.tick_ms

    def wait_quiet(self, limit_ms, timeout, window=1.0):
        """Waits until the CPU rose by at most `limit_ms` over the last `window` seconds (or
        `timeout` seconds have passed). Returns the time then, its CPU ms, and whether it was
        quiet."""
        samples = [(time.monotonic(), self.ms())]
        deadline = samples[0][0] + timeout
        while True:
            time.sleep(0.1)
            now, cpu = time.monotonic(), self.ms()
            samples.append((now, cpu))
            while len(samples) > 1 and now - samples[1][0] >= window:
                samples.pop(0)
            if now - samples[0][0] >= window and cpu - samples[0][1] <= limit_ms:
                return now, cpu, True
            if now >= deadline:
                return now, cpu, False


def window_of(pid):
    """The largest visible X window of `pid`, as (x, y, width, height)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    boxes = []
    for window in found:
        shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in shown.split() if "=" in line)
        try:
            boxes.append(tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")))
        except (KeyError, ValueError):
            continue
    if not boxes:
        raise RuntimeError("the program shows no window")
    return max(boxes, key=lambda box: box[2] * box[3])


def typing_places(text):
    """For each place typed at, the text of a line near the top that the find bar finds before
    any other, from the start of the line to its end: the first task, the first line of a
    quote block, the first heading."""
    lines = text.split("\n")
    quoted = False
    found = {}
    for line in lines:
        if line == '""':
            quoted = not quoted
            continue
        if quoted:
            found.setdefault("quote", line)
        elif line.startswith("+ "):
            found.setdefault("task", line)
        elif re.match(r"#{1,6} ", line):
            found.setdefault("heading", line)
    folded = text.casefold()
    for place in PLACES:
        line = found.get(place)
        start = folded.find(line.casefold()) if line else -1
        if start < 0 or (start > 0 and text[start - 1] != "\n"):
            raise RuntimeError(f"no {place} line the find bar finds first")
    return {place: found[place] for place in PLACES}


def generate(lines, seed, out):
    subprocess.run([sys.executable, str(GENERATOR), "--lines", str(lines), "--seed", str(seed),
                    "--out", str(out)], check=True)


def environment(home):
    env = {key: value for key, value in os.environ.items() if not key.startswith("XDG_")}
    if "XDG_RUNTIME_DIR" in os.environ:
        env["XDG_RUNTIME_DIR"] = os.environ["XDG_RUNTIME_DIR"]
    env.update(HOME=str(home), KESTROW_SIGNPOSTS="1", G_MESSAGES_DEBUG="com.norv.Kestrow")
    return env


class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.notes = {}
        for name, lines, seed in (("one-page", ONE_PAGE_LINES, 7), ("5k", 5000, 7),
                                  ("50k", 50000, 7), ("5k-b", 5000, 8), ("5k-c", 5000, 9)):
            self.notes[name] = work / f"{name}.kestrow"
            generate(lines, seed, self.notes[name])
        (work / "empty.kestrow").write_text("")
        self.notes["empty"] = work / "empty.kestrow"
        self.warm_home = work / "home-warm"
        self.warm_home.mkdir()
        self.counter = 0

    def vault(self, *names):
        self.counter += 1
        folder = self.work / f"vault-{self.counter}"
        folder.mkdir()
        for index, name in enumerate(names):
            shutil.copy(self.notes[name], folder / f"Note {index + 1}.kestrow")
        return folder

    def fresh_home(self):
        self.counter += 1
        home = self.work / f"home-{self.counter}"
        home.mkdir()
        return home

    def kestrow(self, vault, home):
        # GLib writes debug messages, the signposts among them, to standard output.
        return Launch([str(self.args.kestrow), "--vault-path", str(vault)], environment(home),
                      stream="stdout")

    def open_kestrow(self, note, home=None, settle=0.0):
        """Seconds to the note drawn in both panes, and the main process's RSS in MB."""
        launch = self.kestrow(self.vault(note), home or self.warm_home)
        try:
            needles = [EDITOR_DRAWN] if note == "empty" else [EDITOR_DRAWN, ROWS_DRAWN]
            seconds = launch.wait_for(needles, self.args.timeout)
            time.sleep(settle)
            return seconds, launch.rss_mb()
        finally:
            launch.stop()

    def open_bare(self, note):
        launch = Launch([str(self.args.bare), str(self.notes[note])], environment(self.warm_home),
                        stream="stdout")
        try:
            return launch.wait_for(["drawn"], self.args.timeout)
        finally:
            launch.stop()

    def switch(self):
        """Seconds from Previous Note (a 5,000-line note not opened before) and then from Next
        Note (back to the first one) until that note is drawn in both panes. The items are
        chosen by their shortcuts, as a user would."""
        launch = self.kestrow(self.vault("5k", "5k-b", "5k-c"), self.warm_home)
        try:
            launch.wait_for([EDITOR_DRAWN, ROWS_DRAWN], self.args.timeout)
            figures = []
            for item in (GO_PREVIOUS, GO_NEXT):
                # A key the busy window missed is pressed once more; a switch that still shows
                # nothing counts as missing, not as a time.
                seconds = math.nan
                for _ in range(2):
                    time.sleep(1.5)
                    launch.drain()
                    pressed = time.monotonic()
                    subprocess.run(["xdotool", "key", item], check=True)
                    try:
                        seconds = launch.wait_for([EDITOR_DRAWN, ROWS_DRAWN], 20, after=pressed)
                        break
                    except TimeoutError:
                        pass
                figures.append(seconds)
            return figures
        finally:
            launch.stop()


    def typing_home(self):
        """A returning user's home, a new copy of the warm one each round (so that no round
        starts where the last one's edits left the note's caret and scroll positions), whose
        caret does not blink: each key restarts the blink, which then redraws the window twice a
        second for the toolkit's ten seconds, through software rendering here. That is the
        toolkit's cost, the bare window's as much as the program's, and it would keep every
        measure waiting that long."""
        self.counter += 1
        home = self.work / f"home-typing-{self.counter}"

        def sockets(folder, names):
            return [name for name in names
                    if stat.S_ISSOCK(os.lstat(os.path.join(folder, name)).st_mode)]

        shutil.copytree(self.warm_home, home, symlinks=True, ignore=sockets)
        settings = home / ".config" / "gtk-4.0" / "settings.ini"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text("[Settings]\ngtk-cursor-blink=false\n")
        return home

    def typing(self, keys):
        """One launch on the 50k note: for each place, the caret put at the end of its line, then
        for each edit `keys` keys 600 ms apart and `keys` more 120 ms apart, typed on from where
        the previous ones left the caret (letters stay on the line; pastes and Returns go on
        below it, inside the quote block for the quote). Returns the idle rate (ms a second),
        {(edit, place, spacing): {"ms": per key, "blocks": [(ms, cpu ms)], "quiet": bool}},
        whether the program logged main-loop blocks at all, and a check of the saved note."""
        vault = self.vault("50k")
        launch = self.kestrow(vault, self.typing_home())
        serving = None
        try:
            launch.wait_for([EDITOR_DRAWN, ROWS_DRAWN], self.args.timeout)
            clock = MainThreadClock(launch.process.pid)
            x, y, _, _ = window_of(launch.process.pid)
            subprocess.run(["xdotool", "mousemove", str(x + EDITOR_CLICK[0]),
                            str(y + EDITOR_CLICK[1]), "click", "1"], check=True)
            serving = serve_clipboard(PASTED)
            idle_rate = settle(clock)
            print(f"    settled {time.monotonic() - launch.started:.1f} s after the start, idle "
                  f"{idle_rate:.1f} ms/s", file=sys.stderr, flush=True)
            watched = any(BLOCKED.search(line) for _, line in launch.take())
            places = typing_places(self.notes["50k"].read_text(encoding="utf-8"))
            figures = {}
            for place in PLACES:
                line = places[place]
                for edit in EDITS:
                    put_caret(line)
                    clock.wait_quiet(idle_rate + IDLE_MARGIN_MS, timeout=30)
                    for spacing in SPACINGS_MS:
                        figure = type_keys(launch, clock, edit, keys, spacing, idle_rate)
                        watched = watched or bool(figure["blocks"])
                        figures[(edit, place, spacing)] = figure
                        longest = max((ms for ms, _ in figure["blocks"]), default=0)
                        print(f"    {edit} {place} {spacing} ms apart: {figure['ms']:.2f} ms a"
                              f" key, longest block {longest:.1f} ms, idle "
                              f"{figure['idle after']:.1f} s after the last key"
                              f"{'' if figure['quiet'] else ' (never idle)'}",
                              file=sys.stderr, flush=True)
                    # What the line holds now, for the find bar to put the caret at its end.
                    if edit == "letter":
                        line += letters(keys) * len(SPACINGS_MS)
                    elif edit == "paste":
                        line += PASTED.split("\n")[0]
                places[place] = line
            return idle_rate, figures, watched, check_typed(vault, places, keys)
        finally:
            if serving is not None:
                serving.terminate()
                serving.wait()
            launch.stop()


def settle(clock, seconds=3.0, timeout=90):
    """Waits until the program has done with the open, and returns its idle rate (main-thread
    ms a second) over `seconds` of no keys. Work after the open comes in spells: the rate counts
    once two quiet seconds are followed by `seconds` that stay as quiet."""
    deadline = time.monotonic() + timeout
    while True:
        clock.wait_quiet(2 * SETTLED_MS_PER_S, timeout=max(1.0, deadline - time.monotonic()),
                         window=2.0)
        started, before = time.monotonic(), clock.ms()
        time.sleep(seconds)
        rate = (clock.ms() - before) / (time.monotonic() - started)
        if rate <= SETTLED_MS_PER_S or time.monotonic() >= deadline:
            return rate


def serve_clipboard(text):
    """xclip serving `text` as the clipboard, in the foreground (the caller ends it), once
    another program asking for the clipboard gets it."""
    serving = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-quiet"],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    serving.stdin.write(text.encode())
    serving.stdin.close()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        shown = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                               timeout=5)
        if shown.returncode == 0 and shown.stdout == text.encode():
            return serving
        time.sleep(0.1)
    serving.terminate()
    raise RuntimeError("the clipboard never held the pasted text")


def put_caret(line):
    """Puts the caret at the end of `line`, the first match of the editor's find bar: the page's
    selection goes to a match only as the bar steps to it (Return, then back with Shift+Return),
    and Escape hands the keyboard back to the text with the match selected."""
    def keys(*names):
        subprocess.run(["xdotool", "key", "--delay", "60", *names], check=True)

    keys("ctrl+f")
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "15", "--", line], check=True)
    time.sleep(0.4)
    for name in ("Return", "shift+Return", "Escape", "End"):
        keys(name)
        time.sleep(0.2)


def letters(keys):
    return (LETTERS * (keys // len(LETTERS) + 1))[:keys]


def type_keys(launch, clock, edit, keys, spacing, idle_rate):
    """Types `keys` keys of `edit`, `spacing` ms apart, and waits until the program is idle."""
    if edit == "letter":
        command = ["xdotool", "type", "--delay", str(spacing), "--", letters(keys)]
    else:
        name = "Return" if edit == "Return" else "ctrl+v"
        command = ["xdotool", "key", "--delay", str(spacing), *([name] * keys)]
    launch.take()
    started, before = time.monotonic(), clock.ms()
    subprocess.run(command, check=True)
    typed = time.monotonic()
    ended, after, quiet = clock.wait_quiet(idle_rate + IDLE_MARGIN_MS, timeout=30)
    blocks = []
    for when, line in launch.take():
        found = BLOCKED.search(line)
        if found and started <= when <= ended:
            blocks.append((float(found.group(1)), float(found.group(2))))
    return {"ms": (after - before - idle_rate * (ended - started)) / keys, "blocks": blocks,
            "quiet": quiet, "idle after": ended - typed}


def check_typed(vault, places, keys):
    """Whether the keys reached the note: after Ctrl+S, each place's line as the letters and the
    first paste left it (`places`), and every paste's middle line, in the saved note."""
    subprocess.run(["xdotool", "key", "ctrl+s"], check=True)
    note = vault / "Note 1.kestrow"
    wanted_pastes = len(PLACES) * len(SPACINGS_MS) * keys
    pastes = lines = 0
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        text = note.read_text(encoding="utf-8").split("\n")
        pastes = text.count(PASTED.split("\n")[1])
        lines = sum(1 for line in places.values() if line in text)
        if pastes == wanted_pastes and lines == len(PLACES):
            break
        time.sleep(0.5)
    return (f"{lines}/{len(PLACES)} lines with their letters, {pastes}/{wanted_pastes} pastes "
            "in the saved note")


def summary(values, unit, scale=1.0):
    values = [v * scale for v in values if not math.isnan(v)]
    if not values:
        return "   (none measured)"
    return (f"{statistics.median(values):8.1f} {unit}  "
            f"[{min(values):.1f} - {max(values):.1f}]")


def report_typing(typing, keys):
    rounds = typing["rounds"]
    print(f"Typing in the 50k note, {keys} keys of each, main-thread CPU a key less the idle rate "
          f"({summary(typing['idle'], 'ms/s').strip()}), {len(rounds)} rounds "
          "(median [min - max]):")
    for spacing in SPACINGS_MS:
        for edit in EDITS:
            for place in PLACES:
                values = [measured[(edit, place, spacing)]["ms"] for measured in rounds]
                never_idle = sum(not measured[(edit, place, spacing)]["quiet"]
                                 for measured in rounds)
                median = statistics.median(values)
                verdict = "met" if median <= TYPING_GOAL_MS else "NOT met"
                label = f"{edit} {place}, {spacing} ms apart"
                print(f"  {label:30s} {median:8.2f} ms [{min(values):.2f} - {max(values):.2f}]"
                      f"   goal <= {TYPING_GOAL_MS:g} ms: {verdict}"
                      + (f" ({never_idle} rounds never idle)" if never_idle else ""))
    if not typing["watched"]:
        print("  (no main-loop blocks logged: a program without the main-loop watch)")
        return
    print(f"Longest main-loop block while typing, all places (median [min - max]), the longest "
          f"by the main thread's own CPU, blocks over {FRAME_MS:g} ms a key, "
          f"goal: none over {FRAME_MS:g} ms:")
    for spacing in SPACINGS_MS:
        for edit in EDITS:
            longest, cpu, over = [], [], []
            for measured in rounds:
                blocks = [block for place in PLACES
                          for block in measured[(edit, place, spacing)]["blocks"]]
                longest.append(max((ms for ms, _ in blocks), default=0.0))
                cpu.append(max((own for _, own in blocks), default=0.0))
                over.append(sum(ms > FRAME_MS for ms, _ in blocks) / (keys * len(PLACES)))
            verdict = "met" if max(longest) <= FRAME_MS else "NOT met"
            label = f"{edit}, {spacing} ms apart"
            print(f"  {label:30s} {summary(longest, 'ms')}  own cpu {summary(cpu, 'ms').strip()}"
                  f"  over {FRAME_MS:g}: {statistics.median(over):.2f} a key   {verdict}")
    for check in typing["checks"]:
        print(f"  typed: {check}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestrow", type=pathlib.Path, required=True)
    parser.add_argument("--bare", type=pathlib.Path, required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=180)
    parser.add_argument("--keep", action="store_true", help="keep the generated vaults")
    parser.add_argument("--typing-keys", type=int, default=5,
                        help="keys of each edit, place and spacing typed a round (0: no typing)")
    parser.add_argument("--typing-only", action="store_true",
                        help="only the typing figures: no opens, memory or switching")
    args = parser.parse_args()

    work = pathlib.Path(tempfile.mkdtemp(prefix="kestrow-e2e-"))
    try:
        bench = Bench(args, work)
        # A first launch in the warm home leaves it as a returning user's.
        bench.open_kestrow("one-page")
        figures = {key: [] for key in (
            "bare one-page", "one-page", "one-page fresh HOME", "5k", "bare 50k", "50k",
            "switch 5k", "switch back 5k", "rss empty", "rss 50k")}
        typing = {"idle": [], "rounds": [], "watched": False, "checks": []}
        for run in range(args.runs):
            def add(name, value):
                figures[name].append(value)
                print(f"  {name}: {value:.3f}", file=sys.stderr, flush=True)

            if not args.typing_only:
                add("bare one-page", bench.open_bare("one-page"))
                add("one-page", bench.open_kestrow("one-page")[0])
                add("one-page fresh HOME",
                    bench.open_kestrow("one-page", home=bench.fresh_home())[0])
                add("bare 50k", bench.open_bare("50k"))
                seconds, rss = bench.open_kestrow("50k", settle=3)
                add("50k", seconds)
                add("rss 50k", rss)
                add("rss empty", bench.open_kestrow("empty", settle=3)[1])
                add("5k", bench.open_kestrow("5k")[0])
                cold, back = bench.switch()
                add("switch 5k", cold)
                add("switch back 5k", back)
            if args.typing_keys > 0:
                idle, measured, watched, check = bench.typing(args.typing_keys)
                typing["idle"].append(idle)
                typing["rounds"].append(measured)
                typing["watched"] = typing["watched"] or watched
                typing["checks"].append(check)
                print(f"  typing: idle {idle:.1f} ms/s, {check}", file=sys.stderr, flush=True)
            print(f"round {run + 1}/{args.runs} done", file=sys.stderr, flush=True)

        if args.typing_only:
            report_typing(typing, args.typing_keys)
            return
        print(f"End-to-end, {args.runs} interleaved rounds (median [min - max]):")
        for key in ("bare one-page", "one-page", "one-page fresh HOME", "5k", "bare 50k", "50k",
                    "switch 5k", "switch back 5k"):
            label = key if key.startswith("switch") else f"open {key}"
            print(f"  {label:27s} {summary(figures[key], 'ms', 1000)}")
        for key in ("rss empty", "rss 50k"):
            print(f"  main process {key:14s} {summary(figures[key], 'MB')}")

        def ratio(top, bottom):
            return [a / b for a, b in zip(figures[top], figures[bottom])]

        rows = [
            ("one-page / bare one-page", ratio("one-page", "bare one-page"), 1.3, "x"),
            ("fresh HOME / bare one-page", ratio("one-page fresh HOME", "bare one-page"), 1.5, "x"),
            ("50k / Kestrow one-page", ratio("50k", "one-page"), 2.0, "x"),
            ("50k / bare 50k", ratio("50k", "bare 50k"), 1.0, "x"),
            ("memory 50k - empty", [a - b for a, b in zip(figures["rss 50k"], figures["rss empty"])],
             60.0, "MB"),
            ("switch to a new 5k note", [s * 1000 for s in figures["switch 5k"]], 150.0, "ms"),
            ("switch back to a 5k note", [s * 1000 for s in figures["switch back 5k"]], 150.0,
             "ms"),
        ]
        print("Goals:")
        for name, values, goal, unit in rows:
            values = [v for v in values if not math.isnan(v)]
            if not values:
                print(f"  {name:28s} (none measured)   goal <= {goal:g} {unit}")
                continue
            median = statistics.median(values)
            verdict = "met" if median <= goal else "NOT met"
            print(f"  {name:28s} {median:8.2f} {unit:2s} [{min(values):.2f} - {max(values):.2f}]"
                  f"   goal <= {goal:g} {unit}: {verdict}")
        if typing["rounds"]:
            report_typing(typing, args.typing_keys)
    finally:
        if args.keep:
            print(f"vaults kept in {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
