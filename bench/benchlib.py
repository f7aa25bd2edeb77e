# SPDX-License-Identifier: GPL-3.0-or-later
"""What Bolachim's desktop benchmarks share: where the programs are, a private desktop to run them
on (the end-to-end test's), X events watched through Xlib (window maps, damage to a window's
contents, synthetic clicks), CPU time and memory read from /proc, and the markdown table.

Every figure is a median of several runs, and the baseline is measured in the same run, taking
turns with the program, so a ratio compares like with like on the machine at hand. Nothing here
is a test: a figure that misses its target makes its benchmark exit with status 1 (2 when it
could not be measured at all), which bench/run reports; it never fails a build or CI.

Settings every benchmark honours: BENCH_RUNS (how many measured runs), BOLACHIM_BUILD (the
build folder, build/default by default).
"""

import ctypes
import ctypes.util
import os
import select
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BOLACHIM_BUILD", os.path.join(ROOT, "build", "default"))
PROGRAM = os.path.join(BUILD, "bin", "bolachim")
BARE = os.path.join(BUILD, "bin", "bench_bare_window")
# The program's own forms shown by bare Qt (bench/floor): the floors of start-up, memory and input.
FLOOR = os.path.join(BUILD, "bin", "bench_form_floor")
# The same with the character, its words and the name box on view, by bare Qt: memory's second floor.
STAGE_FLOOR = os.path.join(BUILD, "bin", "bench_stage_floor")

sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import headless  # noqa: E402,F401
from headless import Desktop, LineLog, Timeout, wait_until  # noqa: E402,F401


def runs(default):
    """How many measured runs: BENCH_RUNS overrides the benchmark's own default."""
    return int(os.environ.get("BENCH_RUNS", default))


def require(*paths):
    for path in paths:
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build first (cmake --build --preset default)")


# -- the table ----------------------------------------------------------------------------------

def table(rows):
    """rows: (figure, median, baseline, ratio, target) strings."""
    out = ["| figure | median | baseline | ratio | target |", "|---|---|---|---|---|"]
    out += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(out)


class Report:
    """One benchmark's table. goal() rows carry a target and say whether it is met; info() rows
    only show where the time goes. finish() prints the table and the notes and exits with status
    1 when a target was missed or could not be measured."""

    def __init__(self):
        self.rows, self.notes, self.missed = [], [], []

    def goal(self, figure, value, baseline, ratio_text, target, ok):
        if ok is None:
            target += " ✘ not measured"
            self.missed.append(figure)
        elif not ok:
            target += " ✘ missed"
            self.missed.append(figure)
        else:
            target += " ✔"
        self.rows.append((figure, value, baseline, ratio_text, target))

    def info(self, figure, value, baseline="—", ratio_text="—"):
        self.rows.append((figure, value, baseline, ratio_text, "—"))

    def note(self, text):
        self.notes.append(text)

    def finish(self):
        print(table(self.rows))
        if self.notes:
            print()
            print(" ".join(self.notes))
        if self.missed:
            print()
            print("missed: " + "; ".join(self.missed))
        sys.exit(1 if self.missed else 0)


def at_most(value, limit):
    """True or False, or None when the value could not be measured."""
    return None if value is None else value <= limit


def ratio_at_most(value, base, limit):
    return None if value is None or not base else value / base <= limit


def ms(seconds):
    return "—" if seconds is None else f"{seconds * 1000:.0f} ms"


def ms1(seconds):
    return "—" if seconds is None else f"{seconds * 1000:.1f} ms"


def ms2(seconds):
    return "—" if seconds is None else f"{seconds * 1000:.2f} ms"


def mib(kib):
    return "—" if kib is None else f"{kib / 1024:.1f} MiB"


def ratio(value, base):
    if value is None or not base:
        return "—"
    return f"{value / base:.2f}×"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def verdict(ok):
    return "" if ok is None else (" ✔" if ok else " ✘ missed")


# -- sound -----------------------------------------------------------------------------------

