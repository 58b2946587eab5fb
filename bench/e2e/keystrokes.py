"""Typing in the program's 50,000-line note, as bench/e2e/run.py does it once a round.

The caret is put at the end of a line near the top (a task, a line of a quote block, a heading)
through the editor's find bar, and xdotool types there: letters, pastes of three lines and
Returns, `keys` of each one key every 600 ms (each key its own resync) and, for letters and
Returns, `keys` more every 120 ms (a burst), each edit going on from where the one before left
the caret (letters stay on the line; pastes and Returns go on below it, inside the quote block
for the quote).

The figure is the main thread's CPU time (its schedstat, else utime+stime of its stat: not wall
time, which a loaded machine stretches) from just before the first key until the program is
idle again (a second with no more than its idle rate of CPU), less the idle rate over that span,
per key: what a key costs the main thread, the idle-time work it sets off included. The program
logs "signpost MainLoopBlocked: <ms> ms (main thread cpu <ms> ms)" for each turn of its main
loop of 8 ms or more; the longest ones while typing are reported against a 16.7 ms frame.
"""
import os
import re
import shutil
import stat
import statistics
import subprocess
import sys
import time

GOAL_MS = 1.67
FRAME_MS = 16.7
PASTED = "pasted words\nmore pasted words\nthe last of them"
LETTERS = " and then a few more words"
EDITS = ("letter", "paste", "Return")
PLACES = ("task", "quote", "heading")
# The spacings each edit is typed at: one key every 600 ms (each key its own resync), and for
# letters and Returns a burst every 120 ms, as a user types on and holds Return. Pastes come one
# at a time.
SPACINGS_MS = {"letter": (600, 120), "paste": (600,), "Return": (600, 120)}
BLOCKED = re.compile(r"signpost MainLoopBlocked: ([0-9.]+) ms \(main thread cpu ([0-9.]+) ms\)")
# Where a click puts the keyboard focus in the editor (its first line, a metadata line), from
# the window's corner.
EDITOR_CLICK = (120, 87)
# Idle: a second in which the main thread's CPU rose by no more than this over its idle rate.
IDLE_MARGIN_MS = 3.0
# Settled after the open: a second with at most this much main-thread CPU.
SETTLED_MS_PER_S = 12.0
# The longest wait for the program to become idle after a step; on a loaded machine a step
# that never settles is reported as such rather than failing the round.
IDLE_TIMEOUT_S = 15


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
        with open(self.stat) as stat_file:
            # Past the command's parentheses: state is field 3, utime and stime 14 and 15.
            fields = stat_file.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * self.tick_ms

    def wait_quiet(self, limit_ms, timeout, window=1.0):
        """Waits until the CPU rose by at most `limit_ms` a second over the last `window`
        seconds (or `timeout` seconds have passed). Returns the time then, its CPU ms, and
        whether it was quiet."""
        samples = [(time.monotonic(), self.ms())]
        deadline = samples[0][0] + timeout
        while True:
            time.sleep(0.05)
            now, cpu = time.monotonic(), self.ms()
            samples.append((now, cpu))
            while len(samples) > 1 and now - samples[1][0] >= window:
                samples.pop(0)
            span = now - samples[0][0]
            if span >= window and cpu - samples[0][1] <= limit_ms * span:
                return now, cpu, True
            if now >= deadline:
                return now, cpu, False


def window_of(pid, timeout=20):
    """The largest visible X window of `pid`, as (x, y, width, height)."""
    deadline = time.monotonic() + timeout
    while True:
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
        if boxes:
            return max(boxes, key=lambda box: box[2] * box[3])
        if time.monotonic() >= deadline:
            raise RuntimeError("the program shows no window")
        time.sleep(0.2)


def typing_places(text):
    """For each place typed at, the text of a line near the top that the find bar finds before
    any other, from the start of the line to its end: the first task, the first line of a
    quote block, the first heading."""
    quoted = False
    found = {}
    for line in text.split("\n"):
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


def typing_home(warm_home, home):
    """`home` made a copy of the returning user's `warm_home` (so that no round starts where the
    last one's edits left the note's caret and scroll positions), whose caret does not blink:
    each key restarts the blink, which then redraws the window twice a second for the toolkit's
    ten seconds, through software rendering here. That is the toolkit's cost, the bare
    window's as much as the program's, and it would keep every measure waiting that long."""
    def sockets(folder, names):
        return [name for name in names
                if stat.S_ISSOCK(os.lstat(os.path.join(folder, name)).st_mode)]

    shutil.copytree(warm_home, home, symlinks=True, ignore=sockets)
    settings = home / ".config" / "gtk-4.0" / "settings.ini"
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text("[Settings]\ngtk-cursor-blink=false\n")
    return home


