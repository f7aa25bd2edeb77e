#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Bolachim with a real screen reader: Orca and speech-dispatcher on a private desktop.

Orca is started before the program, with the desktop's screen-reader flag off (as Orca started by
hand leaves it) or on (`--flag`, as GNOME's switch sets it, clearing it as Orca stops). The child
types a name, answers one problem right and one wrong, and computes 7 + 5 on the calculator; then
Orca is stopped, a calculator key is pressed, Orca is started again and one more key pressed.
What Orca spoke and brailled is read from its debug file, and what the program played from its
own null sink (speech-dispatcher plays into another one). Checked:
- every sentence the character said while Orca ran reached Orca's speech and its braille once,
  with all its words and as one line (the praise is two lines in the balloon);
- the problem is heard once as a practice screen comes into view (not also as the answer box's
  description);
- the character's own voice was silent while Orca ran, flag or not, and was heard while Orca was
  stopped.

    orca.py --program BUILD/bin/bolachim --artifacts DIR [--flag]

Exits 0 on success, 1 on a failed check, 77 when a tool it needs is missing (CTest: skipped).
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source folders clean
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402
from headless import Timeout, wait_until  # noqa: E402

SKIP = 77
WATCHDOG_SECONDS = 200
# Louder than this on the program's sink is the character's own voice.
SOUND = 0.05

UTTERANCE = re.compile(r'bolachim\.speech: utterance start: (".*")\s*$')
# An entry of Orca's debug file: a time, then a text that may go on over the next lines.
ENTRY = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - (.*)$")
SPEECH = re.compile(r"^SPEECH OUTPUT: '(.*)'(?:\{.*\}|\s.*)?$", re.S)
BRAILLE = re.compile(r"^BRAILLE LINE:  '(.*)'$", re.S)


class CheckFailed(Exception):
    pass


def tidy(text):
    """A sentence as the balloon shows it to the eye, on one line: blanks and line breaks one
    blank, none before "?" or "!", none at the ends."""
    text = re.sub(r"\s+", " ", text).strip()
    return re.sub(r" ([?!])", r"\1", text)


def orca_entries(path):
    """(kind, text) of what Orca spoke ("speech") and brailled ("braille"), in order, each text
    as Orca gave it (line breaks kept)."""
    entries = []
    current = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = ENTRY.match(line.rstrip("\n"))
            if m:
                if current is not None:
                    entries.append(current)
                current = m.group(2)
            elif current is not None:
                current += "\n" + line.rstrip("\n")
    if current is not None:
        entries.append(current)
    out = []
    for entry in entries:
        # A continued line is indented by Orca's debug output: take the indentation away.
        text = re.sub(r"\n {10,}", "\n", entry)
        m = SPEECH.match(text)
        if m:
            out.append(("speech", m.group(1)))
            continue
        m = BRAILLE.match(text)
        if m:
            out.append(("braille", m.group(1)))
    return out


class OtherOrca(Exception):
    """Another Orca of this user started on the machine meanwhile (another run of the tests):
    Orca will not run beside it."""


# Orca will not start while another Orca of the same user runs anywhere on the machine.
def other_orca():
    return subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                          capture_output=True).returncode == 0