def first_sound(recording, start, end, threshold=0.02):
    """The monotonic time at which the null sink's monitor delivered the first sample louder than
    `threshold` (0 to 1) among those delivered between two monotonic times, or None. The time is
    the delivery of the block that holds the sample: the sink renders a block in one go, ahead of
    its clock, so dating a sample back from the block's end would put it before it was made."""
    limit = threshold * 32768
    with recording._lock:
        blocks = list(recording.blocks)
    for arrived, samples in blocks:
        if start <= arrived <= end and any(abs(v) > limit for v in samples):
            return arrived
    return None


# -- /proc -----------------------------------------------------------------------------------

def cpu_seconds(pid):
    """CPU time a process has used, all threads together. Live threads' scheduler times are in
    nanoseconds; the process's own counters (clock ticks) also hold threads that have ended. The
    larger of the two is taken."""
    ns = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                ns += int(f.read().split()[0])
    except OSError:
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    return max(ns / 1e9, ticks / os.sysconf("SC_CLK_TCK"))


def memory_kib(pid):
    """(RSS, PSS) in KiB from smaps_rollup."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0] in ("Rss:", "Pss:"):
                values[parts[0][:-1]] = int(parts[1])
    return values.get("Rss"), values.get("Pss")


# -- Xlib through ctypes ---------------------------------------------------------------------

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
_xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
_xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_int)]
_xdamage.XDamageCreate.restype = ctypes.c_ulong
_xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
_xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                     ctypes.c_ulong]

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19
DAMAGE_REPORT_RAW_RECTANGLES = 0


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class X:
    """A connection to the X server of a private desktop."""

    def __init__(self, display):
        self.dpy = _x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        self.root = _x11.XDefaultRootWindow(self.dpy)
        self.fd = _x11.XConnectionNumber(self.dpy)
        base, err = ctypes.c_int(), ctypes.c_int()
        self.damage_base = (base.value if _xdamage.XDamageQueryExtension(
            self.dpy, ctypes.byref(base), ctypes.byref(err)) else None)

    def close(self):
        _x11.XCloseDisplay(self.dpy)

    def watch_maps(self):
        _x11.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        _x11.XSync(self.dpy, 1)  # forget earlier events

    def next_event(self, deadline):
        """(arrival time, raw event) or None at the deadline."""
        event = _Event()
        while True:
            if _x11.XPending(self.dpy):
                _x11.XNextEvent(self.dpy, ctypes.byref(event))
                return time.monotonic(), bytes(event)
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self.fd], [], [], left)

    def wait_first_map(self, timeout):
        """Monotonic time at which the next top-level window is mapped."""
        deadline = time.monotonic() + timeout
        while True:
            got = self.next_event(deadline)
            if got is None:
                raise Timeout("no window was mapped")
            t, raw = got
            if int.from_bytes(raw[0:4], "little") == MAP_NOTIFY:
                return t

    def watch_damage(self, window):
        """Reports damage to `window`'s contents from now on; several windows can be watched."""
        if self.damage_base is None:
            raise RuntimeError("the X server has no DAMAGE extension")
        _xdamage.XDamageCreate(self.dpy, window, DAMAGE_REPORT_RAW_RECTANGLES)
        _x11.XSync(self.dpy, 0)

    def wait_damage(self, rect, timeout, window=None):
        """Monotonic time of the first damage to a watched window (`window`, or any) that
        touches `rect` (x, y, w, h in window coordinates), or None."""
        deadline = time.monotonic() + timeout
        rx, ry, rw, rh = rect
        while True:
            got = self.next_event(deadline)
            if got is None:
                return None
            t, raw = got
            if int.from_bytes(raw[0:4], "little") != self.damage_base:
                continue
            # XDamageNotifyEvent: the drawable at byte 32, the damaged area at 64.
            if window is not None and int.from_bytes(raw[32:40], "little") != window:
                continue
            x = int.from_bytes(raw[64:66], "little", signed=True)
            y = int.from_bytes(raw[66:68], "little", signed=True)
            w = int.from_bytes(raw[68:70], "little")
            h = int.from_bytes(raw[70:72], "little")
            if x < rx + rw and rx < x + w and y < ry + rh and ry < y + h:
                return t

    def drain(self):
        while _x11.XPending(self.dpy):
            _x11.XNextEvent(self.dpy, ctypes.byref(_Event()))

    def move(self, x, y):
        _xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        _x11.XFlush(self.dpy)

    def button(self, press):
        _xtst.XTestFakeButtonEvent(self.dpy, 1, 1 if press else 0, 0)
        _x11.XFlush(self.dpy)