def type_round(launch, note, saved, keys, log=sys.stderr):
    """Types in the started program (`launch`, on a vault whose note `saved` is a copy of
    `note`) once its note is drawn. Returns the idle rate (ms a second), {(edit, place,
    spacing): {"ms": per key, "blocks": [(ms, cpu ms)], "quiet": bool, "idle after": s}},
    whether the program logged main-loop blocks at all, and a check of the saved note."""
    clock = MainThreadClock(launch.process.pid)
    x, y, _, _ = window_of(launch.process.pid)
    subprocess.run(["xdotool", "mousemove", str(x + EDITOR_CLICK[0]),
                    str(y + EDITOR_CLICK[1]), "click", "1"], check=True)
    serving = serve_clipboard(PASTED)
    try:
        idle_rate = settle(clock)
        print(f"    settled {time.monotonic() - launch.started:.1f} s after the start, idle "
              f"{idle_rate:.1f} ms/s", file=log, flush=True)
        watched = any(BLOCKED.search(line) for _, line in launch.take())
        text = note.read_text(encoding="utf-8")
        places = typing_places(text)
        figures = {}
        for figure in type_places(launch, clock, places, keys, idle_rate):
            watched = watched or bool(figure["blocks"])
            figures[figure["key"]] = figure
            longest = max((ms for ms, _ in figure["blocks"]), default=0)
            print(f"    {' '.join(map(str, figure['key']))} ms apart: {figure['ms']:.2f} ms a key,"
                  f" longest block {longest:.1f} ms, idle {figure['idle after']:.1f} s after the"
                  f" last key{'' if figure['quiet'] else ' (never idle)'}", file=log, flush=True)
        busy = [key for key, figure in figures.items() if not figure["quiet"]]
        if busy:
            return idle_rate, figures, watched, \
                f"typing ended after {' '.join(map(str, busy[0]))}: the program stayed busy"
        return idle_rate, figures, watched, check_typed(saved, text.count("\n") + 1, places, keys)
    finally:
        serving.terminate()
        serving.wait()


def type_places(launch, clock, places, keys, idle_rate):
    """Yields the figure of each (edit, place, spacing) as it is typed, under "key". A program
    that never became idle after one would spoil every later figure with its own work, and keep
    each later step waiting as long: the typing ends there."""
    for place in PLACES:
        put_caret(clock, idle_rate + IDLE_MARGIN_MS, places[place])
        for edit in EDITS:
            for spacing in SPACINGS_MS[edit]:
                figure = type_keys(launch, clock, edit, keys, spacing, idle_rate)
                figure["key"] = (edit, place, spacing)
                yield figure
                if not figure["quiet"]:
                    return
        # What the line holds now: its letters, then the first line of the first paste.
        places[place] += letters(keys) * len(SPACINGS_MS["letter"]) + PASTED.split("\n")[0]


def settle(clock, seconds=2.0, timeout=90):
    """Waits until the program has done with the open, and returns its idle rate (main-thread
    ms a second) over `seconds` of no keys. Work after the open comes in spells: the rate counts
    once two quiet seconds are followed by `seconds` that stay as quiet."""
    deadline = time.monotonic() + timeout
    while True:
        clock.wait_quiet(SETTLED_MS_PER_S, timeout=max(1.0, deadline - time.monotonic()),
                         window=2.0)
        started, before = time.monotonic(), clock.ms()
        time.sleep(seconds)
        rate = (clock.ms() - before) / (time.monotonic() - started)
        if rate <= SETTLED_MS_PER_S or time.monotonic() >= deadline:
            return rate


def serve_clipboard(text, timeout=30):
    """xclip serving `text` as the clipboard, in the foreground (the caller ends it), once
    another program asking for the clipboard gets it."""
    serving = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-quiet"],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    serving.stdin.write(text.encode())
    serving.stdin.close()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            shown = subprocess.run(["xclip", "-selection", "clipboard", "-o"],
                                   capture_output=True, timeout=5)
        except subprocess.TimeoutExpired:
            continue
        if shown.returncode == 0 and shown.stdout == text.encode():
            return serving
        time.sleep(0.1)
    serving.terminate()
    serving.wait()
    raise RuntimeError("the clipboard never held the pasted text")


def put_caret(clock, quiet_rate, line):
    """Puts the caret at the end of `line`, the first match of the editor's find bar: the page's
    selection goes to a match only as the bar steps to it (Return, then back with Shift+Return),
    and Escape hands the keyboard back to the text with the match selected. Each step waits for
    the program to be idle, so that a busy program does not take the searched words as text."""
    def after_each(command):
        subprocess.run(command, check=True)
        time.sleep(0.1)
        clock.wait_quiet(quiet_rate, timeout=IDLE_TIMEOUT_S, window=0.3)

    after_each(["xdotool", "key", "ctrl+f"])
    after_each(["xdotool", "type", "--delay", "15", "--", line])
    for name in ("Return", "shift+Return", "Escape", "End"):
        after_each(["xdotool", "key", name])
    clock.wait_quiet(quiet_rate, timeout=IDLE_TIMEOUT_S)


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
    ended, after, quiet = clock.wait_quiet(idle_rate + IDLE_MARGIN_MS, timeout=IDLE_TIMEOUT_S)
    blocks = []
    for when, line in launch.take():
        found = BLOCKED.search(line)
        if found and started <= when <= ended:
            blocks.append((float(found.group(1)), float(found.group(2))))
    return {"ms": (after - before - idle_rate * (ended - started)) / keys, "blocks": blocks,
            "quiet": quiet, "idle after": ended - typed}


