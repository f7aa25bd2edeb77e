# SPDX-License-Identifier: GPL-3.0-or-later
"""A private desktop for driving Bolachim from outside: an X server, optionally a window manager
(openbox, with or without the picom compositor, or xfwm4 compositing), a D-Bus session bus, the
AT-SPI accessibility buses and a PulseAudio server with a null sink, all in one scratch folder.

Every process is started in its own process group and stopped by that id (SIGTERM, then SIGKILL
after a bounded wait), never by name: other programs on the machine run the same tools. Every wait
is bounded. Used by the end-to-end test and by the benchmarks.
"""

import array
import ctypes
import ctypes.util
import glob
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import wave

REQUIRED_TOOLS = {
    "x": ["Xvfb", "xwininfo", "import"],
    "dbus": ["dbus-daemon", "dbus-send"],
    "a11y": ["/usr/libexec/at-spi-bus-launcher", "/usr/libexec/at-spi2-registryd"],
    "sound": ["pulseaudio", "pactl", "pacat", "parec"],
    "pipewire": ["pipewire", "wireplumber", "pipewire-pulse", "pactl", "pacat", "parec"],
    "openbox": ["openbox", "xprop"],
    "picom": ["picom"],
    "xfwm4": ["xfwm4", "xprop"],
    # MATE's window manager reads its settings from MATE's schemas (mate-settings-daemon-common).
    "marco": ["marco", "xprop", "/usr/share/glib-2.0/schemas/org.mate.SettingsDaemon.plugins.gschema.xml"],
    "mutter": ["mutter", "xprop"],
    # Wayland compositors, each in a window of the X server (which takes the keys and shows what
    # they draw), and Qt's Wayland platform plugin (qt6-wayland).
    "weston": ["weston", "/usr/lib/x86_64-linux-gnu/libweston-10/x11-backend.so",
               "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so"],
    "mutter-wayland": ["mutter",
                       "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so"],
    "framebuffer": ["convert"],
}

# The desktops a test can ask for: a bare X server, or one with a window manager, with or without
# a compositor. Each names the parts of REQUIRED_TOOLS it needs.
WINDOW_MANAGERS = {
    "none": [],
    "openbox": ["openbox"],
    "openbox-picom": ["openbox", "picom"],
    "xfwm4": ["xfwm4"],
    "marco": ["marco"],
    "mutter": ["mutter"],
    "weston": ["weston"],
    "mutter-wayland": ["mutter-wayland"],
}

# The desktops that are Wayland compositors: the program runs there as a Wayland client
# (QT_QPA_PLATFORM=wayland, WAYLAND_DISPLAY), the compositor being a window as large as the X
# server's screen, at its top-left corner: the X server's pixels are the compositor's.
WAYLAND_COMPOSITORS = {"weston", "mutter-wayland"}

# Window managers that keep a minimised window mapped (viewable, but with WM_STATE Iconic): mutter,
# as a compositing manager, hides it by not drawing it.
KEEPS_MINIMISED_MAPPED = {"mutter"}

# The private sound server every test and benchmark starts.
PRIVATE_PULSEAUDIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common",
                                  "private-pulseaudio")
# The same with PipeWire, GNOME's sound server, when BOLACHIM_SOUND_SERVER=pipewire.
PRIVATE_PIPEWIRE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common",
                                "private-pipewire")


def sound_server():
    """The sound server tests and benchmarks start: "pulseaudio" (the default) or "pipewire"."""
    return os.environ.get("BOLACHIM_SOUND_SERVER", "pulseaudio")


# A speak request in the program's speech log: the text is a JSON string.
SPEAK = re.compile(r'bolachim\.speech: speak: (".*")\s*$')


class Timeout(Exception):
    pass


class ServerFailed(Exception):
    """A private server ended or failed its check before it was ready."""


def platform_theme_installed(name):
    """Whether Qt 6's platform theme plugin `name` (gtk3: libqgtk3.so) is installed."""
    return bool(glob.glob(f"/usr/lib/*/qt6/plugins/platformthemes/libq{name}.so"))


def missing_tools(parts):
    missing = []
    for part in parts:
        for tool in REQUIRED_TOOLS[part]:
            if not (os.path.exists(tool) if tool.startswith("/") else shutil.which(tool)):
                missing.append(tool)
    return missing


