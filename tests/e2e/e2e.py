#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the installed Bolachim on a real X server and a real sound server.

Installs the build into a staging root (DESTDIR), starts a private desktop (Xvfb, optionally a
window manager and a compositor, D-Bus, AT-SPI and, with --sound, PulseAudio with
a null sink) and plays one session as a child would, with the real pointer and keyboard (xdotool):

- the welcome: types a name into the name box; answers five additions right, each half a second
  after it was asked (the praise must begin at once, the next question only once it has been
  said); answers one addition right and one wrong, reading the operand boxes (minimising the
  window while the correction is said);
- the calculator: 7 + 5 clicked and Enter pressed with the focus on "5" (Enter is "=" whichever
  button has the focus), a burst of 15 keys within 1.5 s, 100 ÷ 7; "Off" leads back home;
- a tour of the other practice screens (subtraction, multiplication, division, and back to the
  addition screen): a drag of the character on one, a click on it to hear again on another;
- "Sair", pressed while the character praises an answer.

On every screen, while the character speaks, it checks where the character and its balloon stand
against the window on view (its window manager's frame included) and that a click on their
see-through parts reaches what lies under them; every navigation button is pressed while the
balloon is up; under a window manager it minimises the window and brings it back. Each screen's
window asks for a fixed size and no maximise button (read back from its X properties, with what
the window manager then offers). It checks the
texts spoken, in order, through the program's speech log (requests, repeats, skipped waiting
requests, utterances), that sound reaches the sound server while each one is spoken (with
--sound), that the program ends with status 0 at the right time after "Sair", and saves a screenshot of each screen while the character speaks (whole, and cut to the window, the
character and its balloon in screens/) and the recording into the artefacts folder.

    e2e.py --build BUILD_DIR --artifacts DIR [--sound | --no-sound]
           [--wm none | openbox | openbox-picom | xfwm4 | marco | mutter]
           [--theme none | gtk3]
           [--checks landed | all | NAME,...]

--wm runs the desktop with a window manager (openbox), and a compositor on it (picom), or with
Xfce's compositing window manager (xfwm4), MATE's (marco, compositing) or GNOME's on X11 (mutter),
as a child's desktop has; without, the X server is bare. Under marco and mutter the window
manager's log must hold no complaint about the program's windows. --theme gtk3 runs the program under Qt's GTK 3 platform theme, which GNOME and Xfce give a
Qt program (there a focused button takes Return itself). --checks names the behaviour checks that
count (CHECKS below); the others are still measured and reported as notes.

Exits 0 on success, 1 on a failed check, 77 when a tool it needs is missing (CTest: skipped).
Every wait is bounded, and a watchdog ends the run well before CTest's own time limit; every
process it started is stopped by its process id on every way out.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source folders clean
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402
import onscreen  # noqa: E402
from headless import Rect, Timeout, wait_until  # noqa: E402

SKIP = 77
WATCHDOG_SECONDS = 240
CHILD_NAME = "Ana"
SCREEN = Rect(0, 0, 1280, 1024)  # the private X server's screen
SCREEN_NAMES = {"Somar": "frmSomar", "Subtração": "frmSub", "Multiplicação": "frmMulti",
                "Divisão": "frmDiv", "Calculadora": "FrmCalcular"}

# The behaviour checks that --checks can name. Those in LANDED count in a default run.
CHECKS = {
    "placement": "the character and its balloon stand beside the window on view, on the screen",
    "click-through": "a click on what the character's body does not cover reaches what is under it",
    "follow": "the character hides with the child's window, and comes back with it",
    "drag": "the character can be dragged aside, its balloon following",
    "repeat": "a click on the character says its last sentence again",
    "burst": "after 15 quick calculator keys the character is soon silent, having said the last",
    "goodbye": "'Sair' during the praise: the goodbye is heard whole, at once after the praise",
    "display": "the calculator's display shows a long result whole",
}
LANDED = set(CHECKS)

# The speech log's lines; every text is a JSON string.
UTTERANCE = re.compile(r'bolachim\.speech: utterance (start|end)\w*:? (".*")\s*$')
SPEECH = re.compile(r'bolachim\.speech: (speak|repeat|skip|cut|utterance start|utterance end): '
                    r'(".*")\s*$')
PLACE = re.compile(r'bolachim\.speech: place: (-?\d+),\s*(-?\d+)\s*$')
# A screen whose window is destroyed, or that is hidden: what it still had to say goes with it
# (each request dropped is logged as a skip after this line).
UNLOAD = re.compile(r'bolachim\.screens: (unload|hide) (\w+)\s*$')

# Where the pointer rests between clicks: no tooltip opens there, and nothing stands there.
POINTER_REST = (SCREEN.right - 1, SCREEN.bottom - 1)

DIGIT_WORDS = ["zero", "Um", "Dois", "Três", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"]


# _MOTIF_WM_HINTS bits: functions, then decorations.
MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 0x08, 0x10, 0x20
MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x20, 0x40


def read_window_hints(desktop, wid):
    """What the window `wid` asks of a window manager, and what one offers it: {"min": (w, h)
    or None, "max": ..., "motif": (functions, decorations), "allowed": set of action atoms}."""
    out = subprocess.run(["xprop", "-id", str(wid), "WM_NORMAL_HINTS", "_MOTIF_WM_HINTS",
                          "_NET_WM_ALLOWED_ACTIONS"], env=desktop.environment(),
                         capture_output=True, text=True, timeout=10).stdout

    def size(kind):
        m = re.search(rf"program specified {kind} size: (\d+) by (\d+)", out)
        return (int(m.group(1)), int(m.group(2))) if m else None
    motif = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (0x[0-9a-f]+), (0x[0-9a-f]+), "
                      r"(0x[0-9a-f]+)", out)
    flags, functions, decorations = (int(v, 16) for v in motif.groups()) if motif else (0, 0, 0)
    allowed = re.search(r"_NET_WM_ALLOWED_ACTIONS\(ATOM\) = (.*)", out)
    return {
        "min": size("minimum"),
        "max": size("maximum"),
        # Without their flag bit, the functions and decorations are all offered.
        "motif": (functions if flags & 1 else 0x3f, decorations if flags & 2 else 0x7f),
        "allowed": set(allowed.group(1).split(", ")) if allowed else set(),
    }


class CheckFailed(Exception):
    pass


class Run:
    """What every session keeps: its failed checks, and its numbered screenshots."""

    def __init__(self, args, desktop, program, artefacts):
        self.args, self.desktop, self.program, self.artefacts = args, desktop, program, artefacts
        self.failures = []
        self.shots = 0
        self.proc = None
        self.log = None

    def check(self, ok, message):
        if not ok:
            self.failures.append(message)
            print("FAIL:", message, flush=True)
        return ok

    def shot(self, label):
        self.shots += 1
        path = os.path.join(self.artefacts, f"{self.shots:02d}-{label}.png")
        self.desktop.screenshot(path)
        print("screenshot:", path, flush=True)
        return path


