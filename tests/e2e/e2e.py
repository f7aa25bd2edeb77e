#!/usr/bin/python3
"""End-to-end test of the installed Bolachim on a real X server and a real sound server.

Installs the build into a staging root (DESTDIR), starts a private desktop (Xvfb, D-Bus, AT-SPI
and, with --sound, PulseAudio with a null sink) and plays one session as a child would: types a
name into the name box, answers one addition right and one wrong by reading the operand boxes,
opens the calculator and computes 7 + 5, goes back and leaves with "Sair". It checks the texts
spoken, in order (the bolachim.speech log), that sound reaches the sound server while each one is
spoken (with --sound), that the program ends with status 0 about 5 seconds after "Sair", and
saves a screenshot of each screen (and the recording) into the artefacts folder.

    e2e.py --build BUILD_DIR --artifacts DIR [--sound | --no-sound]
           [--wm none | openbox | openbox-picom]

--wm runs the desktop with a window manager (openbox), and a compositor on it (picom), as a
child's desktop has; without, the X server is bare.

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
from headless import Timeout, wait_until  # noqa: E402

SKIP = 77
WATCHDOG_SECONDS = 240
CHILD_NAME = "Ana"

# Utterance start and end, as the speech module logs them; the text is a JSON string.
UTTERANCE = re.compile(r'bolachim\.speech: utterance (start|end)\w*:? (".*")\s*$')
# A request dropped before it began (a calculator key word the next key made stale).
SKIPPED = re.compile(r'bolachim\.speech: skip: (".*")\s*$')


class CheckFailed(Exception):
    pass


class Session:
    def __init__(self, args, desktop, program, artefacts):
        self.args, self.desktop, self.program, self.artefacts = args, desktop, program, artefacts
        self.expected = []  # the texts that must be spoken, in order
        self.failures = []
        self.shots = 0
        self.recording = None
        self.proc = None
        self.log = None

    # -- helpers ---------------------------------------------------------------------------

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

    def click(self, node):
        x, y = a11y.centre(node)
        # No --sync: it hangs when the pointer is already there.
        self.desktop.xdotool("mousemove", str(x), str(y))
        time.sleep(0.05)
        self.desktop.xdotool("click", "1")

    def type_into(self, node, text):
        self.click(node)
        time.sleep(0.15)
        self.desktop.xdotool("type", "--delay", "40", text)
        a11y.wait_text(node, lambda t: t == text, 5, f"{text!r} in the text box")

    def press_enter(self):
        self.desktop.xdotool("key", "Return")

    # -- the session -----------------------------------------------------------------------

    def run(self):
        env = self.desktop.environment({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_LOGGING_RULES": "bolachim.speech.debug=true;bolachim.screens.debug=true",
        })
        if self.args.sound:
            self.recording = self.desktop.record(os.path.join(self.artefacts, "sound.wav"))
        self.proc = self.desktop.spawn("bolachim", [self.program], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.log = headless.LineLog(self.proc.stdout, os.path.join(self.artefacts, "program.log"))

        app = a11y.application("bolachim", timeout=30)

        # The welcome: the name box opens while the character asks the name.
        self.expect_speech("Qual o seu nome?", timeout=30)
        somar = a11y.window(app, "Somar")
        box = a11y.dialog(app)
        self.shot("name-box")
        self.check_window_icon("Somar")
        self.type_into(a11y.control(box, role_name="text"), CHILD_NAME)
        self.press_enter()
        self.expect_speech(f"Olá {CHILD_NAME}. Eu sou o Bolachim.",
                           "Vamos brincar um pouco com Soma!")
        # A child answers once the question has been heard.
        self.wait_spoken_out(self.expect_question(timeout=20), timeout=30)

        # One answer right, one wrong, each read from the operand boxes.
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
            # The next problem comes after the 5-second feedback pause.
            question = self.expect_question(timeout=15)
            waited = self.spoken()[len(self.expected) - 1][0] - said_at
            self.wait_spoken_out(question, timeout=30)
            self.check(4.5 <= waited <= 8.0,
                       f"the next problem came {waited:.1f} s after the feedback, not about 5 s")
        self.read_problem(first, second)

        # The calculator: 7 + 5 = 12, every key spoken.
        self.click(a11y.control(somar, "Calcular", "push button"))
        self.expect_speech("Calculadora")
        calc = a11y.window(app, "Calculadora")
        keys = [("7", "Sete"), ("+", "Mais"), ("5", "Cinco")]
        for caption, word in keys:
            self.click(a11y.control(calc, caption, "push button"))
            self.expect_speech(word)
        self.click(a11y.control(calc, "=", "push button"))
        self.expect_speech("Igual a ", " 12")
        self.wait_spoken_out(" 12")
        try:
            a11y.control(calc, "12", "label", timeout=5)  # a label's name is its text
        except Timeout as e:
            self.check(False, f"the display does not show 12: {e}")
        self.shot("calculadora")

        # Off leads back to the addition screen, which says nothing; Sair says goodbye.
        self.click(a11y.control(calc, "Off", "push button"))
        somar = a11y.window(app, "Somar")
        time.sleep(0.5)
        self.shot("somar-back")
        self.check(len(self.spoken()) == len(self.expected),
                   "something was said on the way back from the calculator: "
                   f"{[s for _, s in self.spoken()][len(self.expected):]!r}")
        left_at = time.monotonic()
        self.click(a11y.control(somar, "Sair", "push button"))
        self.expect_speech(f"Tchau {CHILD_NAME}")
        self.shot("tchau")
        try:
            status = self.proc.wait(15)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the program was still running 15 s after 'Sair'") from None
        took = time.monotonic() - left_at
        self.check(status == 0, f"the program ended with status {status}, not 0")
        self.check(4.5 <= took <= 9.0,
                   f"the program ended {took:.1f} s after 'Sair', not about 5 s")
        self.log.join()

        said = [s for _, s in self.spoken()]
        self.check(said == self.expected,
                   f"spoken texts differ:\n  expected {self.expected!r}\n  spoken   {said!r}")
        if self.recording:
            self.recording.stop()
        self.check_utterances()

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
            t = wait_until(lambda: self.spoken()[count - 1][0]
                           if len(self.spoken()) >= count else None,
                           timeout, "the next question")
        except Timeout:
            raise CheckFailed("no new question after the feedback") from None
        text = self.spoken()[count - 1][1]
        self.check(text.startswith("Quanto é  ") and text.endswith(" ?"),
                   f"expected a question, got {text!r}")
        self.expected[count - 1] = text
        return text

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

    def requests_left(self):
        """The positions of the speak requests that were not dropped before they began. A start
        or a skip takes the first waiting request with its text."""
        requests, waiting, dropped = [], [], set()
        for _, line in list(self.log.lines):
            if m := headless.SPEAK.search(line):
                requests.append(json.loads(m.group(1)))
                waiting.append(len(requests) - 1)
                continue
            m = UTTERANCE.search(line)
            start = m and m.group(1) == "start"
            skip = SKIPPED.search(line)
            if start or skip:
                text = json.loads((m if start else skip).group(2 if start else 1))
                for i in waiting:
                    if requests[i] == text:
                        waiting.remove(i)
                        if skip:
                            dropped.add(i)
                        break
        return [i for i in range(len(requests)) if i not in dropped]

    def wait_spoken_out(self, text, timeout=20):
        """Waits until the latest request of `text` has been spoken to its end."""
        needed = self.expected.count(text)
        wait_until(lambda: sum(u[0] == text for u in self.utterances()) >= needed, timeout,
                   f"the character to finish saying {text!r}")

    def check_utterances(self):
        """Every text asked for was spoken to its end, in order; with sound, sound reached the
        null sink while each was being spoken."""
        spoken = self.utterances()
        texts = [u[0] for u in spoken]
        expected = [self.expected[i] for i in self.requests_left() if i < len(self.expected)]
        self.check(texts == expected,
                   f"utterances differ from the requests:\n  requested {self.expected!r}\n"
                   f"  spoken    {texts!r}")
        if not self.recording:
            return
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--prefix", default="/usr/local", help="the build's install prefix")
    parser.add_argument("--bindir", default="bin")
    parser.add_argument("--sound", dest="sound", action="store_true", default=True)
    parser.add_argument("--no-sound", dest="sound", action="store_false")
    parser.add_argument("--wm", choices=sorted(headless.WINDOW_MANAGERS), default="none")
    args = parser.parse_args()

    parts = (["x", "framebuffer", "dbus", "a11y"] + (["sound"] if args.sound else [])
             + headless.WINDOW_MANAGERS[args.wm])
    missing = headless.missing_tools(parts) + [t for t in ("xdotool", "cmake")
                                               if not shutil.which(t)]
    try:
        global a11y
        import a11y
    except ImportError as e:
        missing.append(f"python3-pyatspi ({e})")
    if missing:
        print("SKIP: missing " + ", ".join(missing))
        return SKIP

    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)
    scratch = tempfile.mkdtemp(prefix="bolachim-e2e.")

    def give_up(signum, frame):
        raise CheckFailed(f"watchdog: the run took longer than {WATCHDOG_SECONDS} s"
                          if signum == signal.SIGALRM else f"stopped by signal {signum}")
    signal.signal(signal.SIGALRM, give_up)
    signal.signal(signal.SIGTERM, give_up)
    signal.signal(signal.SIGINT, give_up)
    signal.alarm(WATCHDOG_SECONDS)

    desktop = headless.Desktop(os.path.join(scratch, "desktop"), sound=args.sound, wm=args.wm,
                               framebuffer=True)
    os.makedirs(desktop.root)
    session = None
    try:
        program = install(args.build, os.path.join(scratch, "root"), args.prefix, args.bindir)
        desktop.start()
        # pyatspi finds the accessibility bus through this process's environment.
        os.environ.update(desktop.environment())
        session = Session(args, desktop, program, args.artifacts)
        session.run()
    except (CheckFailed, Timeout) as e:
        print("FAIL:", e, flush=True)
        if session is not None:
            session.failures.append(str(e))
            try:
                session.shot("failure")
            except Exception:
                pass
        else:
            return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        signal.alarm(0)
        survivors = desktop.stop()
        if survivors and session is not None:
            session.check(False, "still running after the run: " + ", ".join(survivors))
        for name in os.listdir(desktop.root) if os.path.isdir(desktop.root) else []:
            if name.endswith(".log"):
                shutil.copy(os.path.join(desktop.root, name), args.artifacts)
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"artefacts: {args.artifacts}")
    if session.failures:
        print(f"{len(session.failures)} check(s) failed")
        return 1
    print("the session went as a child would play it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