def load_a11y(missing):
    """The a11y module (AT-SPI through pyatspi), or None with the package it needs added to
    `missing`."""
    try:
        import a11y
        return a11y
    except ImportError as e:
        missing.append(f"python3-pyatspi ({e})")
        return None


def fresh_folder(path):
    """`path` as a new, empty folder: whatever an earlier run left there is removed."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def start_watchdog(seconds, failure, signals=(signal.SIGTERM,)):
    """From now on the exception `failure` is raised when the run has lasted `seconds`, or when one
    of `signals` arrives; signal.alarm(0) ends the watch."""
    def give_up(signum, frame):
        raise failure(f"watchdog: the run took longer than {seconds} s"
                      if signum == signal.SIGALRM else f"stopped by signal {signum}")
    signal.signal(signal.SIGALRM, give_up)
    for sig in signals:
        signal.signal(sig, give_up)
    signal.alarm(seconds)


def group_members(pgid):
    """Live processes (zombies aside) in a process group. Zombies are not counted: a killed
    helper that was re-parented waits for init to reap it, which some containers never do."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid and fields[0] != "Z":
            members.append(int(entry))
    return members


def play_on(desktop, play, failures, artefacts, scratch, errors):
    """Starts `desktop`, runs play() on it and counts any of the exceptions `errors` as a failure
    (printed, added to `failures`); whatever happens, ends the watchdog, stops the desktop, keeps
    its logs in `artefacts` and removes the scratch folder. Returns the script's exit status: 1
    with a failure, else 0."""
    try:
        desktop.start()
        play()
    except errors as e:
        print("FAIL:", e, flush=True)
        failures.append(str(e))
    finally:
        signal.alarm(0)
        desktop.stop()
        desktop.keep_logs(artefacts)
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed; artefacts: {artefacts}")
        return 1
    return 0