def check_typed(note, original, places, keys):
    """Whether the keys reached the note: after Ctrl+S, each place's line as the letters and the
    first paste left it (`places`), every paste's middle line, and as many more lines as the
    pastes and Returns make over the `original` count, in the saved `note`."""
    subprocess.run(["xdotool", "key", "ctrl+s"], check=True)
    typed = len(PLACES) * len(SPACINGS_MS["paste"]) * keys
    wanted_added = typed * PASTED.count("\n") + len(PLACES) * len(SPACINGS_MS["Return"]) * keys
    pastes = lines = added = 0
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        text = note.read_text(encoding="utf-8").split("\n")
        pastes = text.count(PASTED.split("\n")[1])
        lines = sum(1 for line in places.values() if line in text)
        added = len(text) - original
        if pastes == typed and lines == len(PLACES) and added == wanted_added:
            break
        time.sleep(0.5)
    return (f"{lines}/{len(PLACES)} lines with their letters, {pastes}/{typed} pastes, "
            f"{added}/{wanted_added} lines added in the saved note")


def range_of(values, digits):
    return f"{statistics.median(values):8.{digits}f} [{min(values):.{digits}f} - " \
           f"{max(values):.{digits}f}]"


def values_of(rounds, key):
    """The per-key figures of `key` in the rounds that measured it."""
    return [measured[key]["ms"] for measured in rounds if key in measured]


def verdict(value, goal):
    return "met" if value <= goal else "NOT met"


def goal_rows(typing, keys):
    """The typing goals as (name, values over the rounds, goal, unit): each edit's cost a key at
    the place and spacing where its median is highest, and the longest main-loop block."""
    rounds = typing["rounds"]
    rows = []
    for edit in EDITS:
        measured = {(place, spacing): values_of(rounds, (edit, place, spacing))
                    for place in PLACES for spacing in SPACINGS_MS[edit]}
        measured = {where: values for where, values in measured.items() if values}
        if not measured:
            rows.append((f"typing {edit}", [], GOAL_MS, "ms"))
            continue
        worst = max(measured, key=lambda where: statistics.median(measured[where]))
        rows.append((f"typing {edit} ({worst[0]}, {worst[1]} ms)", measured[worst], GOAL_MS,
                     "ms"))
    if typing["watched"]:
        rows.append(("longest main-loop turn typing",
                     [max((ms for figure in measured.values() for ms, _ in figure["blocks"]),
                          default=0.0) for measured in rounds], FRAME_MS, "ms"))
    return rows


def report(typing, keys):
    """The typing figures of every round, each beside its goal."""
    rounds = typing["rounds"]
    failed = typing["failed"]
    print(f"Typing in the 50k note, {keys} keys of each, main-thread CPU a key less the idle rate"
          f" ({range_of(typing['idle'], 1).strip()} ms/s), {len(rounds)} rounds"
          f"{f' ({failed} more failed)' if failed else ''} (median [min - max]):")
    for edit in EDITS:
        for spacing in SPACINGS_MS[edit]:
            for place in PLACES:
                figures = [measured[(edit, place, spacing)] for measured in rounds
                           if (edit, place, spacing) in measured]
                values = [figure["ms"] for figure in figures]
                never_idle = sum(not figure["quiet"] for figure in figures)
                label = f"{edit} {place}, {spacing} ms apart"
                if not values:
                    print(f"  {label:30s}    (none measured)")
                    continue
                print(f"  {label:30s} {range_of(values, 2)} ms   goal <= {GOAL_MS:g} ms: "
                      f"{verdict(statistics.median(values), GOAL_MS)}"
                      + (f" ({never_idle} rounds never idle)" if never_idle else ""))
    if not typing["watched"]:
        print("  (no main-loop turns logged: a program without the main-loop watch)")
    else:
        print(f"Longest main-loop turn while typing, all places (median [min - max]), the "
              f"longest by the main thread's own CPU, turns over {FRAME_MS:g} ms a key; "
              f"goal: none over {FRAME_MS:g} ms:")
        for edit in EDITS:
            for spacing in SPACINGS_MS[edit]:
                longest, cpu, over = [], [], []
                for measured in rounds:
                    blocks = [block for place in PLACES
                              for block in measured.get((edit, place, spacing),
                                                        {"blocks": []})["blocks"]]
                    longest.append(max((ms for ms, _ in blocks), default=0.0))
                    cpu.append(max((own for _, own in blocks), default=0.0))
                    over.append(sum(ms > FRAME_MS for ms, _ in blocks) / (keys * len(PLACES)))
                label = f"{edit}, {spacing} ms apart"
                print(f"  {label:30s} {range_of(longest, 1)} ms  own cpu "
                      f"{range_of(cpu, 1).strip()} ms  over {FRAME_MS:g}: "
                      f"{statistics.median(over):.2f} a key   goal <= {FRAME_MS:g} ms: "
                      f"{verdict(max(longest), FRAME_MS)}")
    for check in typing["checks"]:
        print(f"  typed: {check}")