class Session:
    def __init__(self, program, desktop, artefacts, flag, failures):
        self.program, self.desktop, self.artefacts = program, desktop, artefacts
        self.flag, self.failures = flag, failures
        self.orca = None
        self.orca_runs = []  # (debug file, monotonic start, monotonic end)
        self.reader_env = desktop.environment({"PULSE_SINK": "readersink"})

    def check(self, ok, message):
        if not ok:
            self.failures.append(message)
            print("FAIL:", message, flush=True)

    def start_speech_dispatcher(self):
        log = os.path.join(self.artefacts, "speech-dispatcher")
        os.makedirs(log, exist_ok=True)
        self.desktop.spawn("speech-dispatcher", ["speech-dispatcher", "-s", "-l", "5", "-L", log,
                                                 "-t", "0"], env=self.reader_env)
        socket = os.path.join(self.reader_env["XDG_RUNTIME_DIR"], "speech-dispatcher",
                              "speechd.sock")
        wait_until(lambda: os.path.exists(socket), 15, "speech-dispatcher's socket")

    def start_orca(self):
        # The desktop's switch sets the flag and starts Orca; by hand, Orca alone.
        if self.flag:
            self.set_flag(True)
        debug = os.path.join(self.artefacts, f"orca-debug-{len(self.orca_runs) + 1}.txt")
        self.orca = self.desktop.spawn(f"orca-{len(self.orca_runs) + 1}",
                                       ["orca", "--debug-file=" + debug], env=self.reader_env)

        def ready():
            if self.orca.poll() is not None:
                if other_orca():
                    raise OtherOrca()
                raise CheckFailed(f"Orca ended with status {self.orca.returncode}")
            return os.path.exists(debug) and any(
                kind == "speech" for kind, _ in orca_entries(debug))
        wait_until(ready, 30, "Orca's first words", interval=0.2)
        # Orca is listening once it has spoken; a moment more for its listeners to settle.
        time.sleep(1)
        self.orca_runs.append([debug, time.monotonic(), None])

    def stop_orca(self):
        self.desktop.stop_process(self.orca)
        if self.flag:
            self.set_flag(False)
        self.orca_runs[-1][2] = time.monotonic()
        self.orca = None

    def utterances(self):
        return [(t, json.loads(m.group(1))) for t, line in list(self.log.lines)
                for m in [UTTERANCE.search(line)] if m]

    def mark(self):
        return len(self.log.lines)

    def wait_utterance(self, predicate, what, start, timeout=20):
        _, t, line = self.log.wait_for(
            lambda line: (m := UTTERANCE.search(line)) and predicate(json.loads(m.group(1))),
            timeout, what, start)
        return t, json.loads(UTTERANCE.search(line).group(1))


    def set_flag(self, on):
        result = self.desktop._dbus_send(
            "--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
            "string:org.a11y.Status", "string:ScreenReaderEnabled",
            f"variant:boolean:{'true' if on else 'false'}")
        if result.returncode != 0:
            raise CheckFailed("could not set the screen-reader flag: " + result.stderr)

    def run(self):
        self.start_speech_dispatcher()
        self.start_orca()
        recording = self.desktop.record(os.path.join(self.artefacts, "program-sound.wav"))
        env = self.desktop.environment({
            "QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_LOGGING_RULES": "bolachim.speech.debug=true"})
        proc = self.desktop.spawn("bolachim", [self.program], env=env, stdout=subprocess.PIPE)
        self.log = headless.LineLog(proc.stdout, os.path.join(self.artefacts, "program.log"))
        try:
            self.play(proc)
        finally:
            self.desktop.stop_process(proc)
            if self.orca:
                self.stop_orca()
            recording.stop()
            self.log.join()
        self.judge(recording)

    def play(self, proc):
        self.wait_utterance(lambda t: t == "Qual o seu nome?", "the name question", 0)
        app = a11y.application("bolachim", timeout=30)
        time.sleep(1)
        mark = self.mark()
        self.desktop.xdotool("type", "--delay", "60", "Ana")
        self.desktop.xdotool("key", "Return")
        somar = a11y.window(app, "Somar")

        # One answer right, one wrong.
        for right in (True, False):
            _, question = self.wait_utterance(lambda t: t.startswith("Quanto é"), "a question",
                                              mark)
            a, b = map(int, re.findall(r"\d+", question)[:2])
            time.sleep(2.5)
            mark = self.mark()
            self.desktop.xdotool("type", "--delay", "60", str(a + b if right else a + b + 1))
            self.desktop.xdotool("key", "Return")
            self.wait_utterance(lambda t: t.startswith("Correto" if right else "Não"),
                                "the praise" if right else "the correction", mark)
        self.wait_utterance(lambda t: t.startswith("Quanto é"), "the next question", mark)
        time.sleep(3)

        # The calculator: 7 + 5 =.
        mark = self.mark()
        a11y.press(a11y.control(somar, "Calcular", "push button"))
        calc = a11y.window(app, "Calculadora")
        self.wait_utterance(lambda t: t == "Calculadora", "the calculator's name", mark)
        mark = self.mark()
        for key in ("7", "+", "5", "="):
            time.sleep(1.5)
            a11y.press(a11y.control(calc, key, "push button"))
        self.wait_utterance(lambda t: t.startswith("Igual a"), "the result", mark)
        time.sleep(4)

        # Orca goes: the character's own voice again; Orca back: silent again.
        self.stop_orca()
        time.sleep(2)
        self.unheard_from = time.monotonic()
        mark = self.mark()
        a11y.press(a11y.control(calc, "C", "push button"))
        self.wait_utterance(lambda t: True, "a key said without Orca", mark)
        time.sleep(3)
        self.start_orca()
        mark = self.mark()
        a11y.press(a11y.control(calc, "1", "push button"))
        self.wait_utterance(lambda t: True, "a key said with Orca back", mark)
        time.sleep(4)
        self.desktop.screenshot(os.path.join(self.artefacts, "calculator.png"))

    def judge(self, recording):
        said = self.utterances()
        ends = {}
        for t, line in self.log.lines:
            m = re.search(r'bolachim\.speech: utterance end: (".*")\s*$', line)
            if m:
                ends.setdefault(json.loads(m.group(1)), []).append(t)

        def orca_running(t):
            return any(start <= t and (end is None or t <= end) for _, start, end in self.orca_runs)

        heard = []  # (kind, text) over every Orca run
        summary = []
        for debug, _, _ in self.orca_runs:
            entries = orca_entries(debug)
            heard += entries
            summary += [f"{kind:7} {text!r}" for kind, text in entries]
        with open(os.path.join(self.artefacts, "orca-heard.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(summary) + "\n")

        speech = [text for kind, text in heard if kind == "speech"]
        # What Orca spoke of a notification: its role, then its text.
        told = [text for (kind, text), (before_kind, before) in zip(heard[1:], heard)
                if kind == "speech" and before_kind == "speech"
                and before.rstrip(".") in ("notification", "notificação")]
        braille = [text for kind, text in heard if kind == "braille"]
        with_orca = [text for t, text in said if orca_running(t)]
        without_orca = [(t, text) for t, text in said if not orca_running(t)]
        self.check(len(with_orca) >= 10, f"only {len(with_orca)} sentences said while Orca ran")
        self.check(without_orca, "no sentence said while Orca was stopped")
        print("sentences said while Orca ran:", flush=True)
        for text in dict.fromkeys(with_orca):
            expected = tidy(text)
            times = with_orca.count(text)
            # Orca ends a sentence it speaks with a full stop when it has no mark of its own.
            def same(s):
                return tidy(s).rstrip(".") == expected.rstrip(".")
            spoken = [s for s in told if same(s)]
            brailled = [s for s in braille if tidy(s) == expected]
            print(f"  {text!r}: spoken {spoken!r}, brailled {brailled!r}", flush=True)
            self.check(len(spoken) == times,
                       f"{text!r}, said {times} time(s), was told by Orca {len(spoken)} time(s)")
            # A problem is heard once: not also as the answer box's description.
            if text.startswith("Quanto é"):
                anywhere = [s for s in speech if same(s)]
                self.check(len(anywhere) == times,
                           f"{text!r}, asked {times} time(s), was heard {len(anywhere)} time(s)")
            self.check(len(brailled) >= times,
                       f"{text!r}, said {times} time(s), was brailled {len(brailled)} time(s)")
            for s in spoken + brailled:
                self.check(tidy(s) == s.rstrip(" ") and not re.search(r"[\x00-\x1f]", s),
                           f"{text!r} reached Orca as {s!r}, not as one tidy line")

        # The character's voice: silent while Orca ran, heard while it did not.
        for t, text in said:
            end = min(ends.get(text, [t + 3]), key=lambda e: abs(e - t - 1))
            end = max(end, t + 0.3)
            peak = recording.peak(t, end)
            if orca_running(t) and orca_running(end):
                self.check(peak < SOUND, f"{text!r} was heard in the character's voice "
                                         f"(peak {peak:.2f}) while Orca ran")
            elif not orca_running(t) and t >= self.unheard_from:
                self.check(peak >= SOUND, f"{text!r} was not heard (peak {peak:.2f}) while Orca "
                                          "was stopped")


def play_session(args, attempt):
    """Plays the whole session once on a desktop of its own; the exit status."""
    artifacts = args.artifacts if attempt == 1 else args.artifacts + f"-{attempt}"
    headless.fresh_folder(artifacts)
    scratch = tempfile.mkdtemp(prefix="bolachim-orca.")
    headless.start_watchdog(WATCHDOG_SECONDS, CheckFailed)
    desktop = headless.Desktop(os.path.join(scratch, "desktop"), sound=True)
    os.makedirs(desktop.root)
    failures = []

    def play():
        desktop.pactl("load-module", "module-null-sink", "sink_name=readersink")
        os.environ.update(desktop.environment())  # pyatspi finds the accessibility bus here
        Session(args.program, desktop, artifacts, args.flag, failures).run()
    try:
        return headless.play_on(desktop, play, failures, artifacts, scratch,
                                (CheckFailed, Timeout, RuntimeError))
    except OtherOrca:
        print("SKIP: another Orca started as this user on this machine during the run")
        return SKIP


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--flag", action="store_true",
                        help="the desktop's screen-reader flag on")
    args = parser.parse_args()

    missing = headless.missing_tools(["x", "dbus", "a11y", "sound"])
    missing += [tool for tool in ("orca", "speech-dispatcher") if not shutil.which(tool)]
    global a11y
    a11y = headless.load_a11y(missing)
    if missing:
        print("SKIP: missing " + ", ".join(missing))
        return SKIP

    try:
        wait_until(lambda: not other_orca(), 60, "another Orca to end", interval=1)
    except Timeout:
        print("SKIP: another Orca runs as this user on this machine")
        return SKIP

    # Orca now and then tells nothing of an application for a stretch of a session (seen once in a
    # fresh root: the name box's question told, then nothing until the calculator's result, the
    # program's log showing every sentence said): a failed session is played once more, from the
    # start, on a new desktop, and both are reported.
    for attempt in (1, 2):
        status = play_session(args, attempt)
        if status != 1 or attempt == 2:
            break
        print("the session failed; playing it once more on a new desktop", flush=True)
    if status == 0 and attempt == 2:
        print("NOTE: passed on the second session; the first one's failures are above")
    if status == 0:
        print("every sentence reached Orca once, whole, in one voice")
    return status


if __name__ == "__main__":
    sys.exit(main())
