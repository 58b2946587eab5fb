"""Typing in the program's 50,000-line note, as bench/e2e/run.py does it once a round.

The caret is put at the end of a line near the top (a task, a line of a quote block, a heading,
a line with a link to another note of the vault) through the editor's find bar, and xdotool
types there: letters, pastes of three lines and Returns, `keys` of each one key every 600 ms
(each key its own resync) and, for letters and Returns, `keys` more every 120 ms (a burst),
each edit going on from where the one before left the caret (letters stay on the line; pastes
and Returns go on below it, inside the quote block for the quote).

The figures are the main thread's CPU time (its schedstat, else utime+stime of its stat: not
wall time, which a loaded machine stretches), less the idle rate over the same time, per key:
- to row: from each key press to the rows it changed being up in the rendered pane, as the
  program logs it (signposts, read with the CPU as they arrive);
- after: the rest, from there until the program is idle again (QUIET_WINDOW_S with no more than
  its idle rate of CPU): the rows laid out and drawn, the work an edit sets off for later (the
  save after a pause), and the web view's overlay scrollbar fading out after each edit; with the
  share of each in turns of little CPU, which are the frames, mostly;
- all: the two together, what a key costs the main thread.
Each step starts once the one before is idle, so that no step pays for another's fade. The
program logs "signpost MainLoopBlocked: <ms> ms (main thread cpu <ms> ms)" for each turn of its
main loop of 8 ms or more; the longest ones while typing are reported against a 16.7 ms frame.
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
# The program logs the turns of its main loop from this long on; work of less CPU than this in
# a turn is counted with the frames.
BLOCK_LOGGED_MS = 8
PASTED = "pasted words\nmore pasted words\nthe last of them"
LETTERS = " and then a few more words"
EDITS = ("letter", "paste", "Return")
# Typed in this order. The link place comes last, so that the other places meet the note as
# they would without it.
PLACES = ("task", "quote", "heading", "link")
# A note link: "[[", a target before any "#heading" or "|label" that is not empty (an empty
# one names a heading of the note itself), then the rest up to "]]".
NOTE_LINK = re.compile(r"\[\[[^\]#|]*[^\]#|\s][^\]]*\]\]")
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
IDLE_TIMEOUT_S = 20
# How long the main thread stays quiet before a step counts as done. After an edit the web view
# shows its overlay scrollbar, keeps it 2 s and then fades it out over 3 s, drawing a frame each
# 16 ms: a shorter wait would end inside those 2 s and charge the fade to the next step.
QUIET_WINDOW_S = 2.5
# Logged by the program as an edit's rows are in the rendered pane: as rows edited in place
# have taken an edit in (at once), as the rendered note has taken the resync's nodes in, and as
# the pane has taken in the units a resync added or removed.
PANE_UPDATED = ("signpost event PaneRowsEdited", "signpost PaneRowsRebuild:",
                "signpost event RenderedPaneUpdated")
# Printed by the bare window's editor page (bare-window --edit) as each text change reaches its
# native side, which does nothing with it: the end of a key's span in the toolkit floor.
FLOOR_EDITED = ("edited",)
# Where a click puts the keyboard focus in the bare window's editor page, from its corner.
FLOOR_CLICK = (400, 300)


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
    quote block, the first heading, and the first other line outside a quote with a note link
    below the first task: a line in the body of an ordinary section, as the task's (the note's
    opening paragraph links too, but alone in its section it is cheaper to redo than most)."""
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
        elif "task" in found and NOTE_LINK.search(line):
            found.setdefault("link", line)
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
    spacing): the figures of type_keys}, whether the program logged main-loop blocks at all,
    and a check of the saved note."""
    clock = MainThreadClock(launch.process.pid)
    launch.stamp(PANE_UPDATED, clock.ms)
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
            row = "no row" if figure["row ms"] is None else f"{figure['row ms']:.2f} ms"
            if figure["row ms"] is not None:
                row += f" ({figure['row short ms']:.2f} in short turns)"
            print(f"    {' '.join(map(str, figure['key']))} ms apart: {row} to the row,"
                  f" {figure['after ms']:.2f} after ({figure['after short ms']:.2f} in short"
                  f" turns), {figure['ms']:.2f} ms a key in all, longest block {longest:.1f} ms,"
                  f" {figure['updates']} pane updates, idle {figure['idle after']:.1f} s after the"
                  f" last key{'' if figure['quiet'] else ' (never idle)'}", file=log, flush=True)
        busy = [key for key, figure in figures.items() if not figure["quiet"]]
        if busy:
            return idle_rate, figures, watched, \
                f"typing ended after {' '.join(map(str, busy[0]))}: the program stayed busy"
        return idle_rate, figures, watched, check_typed(saved, text.count("\n") + 1, places, keys)
    finally:
        serving.terminate()
        serving.wait()


def type_floor_round(launch, note, keys, log=sys.stderr):
    """Types the same keys at the same places as type_round in the bare window's editor page
    (`launch`, bare-window --edit on `note`), the toolkit floor: the main thread's cost of a key
    with no native side behind the page. Returns the idle rate and {(edit, place, spacing): the
    figures of type_keys}, whose "row ms" runs from the key press to the page's text change
    reaching the native side."""
    clock = MainThreadClock(launch.process.pid)
    launch.stamp(FLOOR_EDITED, clock.ms)
    x, y, _, _ = window_of(launch.process.pid)
    subprocess.run(["xdotool", "mousemove", str(x + FLOOR_CLICK[0]), str(y + FLOOR_CLICK[1]),
                    "click", "1"], check=True)
    serving = serve_clipboard(PASTED)
    try:
        idle_rate = settle(clock)
        print(f"    floor settled {time.monotonic() - launch.started:.1f} s after the start, idle "
              f"{idle_rate:.1f} ms/s", file=log, flush=True)
        places = typing_places(note.read_text(encoding="utf-8"))

        def place_caret(clock, quiet_rate, line):
            # The page's own find, asked for over the window's standard input: first match,
            # selected, then End, as put_caret leaves the program's editor.
            launch.send(f"find {line}")
            time.sleep(0.1)
            clock.wait_quiet(quiet_rate, timeout=IDLE_TIMEOUT_S, window=0.3)
            subprocess.run(["xdotool", "key", "End"], check=True)
            time.sleep(0.1)
            clock.wait_quiet(quiet_rate, timeout=IDLE_TIMEOUT_S, window=QUIET_WINDOW_S)

        figures = {}
        for figure in type_places(launch, clock, places, keys, idle_rate, place_caret):
            figures[figure["key"]] = figure
            row = "no edit seen" if figure["row ms"] is None else f"{figure['row ms']:.2f} ms"
            print(f"    floor {' '.join(map(str, figure['key']))} ms apart: {row} to the edit,"
                  f" {figure['ms']:.2f} ms a key in all, {figure['updates']} edits seen",
                  file=log, flush=True)
        return idle_rate, figures
    finally:
        serving.terminate()
        serving.wait()


def type_places(launch, clock, places, keys, idle_rate, place_caret=None):
    """Yields the figure of each (edit, place, spacing) as it is typed, under "key". A program
    that never became idle after one would spoil every later figure with its own work, and keep
    each later step waiting as long: the typing ends there. `place_caret` (default put_caret)
    puts the caret at the end of a place's line."""
    place_caret = place_caret or put_caret
    for place in PLACES:
        place_caret(clock, idle_rate + IDLE_MARGIN_MS, places[place])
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
    # Closing the find bar shows the overlay scrollbar too: its fade is over before typing.
    clock.wait_quiet(quiet_rate, timeout=IDLE_TIMEOUT_S, window=QUIET_WINDOW_S)