# -- windows, by title, through xdotool ------------------------------------------------------

def find_window(desktop, title_regex, timeout=15):
    def find():
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_regex],
                           env=desktop.environment(), capture_output=True, text=True, timeout=10)
        ids = r.stdout.split()
        return int(ids[0]) if ids else None
    return wait_until(find, timeout, f"a window titled {title_regex!r}", interval=0.05)


def window_origin(desktop, window):
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)],
                       env=desktop.environment(), capture_output=True, text=True, timeout=10)
    values = dict(line.split("=", 1) for line in r.stdout.split())
    return int(values["X"]), int(values["Y"])


def click_at(desktop, x, y):
    desktop.xdotool("mousemove", str(x), str(y))
    time.sleep(0.05)
    desktop.xdotool("click", "1")


# -- the program -----------------------------------------------------------------------------

SPEECH_LOG = "bolachim.speech.debug=true"


def start_program(desktop, argv, log=False, extra_env=None):
    """Starts a program on the desktop; with log=True its speech log is collected."""
    env = desktop.environment({"QT_QPA_PLATFORM": "xcb", **(extra_env or {})})
    if log:
        env["QT_LOGGING_RULES"] = SPEECH_LOG
        proc = desktop.spawn(os.path.basename(argv[0]), argv, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
        proc.log = LineLog(proc.stdout)
    else:
        proc = desktop.spawn(os.path.basename(argv[0]), argv, env=env)
        proc.log = None
    return proc


def stop(desktop, proc):
    desktop.stop_process(proc)
    if proc.log:
        proc.log.join(2)
    desktop.procs[:] = [(n, p) for n, p in desktop.procs if p is not proc]


# -- driving the program as a child would ----------------------------------------------------

def spoken(proc):
    """Texts of the speak requests logged so far, with their times."""
    return proc.log.spoken()


def wait_spoken(proc, predicate, timeout, what, after=0.0):
    """Waits for a speak request after monotonic time `after` whose text satisfies `predicate`;
    returns (time, text)."""
    def find():
        for t, text in spoken(proc):
            if t > after and predicate(text):
                return t, text
        return None
    return wait_until(find, timeout, what)


def wait_quiet(proc, quiet, timeout):
    """Waits until every utterance begun has ended and the program has logged nothing for
    `quiet` seconds: the character is silent."""
    def calm():
        lines = list(proc.log.lines)
        started = sum(": utterance start:" in line for _, line in lines)
        ended = sum(": utterance end:" in line for _, line in lines)
        last = lines[-1][0] if lines else 0.0
        return started == ended and time.monotonic() - last >= quiet
    wait_until(calm, timeout, "the character to fall silent", interval=0.1)


def thread_cpu(pid):
    """{thread id: (name, CPU seconds)} for the live threads of a process."""
    out = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                out[task] = (name, int(f.read().split()[0]) / 1e9)
        except OSError:
            pass
    return out


def thread_share(before, after):
    """CPU seconds per thread name between two thread_cpu() readings, largest first."""
    shares = {}
    for task, (name, seconds) in after.items():
        shares[name] = shares.get(name, 0.0) + seconds - before.get(task, (name, 0.0))[1]
    return sorted(shares.items(), key=lambda kv: -kv[1])


def give_name(desktop, proc, name="Ana"):
    """Answers the name box: a click on its bare corner gives it the keyboard (there is no
    window manager), the line edit has the focus inside it. Without the program's log, the box
    on the screen is enough."""
    if proc.log:
        wait_spoken(proc, lambda t: t == "Qual o seu nome?", 20, "the name question")
    box = find_window(desktop, "^Bolachim$")
    x, y = window_origin(desktop, box)
    click_at(desktop, x + 4, y + 4)
    time.sleep(0.2)
    desktop.xdotool("type", "--delay", "30", name)
    desktop.xdotool("key", "Return")


def question_operands(text):
    import re
    m = re.match(r"Quanto é\s+(-?\d+) mais\s+(-?\d+) \?", text)
    return (int(m.group(1)), int(m.group(2))) if m else None