def wait_until(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Timeout(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def _read_line_from_fd(fd, timeout, what):
    """Reads one line that a child writes to the pipe `fd` (e.g. -displayfd), within `timeout`."""
    data = b""
    deadline = time.monotonic() + timeout
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            raise Timeout(f"timed out after {timeout:g} s waiting for {what}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            data += chunk
    os.close(fd)
    line = data.decode().strip()
    if not line:
        raise RuntimeError(f"{what}: the process ended without answering")
    return line


class Desktop:
    """Starts the servers asked for; stop() (or leaving the `with` block) stops them all."""

    def __init__(self, root=None, sound=True, a11y=True, screen="1280x1024x24", wm="none",
                 framebuffer=False):
        """`wm` is one of WINDOW_MANAGERS. With `framebuffer`, screenshots are read from the X
        server's framebuffer, which shows what is really drawn (also under a compositor, where the
        root window's contents may show a window as a black box)."""
        self._own_root = root is None
        self.root = root or tempfile.mkdtemp(prefix="bolachim-desktop.")
        self.sound = sound
        self.a11y = a11y
        self.screen = screen
        self.wm = wm
        self.framebuffer = framebuffer
        self.procs = []  # (name, Popen), in start order
        self.env = {}
        self.display = None

    # -- process handling ------------------------------------------------------------------

    def spawn(self, name, argv, env=None, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        if "stdout" not in kwargs:
            kwargs["stdout"] = open(os.path.join(self.root, f"{name}.log"), "ab")
        kwargs.setdefault("stderr", subprocess.STDOUT)
        proc = subprocess.Popen(argv, env=env if env is not None else self.environment(),
                                start_new_session=True, **kwargs)
        self.procs.append((name, proc))
        return proc

    @staticmethod
    def stop_process(proc, sig=signal.SIGTERM, timeout=5.0):
        """Stops a process started by spawn() and whatever it started in its process group."""
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                pass
            try:
                proc.wait(timeout)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait(5)
        # Helpers that a server left behind in its group (e.g. the accessibility bus's own
        # dbus-daemon) go with it.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        return proc.returncode

    def environment(self, extra=None):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.root, "home"),
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "home", ".config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "home", ".cache"),
            "XDG_DATA_HOME": os.path.join(self.root, "home", ".local", "share"),
            # Never start a sound server on the program's behalf.
            "PULSE_CLIENTCONFIG": os.path.join(self.root, "pulse-client.conf"),
        }
        env.update(self.env)
        if extra:
            env.update(extra)
        return env

    # -- servers ---------------------------------------------------------------------------

    def start(self):
        for sub in ("home", "runtime", "pulse"):
            os.makedirs(os.path.join(self.root, sub), mode=0o700, exist_ok=True)
        with open(os.path.join(self.root, "pulse-client.conf"), "w") as conf:
            conf.write("autospawn = no\n")
        self._start_x()
        # The session bus first: xfwm4 reads its settings through it (and would start a bus of
        # its own without one).
        self._start_dbus()
        if "openbox" in WINDOW_MANAGERS[self.wm]:
            self._start_openbox()
        if "picom" in WINDOW_MANAGERS[self.wm]:
            self._start_picom()
        if "xfwm4" in WINDOW_MANAGERS[self.wm]:
            self._start_xfwm4()
        if "marco" in WINDOW_MANAGERS[self.wm]:
            self._start_marco()
        if "mutter" in WINDOW_MANAGERS[self.wm]:
            self._start_mutter()
        if "weston" in WINDOW_MANAGERS[self.wm]:
            self._start_weston()
        if "mutter-wayland" in WINDOW_MANAGERS[self.wm]:
            self._start_mutter_wayland()
        if self.a11y:
            self._start_a11y()
        if self.sound and sound_server() == "pipewire":
            self._start_pipewire()
        elif self.sound:
            self._start_pulse()
        else:
            # A socket that does not exist: the program finds no sound server at all.
            self.env["PULSE_SERVER"] = "unix:" + os.path.join(self.root, "pulse", "no-such-socket")
        return self

    def _start_x(self):
        r, w = os.pipe()
        extra = []
        if self.framebuffer:
            os.makedirs(os.path.join(self.root, "fb"), exist_ok=True)
            extra = ["-fbdir", os.path.join(self.root, "fb")]
        self.spawn("xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0", self.screen,
                            "-nolisten", "tcp", "-noreset", *extra], pass_fds=(w,))
        os.close(w)
        self.display = ":" + _read_line_from_fd(r, 15, "Xvfb's display number")
        self.env["DISPLAY"] = self.display

    def _wait_for_window_manager(self, name, proc):
        def running():
            if proc.poll() is not None:
                raise RuntimeError(f"{name} ended with status {proc.returncode}")
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                 env=self.environment(), capture_output=True, text=True,
                                 timeout=5).stdout
            return "window id" in out
        wait_until(running, 15, f"{name} to manage the screen", interval=0.1)

    def _start_openbox(self):
        # Its own configuration only: the scratch home has none, so openbox uses Debian's
        # /etc/xdg/openbox/rc.xml, as a new user's desktop would.
        proc = self.spawn("openbox", ["openbox", "--sm-disable"])
        self._wait_for_window_manager("openbox", proc)

    def _start_xfwm4(self):
        # Xfce's window manager with its own compositor, as Xfce starts it.
        proc = self.spawn("xfwm4", ["xfwm4", "--compositor=on", "--vblank=off",
                                     "--sm-client-disable"])
        self._wait_for_window_manager("xfwm4", proc)

    def _start_marco(self):
        # MATE's window manager with its compositor on, as MATE starts it by default.
        proc = self.spawn("marco", ["marco", "--replace", "--sm-disable", "--composite"])
        self._wait_for_window_manager("marco", proc)
        wait_until(lambda: selection_owner(self.display, "_NET_WM_CM_S0") != 0, 15,
                   "marco to composite the screen", interval=0.1)

    def _start_mutter(self):
        # GNOME's window manager on X11 (GNOME on Xorg, and GNOME Flashback).
        proc = self.spawn("mutter", ["mutter", "--x11", "--replace", "--sm-disable"])
        self._wait_for_window_manager("mutter", proc)

    def _wait_for_compositor(self, name, proc):
        """Waits until the compositor's socket takes a connection."""
        path = os.path.join(self.root, "runtime", self.env["WAYLAND_DISPLAY"])

        def listening():
            if proc.poll() is not None:
                raise RuntimeError(f"{name} ended with status {proc.returncode}")
            probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                probe.connect(path)
                return True
            except OSError:
                return False
            finally:
                probe.close()
        wait_until(listening, 20, f"{name} to listen", interval=0.1)

    def _screen_size(self):
        width, height = self.screen.split("x")[:2]
        return int(width), int(height)

    def _start_weston(self):
        # Weston, the reference compositor, drawing with pixman into a window of the X server and
        # taking its keys and pointer from there; no idle screen lock.
        width, height = self._screen_size()
        self.env["WAYLAND_DISPLAY"] = "wayland-bolachim"
        proc = self.spawn("weston", ["weston", "--backend=x11-backend.so", "--use-pixman",
                                     f"--width={width}", f"--height={height}", "--idle-time=0",
                                     "--no-config", "--socket=" + self.env["WAYLAND_DISPLAY"]])
        self._wait_for_compositor("weston", proc)

    def _start_mutter_wayland(self):
        # GNOME's compositor, nested in a window of the X server, with no XWayland.
        width, height = self._screen_size()
        self.env["WAYLAND_DISPLAY"] = "wayland-bolachim"
        proc = self.spawn("mutter-wayland", [
            "mutter", "--nested", "--wayland", "--no-x11",
            "--wayland-display=" + self.env["WAYLAND_DISPLAY"]],
            env=self.environment({"MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{width}x{height}"}))
        self._wait_for_compositor("mutter", proc)

    def window_manager_complaints(self):
        """What the window manager's log says against a window's hints or properties."""
        path = os.path.join(self.root, f"{self.wm}.log")
        if self.wm not in ("marco", "mutter") or not os.path.exists(path):
            return []
        with open(path, errors="replace") as log:
            return [line.strip() for line in log
                    if re.search(r"WM_TRANSIENT_FOR|WM_HINTS|WM_NORMAL_HINTS|_NET_WM|_MOTIF|"
                                 r"[Ii]nvalid|override-redirect", line)]

    def _start_picom(self):
        # The xrender backend: Xvfb has no OpenGL. The compositor owns _NET_WM_CM_S0 once it
        # redirects the windows.
        proc = self.spawn("picom", ["picom", "--backend", "xrender"])

        def running():
            if proc.poll() is not None:
                raise RuntimeError(f"picom ended with status {proc.returncode}")
            return selection_owner(self.display, "_NET_WM_CM_S0") != 0
        wait_until(running, 15, "picom to composite the screen", interval=0.1)

    def _start_dbus(self):
        r, w = os.pipe()
        bus = os.path.join(self.root, "runtime", "bus")
        self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            f"--address=unix:path={bus}", f"--print-address={w}"], pass_fds=(w,))
        os.close(w)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_line_from_fd(r, 10, "the D-Bus address")

    def _dbus_send(self, *args, timeout=5):
        return subprocess.run(["dbus-send", "--session", "--print-reply", *args],
                              env=self.environment(), capture_output=True, text=True,
                              timeout=timeout)

    def _start_a11y(self):
        self.spawn("at-spi-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        wait_until(lambda: self._dbus_send("--dest=org.a11y.Bus", "/org/a11y/bus",
                                           "org.a11y.Bus.GetAddress").returncode == 0,
                   10, "the accessibility bus")
        result = self._dbus_send("--dest=org.a11y.Bus", "/org/a11y/bus",
                                 "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                                 "string:IsEnabled", "variant:boolean:true")
        if result.returncode != 0:
            raise RuntimeError("could not enable accessibility: " + result.stderr)
        self.spawn("at-spi-registryd", ["/usr/libexec/at-spi2-registryd"])

    def pactl(self, *args, timeout=5):
        return subprocess.run(["pactl", *args], env=self.environment(), capture_output=True,
                              text=True, timeout=timeout)

    def _wait_for_sound_server(self, name, proc, ready):
        """Waits for a private sound server's script to report it ready (the file `ready`: the
        server answers and has played a stream); when the script ends first, the error names
        the server and ends with what the script said (the server's last log lines)."""
        def started():
            if proc.poll() is not None:
                log = os.path.join(self.root, f"{name}.log")
                with open(log, errors="replace") as f:
                    said = f.read().strip()
                raise ServerFailed(f"the private sound server ({name}) ended with status "
                                   f"{proc.returncode} before it was ready:\n{said[-3000:]}")
            return os.path.exists(ready)
        wait_until(started, 30, f"the private sound server ({name})")

    def _start_pulse(self):
        pulse = os.path.join(self.root, "pulse")
        socket = os.path.join(pulse, "native")
        self.env.update({
            "PULSE_SERVER": "unix:" + socket,
            "PULSE_STATE_PATH": pulse,
            "PULSE_RUNTIME_PATH": pulse,
            "PULSE_COOKIE": os.path.join(pulse, "cookie"),
        })
        # The same private server as the C++ tests' and the benchmarks'; its null sink
        # "testsink" is the default sink.
        proc = self.spawn("pulseaudio", [PRIVATE_PULSEAUDIO, pulse, "--verbose"])
        self._wait_for_sound_server("pulseaudio", proc, os.path.join(pulse, "ready"))

    def _start_pipewire(self):
        # Its null sink "testsink" is the default sink; each server's log is in the runtime
        # folder (keep_logs copies them).
        runtime = os.path.join(self.root, "runtime")
        self.env["PULSE_SERVER"] = "unix:" + os.path.join(runtime, "pulse", "native")
        proc = self.spawn("private-pipewire", [PRIVATE_PIPEWIRE, runtime])
        self._wait_for_sound_server("private-pipewire", proc, os.path.join(runtime, "ready"))

    def sound_server_running(self):
        """None while the private sound server runs (or none was started), else what its script
        said when it ended: a server that ended during the run."""
        for name, proc in self.procs:
            if name in ("pulseaudio", "private-pipewire") and proc.poll() is not None:
                with open(os.path.join(self.root, f"{name}.log"), errors="replace") as f:
                    return f"{name} ended with status {proc.returncode}: " + f.read()[-3000:]
        return None

    def record(self, path=None):
        """Records the null sink's monitor until Recording.stop(). The recorder asks for 10 ms
        latency, which also keeps the null sink rendering in small blocks: without such a reader
        the first samples of a sound arrive up to 2 s late. The null sink delivers nothing while
        nothing plays, so each block is stamped with the time it arrived instead of being placed
        by its offset in the file."""
        proc = self.spawn("parec", ["parec", "-d", "testsink.monitor", "--latency-msec=10",
                                    "--raw", "--format=s16le", "--rate=48000", "--channels=1"],
                          stdout=subprocess.PIPE,
                          stderr=open(os.path.join(self.root, "parec.log"), "ab"))
        return Recording(self, proc, path)

    def stop(self):
        """Stops every process started here, last first; returns the names of any whose process
        group could not be emptied."""
        survivors = []
        for name, proc in reversed(self.procs):
            self.stop_process(proc)
            try:
                wait_until(lambda: not group_members(proc.pid), 3, name, interval=0.02)
            except Timeout:
                survivors.append(name)
        self.procs.clear()
        if self._own_root:
            shutil.rmtree(self.root, ignore_errors=True)
        return survivors

    def keep_logs(self, folder):
        """Copies the logs of the desktop's processes (its *.log files, and the private
        PipeWire's servers' logs) into `folder`."""
        for sub in (self.root, os.path.join(self.root, "runtime")):
            for name in os.listdir(sub) if os.path.isdir(sub) else []:
                if name.endswith(".log") and os.path.isfile(os.path.join(sub, name)):
                    shutil.copy(os.path.join(sub, name), folder)

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.stop()
            raise

    def __exit__(self, *exc):
        self.stop()
        return False

    # -- X helpers -------------------------------------------------------------------------

    def screenshot(self, path):
        if self.framebuffer:
            subprocess.run(["convert", "xwd:" + os.path.join(self.root, "fb", "Xvfb_screen0"),
                            path], check=True, timeout=20, capture_output=True)
        else:
            subprocess.run(["import", "-window", "root", path], env=self.environment(),
                           check=True, timeout=20, capture_output=True)
        return path

    def mapped_windows(self):
        """Titles of the viewable top-level windows on the X server."""
        out = subprocess.run(["xwininfo", "-root", "-tree"], env=self.environment(),
                             capture_output=True, text=True, timeout=10).stdout
        return out

    def window_tree(self):
        """Every window on the X server, as XWindow objects by id; each knows its parent."""
        out = subprocess.run(["xwininfo", "-root", "-tree"], env=self.environment(),
                             capture_output=True, text=True, timeout=10).stdout
        return parse_window_tree(out)

    def viewable(self, pid):
        """Ids of the viewable windows that the process `pid` made (_NET_WM_PID)."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                env=self.environment(), capture_output=True, text=True,
                                timeout=10)
        ids = {int(w) for w in result.stdout.split()}
        if self.wm in KEEPS_MINIMISED_MAPPED:
            ids = {w for w in ids if not self.iconic(w)}
        return ids

    def iconic(self, wid):
        """Whether the window manager has minimised the window `wid` (WM_STATE Iconic)."""
        out = subprocess.run(["xprop", "-id", str(wid), "WM_STATE"], env=self.environment(),
                             capture_output=True, text=True, timeout=10).stdout
        return "window state: Iconic" in out

    def pointer(self):
        """(x, y, window id) of the pointer: the top-level window under it, as the X server
        decides where a click goes (input shapes counted)."""
        out = self.xdotool("getmouselocation", "--shell").stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WINDOW"])

    def xdotool(self, *args, timeout=10):
        return subprocess.run(["xdotool", *args], env=self.environment(), check=True,
                              timeout=timeout, capture_output=True, text=True)


class XWindow:
    """One window of `xwininfo -root -tree`: its id, name, absolute rectangle and parent."""

    def __init__(self, wid, name, x, y, width, height, parent):
        self.id, self.name, self.parent = wid, name, parent
        self.rect = Rect(x, y, width, height)

    def __repr__(self):
        return f"XWindow(0x{self.id:x}, {self.name!r}, {self.rect})"


class Rect:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    def intersection(self, other):
        """The overlap with `other`, as a Rect (empty: width or height 0)."""
        x, y = max(self.x, other.x), max(self.y, other.y)
        return Rect(x, y, max(0, min(self.right, other.right) - x),
                    max(0, min(self.bottom, other.bottom) - y))

    def area(self):
        return self.width * self.height

    def contains(self, x, y):
        return self.x <= x < self.right and self.y <= y < self.bottom

    def __eq__(self, other):
        return isinstance(other, Rect) and (self.x, self.y, self.width, self.height) == (
            other.x, other.y, other.width, other.height)

    def __repr__(self):
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


# A window line of `xwininfo -tree`: id, name or "(has no name)", class, geometry, absolute place.
_TREE_LINE = re.compile(r'^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): .*?'
                        r'(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$')


def parse_window_tree(text):
    """Windows by id from `xwininfo -root -tree` output; the nesting comes from the indentation."""
    windows = {}
    root = None
    stack = []  # (indent, window id)
    for line in text.splitlines():
        m = re.match(r"^xwininfo: Window id: (0x[0-9a-f]+)", line)
        if m:
            root = int(m.group(1), 16)
            windows[root] = XWindow(root, "(root)", 0, 0, 0, 0, None)
            stack = [(-1, root)]
            continue
        m = _TREE_LINE.match(line)
        if not m or root is None:
            continue
        indent = len(m.group(1))
        while stack and stack[-1][0] >= indent:
            stack.pop()
        wid = int(m.group(2), 16)
        windows[wid] = XWindow(wid, m.group(3) if m.group(3) is not None else "",
                               int(m.group(6)), int(m.group(7)), int(m.group(4)),
                               int(m.group(5)), stack[-1][1] if stack else root)
        stack.append((indent, wid))
    return windows


def top_level(windows, wid):
    """The child of the root that holds window `wid`: its window manager's frame when it has
    one, else the window itself."""
    window = windows[wid]
    while window.parent is not None and windows[window.parent].parent is not None:
        window = windows[window.parent]
    return window


def selection_owner(display, selection):
    """The window that owns an X selection (0: none), asked through Xlib."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        return 0
    try:
        return xlib.XGetSelectionOwner(dpy, xlib.XInternAtom(dpy, selection.encode(), 0))
    finally:
        xlib.XCloseDisplay(dpy)


class Recording:
    RATE = 48000

    def __init__(self, desktop, proc, path):
        self.desktop, self.proc, self.path = desktop, proc, path
        self.blocks = []  # (arrival time, array of samples)
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        fd = self.proc.stdout.fileno()
        pending = b""
        while True:
            chunk = os.read(fd, 4800)
            if not chunk:
                break
            now = time.monotonic()
            pending += chunk
            whole = len(pending) // 2 * 2
            samples = array.array("h", pending[:whole])
            pending = pending[whole:]
            with self._lock:
                self.blocks.append((now, samples))

    def stop(self):
        self.desktop.stop_process(self.proc, sig=signal.SIGINT)
        self._thread.join(5)
        if self.path:
            with wave.open(self.path, "wb") as out:
                out.setnchannels(1)
                out.setsampwidth(2)
                out.setframerate(self.RATE)
                for _, samples in self.blocks:
                    out.writeframes(samples.tobytes())

    def _samples_between(self, start, end):
        """Yields (time, sample) for the samples heard between two monotonic times. A block's
        last sample is taken to have been heard when the block arrived."""
        with self._lock:
            blocks = list(self.blocks)
        for arrived, samples in blocks:
            first = arrived - len(samples) / self.RATE
            if arrived < start or first > end:
                continue
            for i, value in enumerate(samples):
                t = first + (i + 1) / self.RATE
                if start <= t <= end:
                    yield t, value

    def peak(self, start, end):
        """The largest absolute sample between two monotonic times, 0.0 to 1.0."""
        return max((abs(v) for _, v in self._samples_between(start, end)), default=0) / 32768

    def first_sound(self, start, end, threshold=0.02):
        """The monotonic time of the first sample louder than `threshold` in that span, or None."""
        limit = threshold * 32768
        for t, value in self._samples_between(start, end):
            if abs(value) > limit:
                return t
        return None


class LineLog:
    """Collects a child's output lines with the monotonic time each arrived, on a thread."""

    def __init__(self, stream, copy_path=None):
        self.lines = []  # (time, text)
        self._cond = threading.Condition()
        self._copy = open(copy_path, "w", encoding="utf-8") if copy_path else None
        self._thread = threading.Thread(target=self._run, args=(stream,), daemon=True)
        self._thread.start()

    def _run(self, stream):
        for raw in iter(stream.readline, b""):
            now = time.monotonic()
            text = raw.decode("utf-8", "replace").rstrip("\n")
            with self._cond:
                self.lines.append((now, text))
                self._cond.notify_all()
            if self._copy:
                self._copy.write(f"{now:.3f} {text}\n")
                self._copy.flush()
        with self._cond:
            self.closed = True
            self._cond.notify_all()

    closed = False

    def wait_for(self, predicate, timeout, what, start=0):
        """Waits for the first line from index `start` on that satisfies `predicate`; returns
        (index, time, text)."""
        deadline = time.monotonic() + timeout
        with self._cond:
            index = start
            while True:
                while index < len(self.lines):
                    t, text = self.lines[index]
                    if predicate(text):
                        return index, t, text
                    index += 1
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    raise Timeout(f"{'gave up' if self.closed else 'timed out'} after "
                                  f"{timeout:g} s waiting for {what}")
                self._cond.wait(left)

    def spoken(self):
        """The texts of every speak request logged so far, with the time each was logged."""
        out = []
        for t, line in list(self.lines):
            m = SPEAK.search(line)
            if m:
                out.append((t, json.loads(m.group(1))))
        return out

    def join(self, timeout=5):
        self._thread.join(timeout)
        if self._copy:
            self._copy.close()


def run_checks(artifacts, missing, prefix, watchdog_seconds, failure, play, passed):
    """The frame of a check run on a private desktop with no sound server: skipped (77) when
    `missing` names anything; otherwise `play(desktop, scratch, failures)` runs on a started
    desktop, with a scratch folder of its own, under a watchdog that raises `failure`; a
    `failure` or a Timeout it raises counts as one more failure. The desktop's logs are kept in
    `artifacts`. Returns the exit status: 0 with no failure (printing `passed`), 1 otherwise."""
    if missing:
        print("SKIP: missing " + ", ".join(missing))
        return 77
    fresh_folder(artifacts)
    scratch = tempfile.mkdtemp(prefix=prefix)
    start_watchdog(watchdog_seconds, failure)
    desktop = Desktop(os.path.join(scratch, "desktop"), sound=False)
    os.makedirs(desktop.root)
    failures = []

    def play_checks():
        os.environ.update(desktop.environment())  # pyatspi finds the accessibility bus here
        play(desktop, scratch, failures)
    status = play_on(desktop, play_checks, failures, artifacts, scratch, (failure, Timeout, RuntimeError))
    if status:
        return status
    print(passed)
    return 0