def letters(keys):
    return (LETTERS * (keys // len(LETTERS) + 1))[:keys]


def key_command(edit, key):
    """The xdotool command that types the `key`th key (from 0) of `edit`."""
    if edit == "letter":
        return ["xdotool", "type", "--", letters(key + 1)[key]]
    return ["xdotool", "key", "Return" if edit == "Return" else "ctrl+v"]


def row_spans(presses, updates, ended):
    """The spans from each key press to its rows in the pane, as (start, start CPU, end, end
    CPU), overlapping ones merged. `presses` and `updates` are (time, CPU ms) in order. A key's
    rows are the last pane update before the next key (or before `ended`, after the last key),
    else, when none came in between, the first one after it; a key with neither has no span."""
    spans = []
    for index, (pressed, cpu) in enumerate(presses):
        until = presses[index + 1][0] if index + 1 < len(presses) else ended
        between = [update for update in updates if pressed < update[0] <= until]
        later = [update for update in updates if update[0] > pressed]
        update = between[-1] if between else (later[0] if later else None)
        if update is None:
            continue
        if spans and pressed <= spans[-1][2]:
            if update[0] > spans[-1][2]:
                spans[-1] = (spans[-1][0], spans[-1][1], *update)
            continue
        spans.append((pressed, cpu, *update))
    return spans


def overlap(start, end, spans):
    return sum(max(0.0, min(end, span[2]) - max(start, span[0])) for span in spans)


def type_keys(launch, clock, edit, keys, spacing, idle_rate):
    """Types `keys` keys of `edit`, `spacing` ms apart, and waits until the program is idle.
    Each key is its own xdotool command, so that the main thread's CPU is read as it is pressed;
    the program's pane updates are read with the CPU as they are logged. Per key: "row ms", the
    CPU while a key waited for its rows in the pane (None when no update came), "after ms",
    the rest until idle (laying out and drawing the rows, the work an edit sets off for later,
    the scrollbar's fade), and "after short ms", the part of it in turns of under
    BLOCK_LOGGED_MS of the main thread's CPU (frames, mostly); each less the idle rate over its
    time; "row short ms" the same part of "row ms" (frames drawn while the rows waited)."""
    launch.take()
    launch.take_stamps()
    started, before = time.monotonic(), clock.ms()
    presses = []
    for key in range(keys):
        time.sleep(max(0.0, started + key * spacing / 1000 - time.monotonic()))
        presses.append((time.monotonic(), clock.ms()))
        subprocess.run(key_command(edit, key), check=True)
    typed = time.monotonic()
    ended, after, quiet = clock.wait_quiet(idle_rate + IDLE_MARGIN_MS, timeout=IDLE_TIMEOUT_S,
                                           window=QUIET_WINDOW_S)
    updates = [stamp for stamp in launch.take_stamps() if started <= stamp[0] <= ended]
    blocks, turns = [], []
    for when, line in launch.take():
        found = BLOCKED.search(line)
        if found and started <= when <= ended:
            wall, own = float(found.group(1)), float(found.group(2))
            blocks.append((wall, own))
            turns.append((when - wall / 1000, when, own))
    spans = row_spans(presses, updates, ended)
    row = sum(end_cpu - cpu - idle_rate * (end - start) for start, cpu, end, end_cpu in spans)
    total = after - before - idle_rate * (ended - started)
    # The CPU of turns that took a long time of their own, shared out by how much of each lay
    # outside the row spans. A frame takes a few ms (under the software renderer here), and on
    # a loaded machine its turn is often logged as long by the clock, not by its own CPU.
    long_row = long_after = 0.0
    for start, end, own in turns:
        if own >= BLOCK_LOGGED_MS:
            inside = own * overlap(start, end, spans) / max(end - start, 1e-6)
            long_row += inside
            long_after += own - inside
    after_row = total - row
    return {"ms": total / keys, "row ms": row / keys if spans else None,
            "row short ms": max(0.0, row - long_row) / keys,
            "after ms": after_row / keys,
            "after short ms": max(0.0, after_row - long_after) / keys,
            "updates": len(updates), "blocks": blocks, "quiet": quiet,
            "idle after": ended - typed}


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


def values_of(rounds, key, figure="row ms"):
    """The per-key `figure` of `key` in the rounds that measured it."""
    return [measured[key][figure] for measured in rounds
            if key in measured and measured[key][figure] is not None]


def verdict(value, goal):
    return "met" if value <= goal else "NOT met"


def goal_rows(typing, keys):
    """The typing goals as (name, values over the rounds, goal, unit): each edit's cost a key to
    its rows in the pane at the place and spacing where its median is highest, and the longest
    main-loop block."""
    rounds = typing["rounds"]
    rows = []
    for edit in EDITS:
        measured = {(place, spacing): values_of(rounds, (edit, place, spacing))
                    for place in PLACES for spacing in SPACINGS_MS[edit]}
        measured = {where: values for where, values in measured.items() if values}
        if not measured:
            rows.append((f"{edit} to row", [], GOAL_MS, "ms"))
            continue
        worst = max(measured, key=lambda where: statistics.median(measured[where]))
        rows.append((f"{edit} to row ({worst[0]}, {worst[1]} ms)", measured[worst], GOAL_MS,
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
          f"{f' ({failed} more failed)' if failed else ''} (median [min - max]); each step"
          f" starts {QUIET_WINDOW_S:g} s after the main thread is quiet:")
    print("  to row: from the key press to its rows in the rendered pane; after: the rest until"
          " idle (the rows laid out and drawn, later work, the scrollbar's fade); each with the"
          f" share of it in turns of under {BLOCK_LOGGED_MS:g} ms of CPU (frames, mostly); all:"
          " the two together")
    for edit in EDITS:
        for spacing in SPACINGS_MS[edit]:
            for place in PLACES:
                key = (edit, place, spacing)
                figures = [measured[key] for measured in rounds if key in measured]
                rows = values_of(rounds, key)
                label = f"{edit} {place}, {spacing} ms apart"
                if not figures:
                    print(f"  {label:30s}    (none measured)")
                    continue
                never_idle = sum(not figure["quiet"] for figure in figures)
                no_row = len(figures) - len(rows)
                after = [figure["after ms"] for figure in figures]

                def share(part, whole):
                    shares = [100 * figure[part] / figure[whole] for figure in figures
                              if figure[whole] is not None and figure[whole] > 0]
                    return f"{statistics.median(shares) if shares else 0:3.0f} %"

                row = (f"to row {range_of(rows, 2)} ms ({share('row short ms', 'row ms')})"
                       f" goal <= {GOAL_MS:g}: {verdict(statistics.median(rows), GOAL_MS):7s}"
                       if rows else f"to row {'(no pane update seen)':>48s}")
                print(f"  {label:30s} {row}  after {range_of(after, 1)} ms"
                      f" ({share('after short ms', 'after ms')})"
                      f"  all {statistics.median(figure['ms'] for figure in figures):7.1f} ms"
                      + (f" ({never_idle} rounds never idle)" if never_idle else "")
                      + (f" ({no_row} rounds no pane update)" if no_row else ""))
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
    report_floor(typing)


def report_floor(typing):
    """The toolkit floor beside the program's figures: what the same keys cost the main thread
    in the bare window's editor page, from the key press to its text change at the native side
    (which does nothing with it), and the program's to-row figure less that."""
    floors = typing.get("floor", [])
    if not floors:
        return
    rounds = typing["rounds"]
    print(f"Toolkit floor: the same keys in the program's editor page in a bare GTK 4 + WebKit"
          f" window with no native side behind it (bare-window --edit), {len(floors)} rounds"
          f" (median [min - max]); to edit: from the key press to the page's text change at the"
          f" native side; all: until idle. The page there has no theme, markup settings or"
          f" answers to its questions, so this is a floor under the program's own page:")
    for edit in EDITS:
        for spacing in SPACINGS_MS[edit]:
            for place in PLACES:
                key = (edit, place, spacing)
                floor = values_of(floors, key)
                label = f"{edit} {place}, {spacing} ms apart"
                if not floor:
                    print(f"  {label:30s}    (no edit seen)")
                    continue
                alls = [measured[key]["ms"] for measured in floors if key in measured]
                program = values_of(rounds, key)
                beyond = (f"  program to row less floor "
                          f"{statistics.median(program) - statistics.median(floor):6.2f} ms"
                          if program else "")
                print(f"  {label:30s} to edit {range_of(floor, 2)} ms  all"
                      f" {statistics.median(alls):6.1f} ms{beyond}")