class Session(Run):
    def __init__(self, args, desktop, program, artefacts):
        super().__init__(args, desktop, program, artefacts)
        self.checks = args.checks
        self.expected = []  # the texts that must be asked for (speak requests), in order
        self.notes = []     # what a check not in self.checks would have reported
        self.recording = None
        self.app = None
        self.hints_checked = set()  # the screens whose window hints have been read

    # -- helpers ---------------------------------------------------------------------------

    def expect(self, feature, ok, message):
        """A check of one behaviour in CHECKS: a failure when that check counts, else a note."""
        if feature in self.checks:
            return self.check(ok, message)
        if not ok:
            self.notes.append(f"[{feature}] {message}")
            print(f"note [{feature}, not counted]:", message, flush=True)
        return ok

    def spoken(self):
        """The texts of every speak request so far, with the time each was logged."""
        return self.log.spoken()

    def expect_speech(self, *texts, timeout=20):
        """Records that `texts` must be spoken next, and waits until they have been asked for.
        Returns the time the last of them was logged."""
        self.expected.extend(texts)
        count = len(self.expected)

        def arrived():
            said = self.spoken()
            return said[count - 1][0] if len(said) >= count else None
        try:
            return wait_until(arrived, timeout, f"the character to say {texts[-1]!r}")
        except Timeout:
            said = [s for _, s in self.spoken()]
            raise CheckFailed(f"expected speech {self.expected[len(said):]!r}; so far it said "
                              f"{said!r}") from None

    def rest_pointer(self):
        self.desktop.xdotool("mousemove", *map(str, POINTER_REST))

    def click_at(self, x, y):
        # No --sync: it hangs when the pointer is already there.
        self.desktop.xdotool("mousemove", str(x), str(y))
        time.sleep(0.05)
        self.desktop.xdotool("click", "1")
        time.sleep(0.05)
        self.rest_pointer()

    def click(self, node):
        self.click_at(*a11y.centre(node))

    def type_into(self, node, text):
        self.click(node)
        time.sleep(0.15)
        self.desktop.xdotool("type", "--delay", "40", text)
        a11y.wait_text(node, lambda t: t == text, 5, f"{text!r} in the text box")

    def press_enter(self):
        self.desktop.xdotool("key", "Return")

    def view(self):
        return onscreen.view(self.desktop, self.proc.pid)

    # -- the speech log --------------------------------------------------------------------

    def speech_events(self):
        """(time, kind, text) of every speak, repeat, skip, cut and utterance line, and of every
        screen unloaded or hidden (kind "unload" or "hide", the screen's name), in order."""
        out = []
        for t, line in list(self.log.lines):
            m = SPEECH.search(line)
            if m:
                out.append((t, m.group(1), json.loads(m.group(2))))
                continue
            m = UNLOAD.search(line)
            if m:
                out.append((t, m.group(1), m.group(2)))
        return out

    def places(self):
        """(time, x, y) of every place the character was given."""
        out = []
        for t, line in list(self.log.lines):
            m = PLACE.search(line)
            if m:
                out.append((t, int(m.group(1)), int(m.group(2))))
        return out

    def speaking(self):
        """Whether an utterance is under way: its start logged, its end not yet."""
        starts = ends = 0
        for _, kind, _ in self.speech_events():
            starts += kind == "utterance start"
            ends += kind == "utterance end"
        return starts > ends

    def saying(self):
        """The text of the utterance under way, or None."""
        current = None
        for _, kind, text in self.speech_events():
            if kind == "utterance start":
                current = text
            elif kind == "utterance end":
                current = None
        return current

    def utterances(self):
        """(text, start, end) of each utterance in the speech log, in order. The stage speaks one
        utterance at a time, so each start pairs with the end that follows it."""
        out, current = [], None
        for t, line in list(self.log.lines):
            m = UTTERANCE.search(line)
            if not m:
                continue
            text = json.loads(m.group(2))
            if m.group(1) == "start":
                current = (text, t)
            elif current and current[0] == text:
                out.append((text, current[1], t))
                current = None
        return out

    def started(self, text):
        """Start times of the utterances of `text` so far."""
        return [t for t, kind, said in self.speech_events()
                if kind == "utterance start" and said == text]

    def wait_started(self, text, count=None, timeout=20):
        """Waits until the `count`-th request of `text` (the latest by default) has begun to be
        spoken; returns the time it began."""
        needed = count or self.expected.count(text) - self.skips().count(text)
        return wait_until(lambda: len(self.started(text)) >= needed and
                          self.started(text)[needed - 1], timeout,
                          f"the character to begin saying {text!r}")

    def wait_spoken_out(self, text, timeout=20, count=None):
        """Waits until the latest request of `text` has been spoken to its end."""
        needed = count or (self.expected.count(text) + self.repeats().count(text)
                           - self.skips().count(text))
        wait_until(lambda: sum(u[0] == text for u in self.utterances()) >= needed, timeout,
                   f"the character to finish saying {text!r}")

    def wait_quiet(self, timeout=30):
        """Waits until nothing is being said or waiting to be said; returns the time."""
        def quiet():
            if self.speaking():
                return None
            queue = self.queue_left()
            return not queue and time.monotonic()
        return wait_until(quiet, timeout, "the character to fall silent")

    def repeats(self):
        return [text for _, kind, text in self.speech_events() if kind == "repeat"]

    def skips(self):
        """The texts of requests dropped before they began (a fast child's question, say): a
        later request of the same text is then the one to wait for."""
        return [text for _, kind, text in self.speech_events() if kind == "skip"]

    def queue_left(self):
        """The requests that are neither spoken nor dropped yet, as the log tells them."""
        return self.replay_queue()[0]

    def replay_queue(self):
        """Replays the speech log as one queue: each request (speak, repeat) joins its end; a
        skip drops the latest waiting request of its text; an utterance must be the first
        waiting; a screen unloaded takes what is waiting with it, and what a screen drops (also
        when it is hidden) is logged as skips. Returns (what is still waiting, the rule breaks
        found)."""
        waiting, problems, current = [], [], None
        gone = []  # taken by an unload; their skips may be logged after it
        for _, kind, text in self.speech_events():
            if kind in ("speak", "repeat"):
                waiting.append(text)
            elif kind == "unload":
                gone, waiting = waiting, []
            elif kind == "skip":
                if text in waiting:
                    del waiting[len(waiting) - 1 - waiting[::-1].index(text)]
                elif text in gone:
                    gone.remove(text)
                else:
                    problems.append(f"{text!r} was skipped while not waiting")
            elif kind == "utterance start":
                if current is not None:
                    problems.append(f"{text!r} began while {current!r} was still being said")
                if waiting and waiting[0] == text:
                    waiting.pop(0)
                else:
                    problems.append(f"{text!r} was said out of turn (waiting: {waiting[:3]!r})")
                current = text
            elif kind == "utterance end":
                if current != text:
                    problems.append(f"{text!r} ended while {current!r} was being said")
                current = None
        return waiting, problems

    # -- the session -----------------------------------------------------------------------

    def run(self):
        env = self.desktop.environment({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_LOGGING_RULES": "bolachim.speech.debug=true;bolachim.screens.debug=true;"
                                "bolachim.calculator.debug=true",
            # No desktop of the machine's own chooses the theme: "none" is Qt's own.
            "QT_QPA_PLATFORMTHEME": "generic" if self.args.theme == "none" else self.args.theme,
        })
        if self.args.sound:
            self.recording = self.desktop.record(os.path.join(self.artefacts, "sound.wav"))
        self.rest_pointer()
        self.proc = self.desktop.spawn("bolachim", [self.program], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.log = headless.LineLog(self.proc.stdout, os.path.join(self.artefacts, "program.log"))

        self.app = a11y.application("bolachim", timeout=30)

        # The welcome: the name box opens while the character asks the name.
        self.expect_speech("Qual o seu nome?", timeout=30)
        somar = a11y.window(self.app, "Somar")
        box = a11y.dialog(self.app)
        self.shot("name-box")
        self.check_character_whole()
        self.check_window_icon("Somar")
        self.type_into(a11y.control(box, role_name="text"), CHILD_NAME)
        self.press_enter()
        self.expect_speech(f"Olá {CHILD_NAME}. Eu sou o Bolachim.",
                           "Vamos brincar um pouco com Soma!")
        self.fast_child(somar)
        question = self.expect_question(timeout=20)
        self.check_stage("Somar", during=question)
        # A child answers once the question has been heard.
        self.wait_spoken_out(question, timeout=30)

        self.practise(somar)
        self.calculator(somar)
        self.tour(somar)
        self.leave()

        said = [s for _, s in self.spoken()]
        self.check(said == self.expected,
                   f"spoken texts differ:\n  expected {self.expected!r}\n  spoken   {said!r}")
        if self.recording:
            self.recording.stop()
        self.check_utterances()
        complaints = self.desktop.window_manager_complaints()
        self.check(not complaints, f"the window manager ({self.args.wm}) complains of the "
                   "program's windows:\n  " + "\n  ".join(complaints))

    def fast_child(self, somar, rounds=5, after=0.5):
        """A child who reads: each of `rounds` problems answered right `after` seconds after its
        question was asked, before it has been heard. In every round the praise begins within
        0.5 s of Enter (or, in the first, of the end of the welcome and the announcement, which
        are heard whole), and the next question is asked only once the praise has been said."""
        first = a11y.control(somar, "primeiro número", "text")
        second = a11y.control(somar, "segundo número", "text")
        answer = a11y.control(somar, "resposta", "text")
        announcement = "Vamos brincar um pouco com Soma!"
        timings = []
        for n in range(1, rounds + 1):
            question = self.expect_question(timeout=20)
            asked_at = self.spoken()[len(self.expected) - 1][0]
            a, b = self.read_problem(first, second)
            if n == 1:
                self.click(answer)  # the name box has just closed
            time.sleep(max(0.0, asked_at + after - 0.15 - time.monotonic()))
            self.desktop.xdotool("type", "--delay", "20", str(a + b))
            time.sleep(max(0.0, asked_at + after - time.monotonic()))
            entered_at = time.monotonic()
            self.press_enter()
            praise = f"Correto, parabéns!\r\nRealmente {a} mais {b} é {a + b}"
            self.expect_speech(praise, timeout=10)
            began = self.wait_started(praise, timeout=30)
            self.wait_spoken_out(praise, timeout=30)
            ended = [u for u in self.utterances() if u[0] == praise][-1][2]
            welcome_end = max((u[2] for u in self.utterances() if u[0] == announcement),
                              default=entered_at)
            due = max(entered_at, welcome_end)
            timings.append((n, entered_at - asked_at, began - due, ended - began, question))
            self.check(began - due <= 0.5,
                       f"round {n}: the praise began {began - due:.2f} s after Enter"
                       f"{' and the announcement' if due > entered_at else ''}, not within 0.5 s")
        # No question is asked while a praise is still to be said or being said: each comes after
        # the end of the praise before it.
        unsaid = []
        for _, kind, text in self.speech_events():
            if kind == "speak" and text.startswith("Correto"):
                unsaid.append(text)
            elif kind in ("utterance end", "skip") and text in unsaid:
                unsaid.remove(text)
            elif kind == "speak" and text.startswith("Quanto é ") and unsaid:
                self.check(False, f"{text!r} was asked before {unsaid[0]!r} had been said")
        for n, typed, waited, lasted, question in timings:
            print(f"fast child, round {n}: Enter {typed:.2f} s after {question!r}; the praise "
                  f"began {waited:.2f} s after it was due and lasted {lasted:.2f} s", flush=True)

    def practise(self, somar):
        """One answer right, one wrong, each read from the operand boxes. Under a window manager
        the window is minimised while the correction is said, and brought back."""
        first = a11y.control(somar, "primeiro número", "text")
        second = a11y.control(somar, "segundo número", "text")
        answer = a11y.control(somar, "resposta", "text")
        for right in (True, False):
            a, b = self.read_problem(first, second)
            self.shot("somar-problem")
            total = a + b
            typed = total if right else total + 1
            self.type_into(answer, str(typed))
            self.press_enter()
            feedback = (f"Correto, parabéns!\r\nRealmente {a} mais {b} é {total}" if right
                        else f"Não, o valor correto é {total}")
            said_at = self.expect_speech(feedback)
            self.shot("somar-praise" if right else "somar-correction")
            if not right:
                self.minimise_and_restore("Somar", feedback)
            # The next problem comes after the 5-second feedback pause.
            question = self.expect_question(timeout=15)
            waited = self.spoken()[len(self.expected) - 1][0] - said_at
            self.wait_spoken_out(question, timeout=30)
            self.check(4.5 <= waited <= 8.0,
                       f"the next problem came {waited:.1f} s after the feedback, not about 5 s")
        self.read_problem(first, second)

    def calculator(self, somar):
        """7 + 5 = 12, every key spoken; a burst of keys; 100 ÷ 7 shown whole; "Off"."""
        self.click(a11y.control(somar, "Calcular", "push button"))
        self.expect_speech("Calculadora")
        calc = a11y.window(self.app, "Calculadora")
        for caption, word in [("7", "Sete"), ("+", "Mais"), ("5", "Cinco")]:
            self.click(a11y.control(calc, caption, "push button"))
            self.expect_speech(word)
        # Enter, with the focus on the "5" just clicked: "=", not a second "5".
        self.press_enter()
        self.expect_speech("Igual a ", " 12")
        self.wait_spoken_out(" 12")
        try:
            a11y.control(calc, "12", "label", timeout=5)  # a label's name is its text
        except Timeout as e:
            self.check(False, f"the display does not show 12: {e}")
        self.shot("calculadora")

        if "burst" in self.checks:
            self.burst(calc)
        self.click(a11y.control(calc, "CE", "push button"))
        self.expect_speech("Limpou tudo")

        for caption, word in [("1", "Um"), ("0", "zero"), ("0", "zero"), ("÷", "Dividido por "),
                              ("7", "Sete")]:
            self.click(a11y.control(calc, caption, "push button"))
            self.expect_speech(word)
        self.click(a11y.control(calc, "=", "push button"))
        self.expect_speech("Igual a ")
        result = self.next_request(timeout=10)
        self.check(re.fullmatch(r" 14[.,]28571428571\d*", result) is not None,
                   f"100 ÷ 7 was said as {result!r}")
        self.check_stage("Calculadora", during=result)
        self.check_display(calc, result.strip())
        self.minimise_and_restore("Calculadora")  # no screen on view at all
        # "Off" drops the keys' words still waiting, never a result: this one is heard to its end.
        self.wait_started(result)
        # "Off" leads back to the addition screen, which was only hidden: it says nothing.
        self.click_while_speaking(calc, "Off", "push button", arrives=lambda: self.showing("Somar"))
        time.sleep(0.5)
        self.shot("somar-back")
        self.wait_quiet()
        self.check(len(self.spoken()) == len(self.expected),
                   "something was said on the way back from the calculator: "
                   f"{[s for _, s in self.spoken()][len(self.expected):]!r}")

    def tour(self, somar):
        """The other practice screens, each reached with its navigation button, and back to the
        addition screen, which loads afresh."""
        self.click(a11y.control(somar, "Subtrair", "push button"))
        self.expect_speech("Subtração!")
        sub = a11y.window(self.app, "Subtração")
        self.check_stage("Subtração", during=self.expect_question(timeout=10))
        self.minimise_and_restore("Subtração")
        self.click_while_speaking(sub, "Multiplicar", "push button",
                                  arrives=lambda: self.requested("Multiplicação!"))
        self.expect_speech("Multiplicação!")
        multi = a11y.window(self.app, "Multiplicação")
        question = self.expect_question(timeout=10)
        self.check_stage("Multiplicação", during=question)
        dragged = self.drag("Multiplicação")
        self.minimise_and_restore("Multiplicação")
        self.wait_spoken_out(question, timeout=30)
        self.click_while_speaking(multi, "Dividir", "push button",
                                  arrives=lambda: self.requested("Divisão!"), quiet_ok=True)
        self.expect_speech("Divisão!")
        div = a11y.window(self.app, "Divisão")
        question = self.expect_question(timeout=10)
        self.check_stage("Divisão", during=question)
        self.minimise_and_restore("Divisão")
        if dragged is not None:
            v = self.view()
            self.expect("drag", v.character is not None and v.character.window.rect != dragged,
                        f"the character stayed where it was dragged to ({dragged}) on the next "
                        "screen")
        self.wait_spoken_out(question, timeout=30)
        self.repeat_by_click(question)
        self.click_while_speaking(div, "Somar", "push button",
                                  arrives=lambda: self.requested("Vamos brincar um pouco com Soma!",
                                                                 2), quiet_ok=True)
        self.expect_speech("Vamos brincar um pouco com Soma!")
        a11y.window(self.app, "Somar")
        self.check_stage("Somar", label="frmSomar-again", during=self.expect_question(timeout=10))

    def leave(self):
        """"Sair": with the goodbye check, pressed while the praise is said; else from a quiet
        screen. The program says goodbye and ends, with status 0, after its 5-second pause."""
        somar = a11y.window(self.app, "Somar")
        question = self.expected[-1]
        self.wait_spoken_out(question, timeout=30)
        if "goodbye" in self.checks:
            a, b = self.read_problem(a11y.control(somar, "primeiro número", "text"),
                                     a11y.control(somar, "segundo número", "text"))
            self.type_into(a11y.control(somar, "resposta", "text"), str(a + b))
            self.press_enter()
            praise = f"Correto, parabéns!\r\nRealmente {a} mais {b} é {a + b}"
            self.expect_speech(praise)
            self.wait_started(praise)
            time.sleep(0.3)
        goodbye = f"Tchau {CHILD_NAME}"
        left_at = self.click_while_speaking(somar, "Sair", "push button",
                                            arrives=lambda: self.requested(goodbye),
                                            quiet_ok=True)
        self.expect_speech(goodbye)
        self.shot("tchau")
        try:
            status = self.proc.wait(20)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the program was still running 20 s after 'Sair'") from None
        ended_at = time.monotonic()
        took = ended_at - left_at
        self.log.join()
        self.check(status == 0, f"the program ended with status {status}, not 0")
        if "goodbye" not in self.checks:
            self.check(4.5 <= took <= 9.0,
                       f"the program ended {took:.1f} s after 'Sair', not about 5 s")
            return
        said = {u[0]: u for u in self.utterances()}
        if not self.check(goodbye in said, "the goodbye was not spoken to its end"):
            return
        praise_end = said[praise][2] if praise in said else left_at
        _, goodbye_start, goodbye_end = said[goodbye]
        self.check(goodbye_start - praise_end <= 0.6,
                   f"the goodbye began {goodbye_start - praise_end:.2f} s after the praise ended")
        self.check(goodbye_end <= ended_at,
                   "the program ended before the goodbye was spoken")
        latest = max(left_at + 5, goodbye_end)
        self.check(left_at + 4.5 <= ended_at <= latest + 1.5,
                   f"the program ended {took:.1f} s after 'Sair' (the goodbye ended "
                   f"{goodbye_end - left_at:.1f} s after it): not when both the 5 s pause and "
                   "the goodbye were over")
        print(f"goodbye: began {goodbye_start - praise_end:.2f} s after the praise, ended "
              f"{goodbye_end - left_at:.1f} s after 'Sair'; the program ended {took:.1f} s after "
              "'Sair'", flush=True)

    # -- what the child sees and does on each screen -----------------------------------------

    def showing(self, title):
        return title in self.view().screens

    def shown_whole(self, title):
        """Whether the window `title` is on view whole: its window manager's frame holds all of
        it. A window just restored is viewable before it is back: openbox first slides in a frame
        the height of its title bar, and for those 150 ms or more (on a busy machine) a click at a
        button's place goes to whatever lies under that frame."""
        shown = self.view().screens.get(title)
        return shown is not None and (shown.frame.rect.intersection(shown.window.rect)
                                      == shown.window.rect)

    def describe_window(self, wid, view):
        """What the X window `wid` is, for a message: one of the program's or something else."""
        if view.character is not None and wid in view.character.ids():
            return f"the character's window 0x{wid:x}"
        if any(wid in b.ids() for b in view.balloons):
            return f"the balloon's window 0x{wid:x}"
        for title, shown in view.screens.items():
            if wid in shown.ids():
                return f"the window '{title}' (0x{wid:x})"
        return f"the window 0x{wid:x}, none of the program's"

    def requested(self, text, count=None):
        """Whether `text` has been asked for `count` times (once more than expected so far, by
        default)."""
        needed = count or self.expected.count(text) + 1
        return sum(said == text for _, said in self.spoken()) >= needed

    def next_request(self, timeout):
        """Waits for the next speak request, whatever its text; records and returns it."""
        count = len(self.expected) + 1
        try:
            wait_until(lambda: len(self.spoken()) >= count, timeout, "the next request")
        except Timeout:
            raise CheckFailed(f"nothing more was said after {self.expected[-1]!r}") from None
        text = self.spoken()[count - 1][1]
        self.expected.append(text)
        return text

    def check_stage(self, title, label=None, during=None):
        """While the character speaks on the screen `title` (saying `during`, when given), once
        it stands still: neither the character nor its balloon overlaps that window's frame, both
        are on the screen, and the stage's last logged place is where the character stands.
        Then a screenshot, and a click on their see-through parts. Returns the View measured."""
        label = label or SCREEN_NAMES[title]
        if title not in self.hints_checked:
            self.hints_checked.add(title)
            self.check_window_hints(title)
        deadline = time.monotonic() + 10
        previous = seen = None
        while True:
            if self.speaking() and (during is None or self.saying() == during):
                seen = self.view()
                if seen.character and seen.balloon and title in seen.screens:
                    state = (seen.character.window.rect, seen.balloon.window.rect,
                             seen.screens[title].frame.rect)
                    if state == previous:
                        break
                    previous = state
                else:
                    previous = None
            if time.monotonic() > deadline:
                self.expect("placement", False, f"on {title} the character was never seen "
                            f"speaking{' ' + repr(during) if during else ''}, standing still, "
                            f"with its balloon: {seen}")
                return None
            time.sleep(0.12)
        v = seen
        path = self.shot(f"{label}-speaking")
        frame = v.screens[title].frame.rect
        # The window with the character and its balloon, for a picture of the screen.
        parts = (frame, v.character.body, v.balloon.body)
        left = max(0, min(r.x for r in parts) - 16)
        top = max(0, min(r.y for r in parts) - 16)
        right = min(SCREEN.right, max(r.right for r in parts) + 16)
        bottom = min(SCREEN.bottom, max(r.bottom for r in parts) + 16)
        os.makedirs(os.path.join(self.artefacts, "screens"), exist_ok=True)
        onscreen.save_crop(path, Rect(left, top, right - left, bottom - top),
                           os.path.join(self.artefacts, "screens", f"{label}.png"))
        for part, shown in (("character", v.character), ("balloon", v.balloon)):
            overlap = shown.body.intersection(frame).area()
            self.expect("placement", overlap == 0,
                        f"on {title} the {part} ({shown.body}) overlaps the window ({frame}) by "
                        f"{overlap} px²")
            self.expect("placement", shown.body.intersection(SCREEN) == shown.body,
                        f"on {title} the {part} ({shown.body}) is not wholly on the screen")
        places = self.places()
        standing = v.character.window.rect
        self.expect("placement", bool(places) and standing.contains(*places[-1][1:]),
                    f"on {title} the last place logged ({places[-1][1:] if places else None}) "
                    f"is not where the character stands ({standing})")
        print(f"stage on {title}: window {frame}, character {v.character.body}, balloon "
              f"{v.balloon.body}", flush=True)
        self.check_click_through(title, v)
        return v

    def check_click_through(self, title, v):
        """A click on the corner of the character's window (outside its body) and on the
        balloon goes to whatever lies under them, not to them nor to a frame around them."""
        c, b = v.character.window.rect, v.balloon.window.rect
        ours = v.character.ids() | v.balloon.ids()
        for what, x, y in (("the corner of the character's window", c.x + 1, c.y + 1),
                           ("the corner of the balloon", b.x + 1, b.y + 1),
                           ("the middle of the balloon", b.x + b.width // 2, b.y + b.height // 2)):
            under = onscreen.window_under(self.desktop, x, y)
            self.expect("click-through", under not in ours,
                        f"on {title} a click on {what} ({x}, {y}) is taken by the character's "
                        f"windows (0x{under:x}) instead of going through")
        self.rest_pointer()

    def click_while_speaking(self, window, name, role, arrives, quiet_ok=False):
        """Clicks the control `name` with the real pointer while the balloon is up (waiting a
        little for it unless `quiet_ok`), and waits until `arrives()` shows the click acted.
        Returns the time of the click that acted."""
        node = a11y.control(window, name, role)
        box = node.queryComponent().getExtents(a11y.pyatspi.DESKTOP_COORDS)
        button = Rect(box.x, box.y, box.width, box.height)
        title = window.name
        # As a child would: at a window that is there to be seen (not one the window manager is
        # still bringing back).
        try:
            wait_until(lambda: self.shown_whole(title), 5, f"'{title}' to be on view whole")
        except Timeout:
            raise CheckFailed(f"'{title}' was never on view whole to click '{name}': "
                              f"{self.view()}") from None
        if not quiet_ok:
            try:
                wait_until(lambda: self.view().balloon is not None, 5, "the balloon")
            except Timeout:
                pass
        v = self.view()
        gaps = ", ".join(f"{part} {onscreen.distance(button, shown.body):.0f} px"
                         for part, shown in (("character", v.character), ("balloon", v.balloon))
                         if shown is not None)
        balloon = "up" if v.balloon else "down"
        print(f"click on '{name}' with the balloon {balloon}"
              f"{' (' + gaps + ' away)' if gaps else ''}", flush=True)
        x, y = a11y.centre(node)
        self.desktop.xdotool("mousemove", str(x), str(y))
        time.sleep(0.05)
        # Where the X server sends the click: told when the click is lost.
        under = self.desktop.pointer()[2]
        clicked = time.monotonic()
        self.desktop.xdotool("click", "1")
        time.sleep(0.05)
        self.rest_pointer()
        try:
            wait_until(arrives, 4, f"the click on '{name}' to act")
            return clicked
        except Timeout:
            self.expect("click-through", False,
                        f"a click on '{name}' with the character's balloon {balloon} was lost: "
                        f"the pointer was over {self.describe_window(under, v)}")
        # Once the balloon is gone, as a child would try again.
        try:
            wait_until(lambda: self.view().balloon is None, 10, "the balloon to go")
        except Timeout:
            pass
        clicked = time.monotonic()
        self.click(node)
        try:
            wait_until(arrives, 5, f"the click on '{name}' to act")
        except Timeout:
            raise CheckFailed(f"two clicks on '{name}' did nothing") from None
        return clicked

    def minimise_and_restore(self, title, text=None):
        """While `text` is said, minimises the window `title` as a window manager's button
        does: the character and its balloon hide, the speech goes on to the end of `text`;
        restored, the character comes back. Without `text`, at once, and restored as soon as the
        character has hidden. Only under a window manager."""
        if self.args.wm == "none":
            return
        client = self.view().screens[title].id
        if "_NET_WM_ACTION_MINIMIZE" not in read_window_hints(self.desktop, client)["allowed"]:
            # The calculator asks for no minimise button; mutter then refuses to minimise it.
            print(f"the window manager offers no minimising for '{title}'", flush=True)
            return
        if text is not None:
            self.wait_started(text)
        asked = time.monotonic()
        self.desktop.xdotool("windowminimize", str(client))
        try:
            wait_until(lambda: title not in self.view().screens, 3, f"'{title}' to be minimised")
        except Timeout:
            raise CheckFailed(f"the window manager did not minimise '{title}'") from None
        minimised = time.monotonic()

        def hidden():
            v = self.view()
            return v.character is None and not v.balloons
        try:
            wait_until(hidden, 2, "the character to hide")
            took = time.monotonic() - minimised
            # A fraction of a second; the polling here adds up to 0.1 s, a busy machine more.
            self.expect("follow", took <= 0.8, f"the character hid {took:.2f} s after '{title}' "
                        "was minimised")
            print(f"minimised {minimised - asked:.2f} s after asking; the character hid "
                  f"{took:.2f} s later", flush=True)
        except Timeout:
            self.expect("follow", False, f"with '{title}' minimised the character and its balloon "
                        f"stayed on view: {self.view()}")
        if text is not None:
            self.shot(f"{SCREEN_NAMES[title]}-minimised")
            self.wait_spoken_out(text, timeout=20)  # speech goes on
        self.desktop.xdotool("windowactivate", str(client))
        restored_at = time.monotonic()
        try:
            wait_until(lambda: self.shown_whole(title), 3, f"'{title}' to come back")
        except Timeout:
            raise CheckFailed(f"the window manager did not restore '{title}': "
                              f"{self.view()}") from None
        try:
            wait_until(lambda: self.view().character is not None, 2, "the character to come back")
            took = time.monotonic() - restored_at
            self.expect("follow", took <= 1.0, f"the character came back {took:.2f} s after "
                        f"'{title}' was restored")
        except Timeout:
            self.check(False, f"the character did not come back with '{title}'")

    def drag(self, title):
        """Drags the character aside with the real pointer, away from the window: it moves with
        the pointer, its balloon stays with it, and no repeat is heard. Returns where it stands
        after the drag, or None when it did not move."""
        v = self.view()
        if not self.check(v.character is not None, f"no character on {title} to drag"):
            return None
        c, frame = v.character.window.rect, v.screens[title].frame.rect
        dx = 100 if c.x + c.width / 2 >= frame.x + frame.width / 2 else -100
        dy = 60 if c.y + c.height / 2 >= frame.y + frame.height / 2 else -60
        if c.x + dx < 0 or c.right + dx > SCREEN.right:
            dx = -dx
        if c.y + dy < 0 or c.bottom + dy > SCREEN.bottom:
            dy = -dy
        x, y = c.x + c.width // 2, c.y + c.height // 2
        repeats = len(self.repeats())
        steps = ["mousemove", str(x), str(y), "sleep", "0.1", "mousedown", "1", "sleep", "0.1"]
        for i in range(1, 11):
            steps += ["mousemove", str(x + dx * i // 10), str(y + dy * i // 10), "sleep", "0.03"]
        self.desktop.xdotool(*steps, "sleep", "0.1", "mouseup", "1")
        self.rest_pointer()
        time.sleep(0.4)
        after = self.view()
        if not self.check(after.character is not None, "the character went away in a drag"):
            return None
        c2 = after.character.window.rect
        moved = (c2.x - c.x, c2.y - c.y)
        ok = abs(moved[0] - dx) <= 6 and abs(moved[1] - dy) <= 6
        self.expect("drag", ok, f"dragged by ({dx}, {dy}), the character moved by {moved}")
        if ok and after.balloon is not None:
            gap = onscreen.distance(after.balloon.body, after.character.body)
            self.expect("drag", gap <= 24, f"after the drag the balloon ({after.balloon.body}) "
                        f"stands {gap:.0f} px from the character ({after.character.body})")
        self.expect("drag", len(self.repeats()) == repeats,
                    f"the drag was taken for a click: the character said {self.repeats()[-1:]!r} "
                    "again")
        print(f"drag by ({dx}, {dy}): the character moved by {moved}", flush=True)
        self.shot(f"{SCREEN_NAMES[title]}-dragged")
        return c2 if ok else None

    def repeat_by_click(self, last):
        """A click on the quiet character says `last`, its last sentence, again."""
        self.wait_quiet()
        v = self.view()
        if not self.check(v.character is not None, "no character to click on"):
            return
        before = len(self.repeats())
        c = v.character.window.rect
        self.click_at(c.x + c.width // 2, c.y + c.height // 2)
        try:
            wait_until(lambda: len(self.repeats()) > before, 3, "the character to repeat")
        except Timeout:
            self.expect("repeat", False, f"a click on the character did not repeat {last!r}")
            return
        text = self.repeats()[-1]
        self.expect("repeat", text == last,
                    f"the click repeated {text!r}, not the last sentence {last!r}")
        self.wait_started(text, count=self.expected.count(text) + self.repeats().count(text))

    def burst(self, calc):
        """15 digit keys within 1.5 s: the character is silent within 4 s of the last key,
        having said the last key's word; the words still waiting are skipped."""
        keys = "123456789012345"
        centres = {k: a11y.centre(a11y.control(calc, k, "push button")) for k in set(keys)}
        self.wait_quiet()
        steps = []
        # mousedown and mouseup: xdotool's click waits 0.1 s after each.
        for k in keys:
            steps += ["mousemove", str(centres[k][0]), str(centres[k][1]), "mousedown", "1",
                      "sleep", "0.02", "mouseup", "1", "sleep", "0.065"]
        began = time.monotonic()
        self.desktop.xdotool(*steps[:-2], timeout=20)
        last_key = time.monotonic()
        self.rest_pointer()
        words = [DIGIT_WORDS[int(k)] for k in keys]
        self.expect_speech(*words, timeout=10)
        silent = self.wait_quiet(timeout=45)
        took = silent - last_key
        said = self.utterances()
        skipped = [t for _, kind, t in self.speech_events() if kind == "skip"]
        print(f"burst: 15 keys in {last_key - began:.2f} s; silent {took:.1f} s after the last; "
              f"{len(skipped)} words skipped", flush=True)
        self.expect("burst", took <= 4.0, f"after 15 keys in {last_key - began:.2f} s the "
                    f"character went on talking until {took:.1f} s after the last")
        self.expect("burst", bool(said) and said[-1][0] == words[-1],
                    f"the last word heard was {said[-1][0] if said else None!r}, not the last "
                    f"key's {words[-1]!r}")
        self.shot("calculadora-burst")

    def check_display(self, calc, text):
        """The calculator's display draws `text`, a long result, whole: as many digits as it
        has, no ellipsis in front (looked for in a screenshot)."""
        try:
            node = a11y.control(calc, text, "label", timeout=5)
        except Timeout as e:
            self.check(False, f"the display does not hold {text!r}: {e}")
            return
        box = node.queryComponent().getExtents(a11y.pyatspi.DESKTOP_COORDS)
        inside = Rect(box.x + 3, box.y + 3, box.width - 6, box.height - 6)
        path = self.shot("calculadora-100-7")
        onscreen.save_crop(path, Rect(box.x, box.y, box.width, box.height),
                           os.path.join(self.artefacts, "display-100-7.png"))
        whole, marks = onscreen.whole_number_shown(path, inside, text)
        print(f"display for {text!r}: marks {marks} (| digit, . dot)", flush=True)
        self.expect("display", whole, f"the display does not draw {text!r} whole: its marks are "
                    f"{marks} (| a digit, . a dot)")

    # -- reading the screens and the log ---------------------------------------------------

    def check_character_whole(self):
        """With the name box open, once the character has grown in, it is drawn whole: most of
        its outline's extents differ from the desktop around it. (marco's compositor once kept
        drawing it within the quarter-size outline it first had: 5 % of the extents.)"""
        time.sleep(1.0)
        v = self.view()
        if not self.check(v.character is not None and v.character.body is not None,
                          f"no character on view while the name box is open: {v}"):
            return
        path = self.shot("name-box-character")
        window, body = v.character.window.rect, v.character.body
        around = onscreen.gray_image(path, window)
        ring = around[0] + around[-1] + [row[0] for row in around] + [row[-1] for row in around]
        desktop = max(set(ring), key=ring.count)
        drawn = onscreen.gray_image(path, body)
        share = sum(abs(g - desktop) > 8 for row in drawn for g in row) / (body.width * body.height)
        print(f"character with the name box open: {share:.0%} of {body} drawn", flush=True)
        self.check(share >= 0.6, f"with the name box open the character is drawn over only "
                   f"{share:.0%} of its outline {body}")

    def check_window_icon(self, title):
        """The addition screen carries the program's icon, built into the program."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               env=self.desktop.environment(), capture_output=True, text=True,
                               timeout=10).stdout.split()
        if not self.check(bool(found), f"no X window titled {title!r}"):
            return
        prop = subprocess.run(["xprop", "-id", found[0], "_NET_WM_ICON"],
                              env=self.desktop.environment(), capture_output=True, text=True,
                              timeout=10).stdout
        self.check("_NET_WM_ICON(CARDINAL)" in prop, f"the window {title!r} has no icon")

    def check_window_hints(self, title):
        """The screen's window asks for a fixed size, no maximise button and, but for the
        calculator, a minimise button; the window manager, if there is one, then offers
        neither maximising nor resizing, and keeps minimise and close. (openbox 3.6 still draws a
        maximise button beside a minimise button, whatever the hints say: clicking it does
        nothing.)"""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               env=self.desktop.environment(), capture_output=True, text=True,
                               timeout=10).stdout.split()
        if not self.check(bool(found), f"no X window titled {title!r}"):
            return
        hints = read_window_hints(self.desktop, found[0])
        print(f"window hints of {title}: {hints}", flush=True)
        minimise = title != "Calculadora"
        self.check(hints["min"] is not None and hints["min"] == hints["max"],
                   f"{title}: the size hints are not fixed: minimum {hints['min']}, maximum "
                   f"{hints['max']}")
        functions, decorations = hints["motif"]
        self.check(not functions & MWM_FUNC_MAXIMIZE and not decorations & MWM_DECOR_MAXIMIZE,
                   f"{title}: the Motif hints offer maximising (functions 0x{functions:x}, "
                   f"decorations 0x{decorations:x})")
        self.check(bool(functions & MWM_FUNC_MINIMIZE) == minimise
                   and bool(decorations & MWM_DECOR_MINIMIZE) == minimise,
                   f"{title}: the Motif hints {'do not offer' if minimise else 'offer'} "
                   f"minimising (functions 0x{functions:x}, decorations 0x{decorations:x})")
        self.check(bool(functions & MWM_FUNC_CLOSE),
                   f"{title}: the Motif hints do not offer closing (functions 0x{functions:x})")
        if self.args.wm == "none":
            return
        allowed = hints["allowed"]
        offered = {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                   "_NET_WM_ACTION_RESIZE"} & allowed
        self.check(not offered, f"{title}: the window manager offers {sorted(offered)}")
        kept = {"_NET_WM_ACTION_CLOSE"} | ({"_NET_WM_ACTION_MINIMIZE"} if minimise else set())
        self.check(kept <= allowed,
                   f"{title}: the window manager does not offer {sorted(kept - allowed)}")

    def read_problem(self, first, second):
        """Reads the operands from the boxes and checks the question asked with them."""
        question = self.spoken()[-1][1] if self.spoken() else ""
        a = int(a11y.wait_text(first, lambda t: t.isdigit(), 5, "a digit in the first box"))
        b = int(a11y.wait_text(second, lambda t: t.isdigit(), 5, "a digit in the second box"))
        self.check(question == f"Quanto é  {a} mais  {b} ?",
                   f"the question {question!r} does not ask the boxes' {a} + {b}")
        return a, b

    def expect_question(self, timeout):
        """Waits for the next request to be a question; returns its text."""
        self.expected.append(None)  # placeholder until the question is known
        count = len(self.expected)
        try:
            wait_until(lambda: len(self.spoken()) >= count, timeout, "the next question")
        except Timeout:
            raise CheckFailed(f"no new question after {self.expected[-2]!r}") from None
        text = self.spoken()[count - 1][1]
        self.check(text.startswith("Quanto é  ") and text.endswith(" ?"),
                   f"expected a question, got {text!r}")
        self.expected[count - 1] = text
        return text

    def check_utterances(self):
        """Every request was spoken in the order asked, to its end or, when cut, to the end of a
        word, or dropped while it waited (never a result, unless its screen was closed); with
        sound, sound reached the null sink while each was being spoken."""
        waiting, problems = self.replay_queue()
        self.check(not problems, "the speech log breaks the queue's order:\n  " +
                   "\n  ".join(problems))
        self.check(not waiting, f"asked for, but never spoken nor dropped: {waiting!r}")
        # Neither a key nor "Off" drops a result; a screen whose window is closed drops what it
        # still had to say, results too.
        skipped, leaving = [], False
        for _, kind, text in self.speech_events():
            if kind == "unload":
                leaving = True
            elif kind == "cut":
                continue
            elif kind == "skip":
                if not leaving:
                    skipped.append(text)
            else:
                leaving = False
        results = [t for t in skipped if t.startswith(" ") or "ao quadrado" in t
                   or t.startswith("Raiz quadrada de")]
        self.check(not results, f"results were dropped unheard: {results!r}")
        # A sentence cut (a question answered, a screen left) ends at its next word: within the
        # longest word's time ("Multiplicação!" takes about 1.6 s).
        events = self.speech_events()
        for i, (t, kind, text) in enumerate(events):
            if kind != "cut":
                continue
            end = next((t2 for t2, k2, x2 in events[i:] if k2 == "utterance end" and x2 == text),
                       None)
            self.check(end is not None and end - t <= 2.0,
                       f"{text!r} went on {'to no end' if end is None else f'{end - t:.2f} s'} "
                       "after it was cut")
        spoken = self.utterances()
        if not self.recording:
            return
        # A server that ended during the run explains the silence that follows.
        ended = self.desktop.sound_server_running()
        self.check(ended is None, f"the private sound server ended during the run: {ended}")
        silent = []
        for text, start, end in spoken:
            peak = self.recording.peak(start - 0.05, end + 0.3)
            if peak <= 0.02:
                silent.append(f"{text!r} (peak {peak:.4f})")
        self.check(not silent, "no sound while saying " + ", ".join(silent))
        print(f"sound heard for {len(spoken) - len(silent)} of {len(spoken)} utterances",
              flush=True)


def install(build, destdir, prefix, bindir):
    """Installs the build under a staging root (DESTDIR), laid out as it would be in `prefix`,
    and returns the installed program."""
    result = subprocess.run(["cmake", "--install", build], env={**os.environ, "DESTDIR": destdir},
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise CheckFailed("cmake --install failed:\n" + result.stdout + result.stderr)
    program = os.path.join(destdir + prefix, bindir, "bolachim")
    if not os.access(program, os.X_OK):
        raise CheckFailed(f"the install has no program at {program}")
    return program


def play(args, desktop, scratch, make_session):
    """Installs the build under `scratch`, starts `desktop`, and runs the session that
    `make_session(program)` makes; a failed check or a bounded wait that ran out is recorded with
    a screenshot. The desktop is stopped, and its logs kept in the artefacts, on every way out.
    Returns the session, or None when it never began."""
    session = None
    try:
        program = install(args.build, os.path.join(scratch, "root"), args.prefix, args.bindir)
        desktop.start()
        session = make_session(program)
        session.run()
    except (CheckFailed, Timeout, headless.ServerFailed) as e:
        print("FAIL:", e, flush=True)
        if session is not None:
            session.failures.append(str(e))
            try:
                session.shot("failure")
            except Exception:
                pass
    finally:
        signal.alarm(0)
        survivors = desktop.stop()
        if survivors and session is not None:
            session.check(False, "still running after the run: " + ", ".join(survivors))
        desktop.keep_logs(args.artifacts)
        shutil.rmtree(scratch, ignore_errors=True)
    return session


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--prefix", default="/usr/local", help="the build's install prefix")
    parser.add_argument("--bindir", default="bin")
    parser.add_argument("--sound", dest="sound", action="store_true", default=True)
    parser.add_argument("--no-sound", dest="sound", action="store_false")
    parser.add_argument("--sound-server", choices=["pulseaudio", "pipewire"],
                        default=headless.sound_server())
    parser.add_argument("--wm", choices=sorted(headless.WINDOW_MANAGERS), default="none")
    parser.add_argument("--theme", choices=["none", "gtk3"], default="none")
    parser.add_argument("--checks", default="landed",
                        help="the behaviour checks that count: landed (default), all, or names "
                             "from " + ", ".join(CHECKS) + ", separated by commas")
    args = parser.parse_args()
    if args.checks == "landed":
        args.checks = set(LANDED)
    elif args.checks == "all":
        args.checks = set(CHECKS)
    else:
        args.checks = set(filter(None, args.checks.split(",")))
        unknown = args.checks - set(CHECKS)
        if unknown:
            parser.error("unknown checks: " + ", ".join(sorted(unknown)))

    os.environ["BOLACHIM_SOUND_SERVER"] = args.sound_server
    sound_part = "pipewire" if args.sound_server == "pipewire" else "sound"
    parts = (["x", "framebuffer", "dbus", "a11y"] + ([sound_part] if args.sound else [])
             + headless.WINDOW_MANAGERS[args.wm])
    missing = headless.missing_tools(parts) + [t for t in ("xdotool", "cmake")
                                               if not shutil.which(t)]
    if args.theme != "none" and not headless.platform_theme_installed(args.theme):
        missing.append(f"Qt's {args.theme} platform theme")
    global a11y
    a11y = headless.load_a11y(missing)
    if missing:
        print("SKIP: missing " + ", ".join(missing))
        return SKIP

    headless.fresh_folder(args.artifacts)
    scratch = tempfile.mkdtemp(prefix="bolachim-e2e.")

    headless.start_watchdog(WATCHDOG_SECONDS, CheckFailed, (signal.SIGTERM, signal.SIGINT))

    desktop = headless.Desktop(os.path.join(scratch, "desktop"), sound=args.sound, wm=args.wm,
                               framebuffer=True)
    os.makedirs(desktop.root)

    def make_session(program):
        # pyatspi finds the accessibility bus through this process's environment.
        os.environ.update(desktop.environment())
        return Session(args, desktop, program, args.artifacts)
    try:
        session = play(args, desktop, scratch, make_session)
    except Exception:
        traceback.print_exc()
        return 1
    if session is None:
        return 1

    print(f"artefacts: {args.artifacts}")
    print("checks counted: " + (", ".join(sorted(args.checks)) or "none of " + ", ".join(CHECKS)))
    if session.notes:
        print(f"{len(session.notes)} note(s) from checks not counted:")
        for note in session.notes:
            print("  " + note)
    if session.failures:
        print(f"{len(session.failures)} check(s) failed")
        return 1
    print("the session went as a child would play it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
