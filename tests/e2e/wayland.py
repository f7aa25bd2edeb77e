#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the installed Bolachim as a Wayland client, on a desktop with no XWayland.

Installs the build into a staging root (DESTDIR), starts a Wayland compositor (weston, or mutter
nested) in a window of a private Xvfb as large as its screen, with a private D-Bus, and plays a
session with the keyboard alone, as a child would (xdotool types into the compositor's window,
which hands the keys to the window it has focused):

- the name box: the name is typed into it (the greeting says it);
- three additions answered right, the first right after the name box has closed (the praise says
  that the keys reached the answer box);
- Alt+C opens the calculator: 7 + 5 typed and Enter (its result is said); Alt+O leads back, and the
  problem left open is answered (the keys are back in the answer box).

On each screen, while the character speaks, a screenshot (read from the X server's framebuffer:
what the compositor draws) must show the character and its balloon, clear of the window on view:
a Wayland client cannot place or raise its windows, so the character is a popup of that window,
which the compositor keeps above it (whole, or cut by the screen's edge where the compositor put
the window so that the place beside it falls off the screen: weston keeps no popup on the screen). The program's log and the screenshots go to the artefacts
folder.

    wayland.py --build BUILD_DIR --artifacts DIR --compositor weston | mutter-wayland

Exits 0 on success, 1 on a failed check, 77 when a tool it needs is missing (CTest: skipped). Every
wait is bounded, a watchdog ends a stuck run, and every process it started is stopped by its
process id on every way out.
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402
import onscreen  # noqa: E402
from e2e import CheckFailed, Run, play  # noqa: E402
from headless import Rect, Timeout, wait_until  # noqa: E402

SKIP = 77
WATCHDOG_SECONDS = 200
CHILD_NAME = "Ana"
SCREEN = Rect(0, 0, 1280, 1024)
QUESTION = re.compile(r"^Quanto é  (\d+) mais  (\d+) \?$")

# What the eye finds on a screenshot: each screen's own background, the character's green body
# and the balloon's paper (the art's and the program's colours).
SCREEN_COLOURS = {"Somar": (255, 0, 0), "Calculadora": (128, 128, 255)}
PAPER = (255, 253, 243)


def is_character_green(r, g, b):
    return 120 <= r <= 200 and g >= 185 and 90 <= b <= 175 and g - r >= 40


class Picture:
    """A screenshot's pixels, and where colours are found in it."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                              capture_output=True, timeout=30).stdout
        self.pixels = data
        self.width, self.height = SCREEN.width, SCREEN.height

    def box(self, matches, step=2, within=None, outside=None):
        """The rectangle holding the pixels for which `matches(r, g, b)` holds (sampled every
        `step` pixels, `within` a rectangle and not `outside` another, when given), and how many
        were found."""
        left = top = None
        right = bottom = count = 0
        p = self.pixels
        for y in range(0, self.height, step):
            row = y * self.width * 3
            for x in range(0, self.width, step):
                if within is not None and not within.contains(x, y):
                    continue
                if outside is not None and outside.contains(x, y):
                    continue
                i = row + x * 3
                if matches(p[i], p[i + 1], p[i + 2]):
                    count += 1
                    left = x if left is None else min(left, x)
                    top = y if top is None else min(top, y)
                    right, bottom = max(right, x), max(bottom, y)
        if left is None:
            return None, 0
        return Rect(left, top, right - left + step, bottom - top + step), count


class Session(Run):
    def __init__(self, args, desktop, program, artefacts):
        super().__init__(args, desktop, program, artefacts)
        self.said = 0  # speak requests looked at so far

    def keys(self, *args):
        self.desktop.xdotool(*args)

    def next_speech(self, predicate, timeout, what):
        """Waits for the next speak request that satisfies `predicate` (skipping others); returns
        its text."""
        def found():
            spoken = self.log.spoken()
            for i in range(self.said, len(spoken)):
                if predicate(spoken[i][1]):
                    self.said = i + 1
                    return spoken[i][1]
            return None
        try:
            return wait_until(found, timeout, what)
        except Timeout:
            raise CheckFailed(f"{what}: never said; so far it said "
                              f"{[t for _, t in self.log.spoken()]!r}") from None

    def check_stage(self, title, label):
        """A screenshot while the character speaks on the screen `title`: the window, the
        character and its balloon are all on view, the character and the balloon clear of the
        window's background."""
        time.sleep(0.8)  # the character grows in and its balloon opens
        path = self.shot(label)
        picture = Picture(path)
        colour = SCREEN_COLOURS[title]
        window, _ = picture.box(lambda r, g, b: (r, g, b) == colour)
        if not self.check(window is not None, f"the window '{title}' is not on view"):
            return
        # The window's frame (its title bar holds the program's icon, green too) is left out.
        frame = Rect(window.x - 8, window.y - 40, window.width + 16, window.height + 48)
        character, green = picture.box(is_character_green, outside=frame)
        balloon, paper = picture.box(lambda r, g, b: (r, g, b) == PAPER, outside=frame)
        _, covered = picture.box(lambda r, g, b: is_character_green(r, g, b)
                                 or (r, g, b) == PAPER, within=window)
        print(f"{title}: window {window}, character {character} ({green} samples), balloon "
              f"{balloon} ({paper} samples); {covered} samples of them over the window",
              flush=True)
        # Whole (about 950 samples of its green), or cut by the screen's edge only: the program
        # cannot know where the compositor put the window, and weston (unlike mutter) leaves a
        # popup where it was asked, also off the screen.
        at_edge = character is not None and (character.x <= 2 or character.y <= 2
                                             or character.right >= SCREEN.right - 2
                                             or character.bottom >= SCREEN.bottom - 2)
        self.check(green >= 800 or (green >= 100 and at_edge),
                   f"on '{title}' the character is not on view ({green} samples of its green "
                   f"beside the window, at {character})")
        self.check(paper >= 300 or (paper >= 50 and at_edge),
                   f"on '{title}' the balloon is not on view ({paper} samples of its paper "
                   "beside the window)")
        self.check(covered <= 20, f"on '{title}' the character or its balloon covers the window "
                   f"({window}): {covered} samples of their colours there")
        # The window with the character and its balloon, for a picture of the screen.
        parts = [r for r in (window, character, balloon) if r is not None]
        left = max(0, min(r.x for r in parts) - 16)
        top = max(0, min(r.y for r in parts) - 16)
        right = min(SCREEN.right, max(r.right for r in parts) + 16)
        bottom = min(SCREEN.bottom, max(r.bottom for r in parts) + 16)
        onscreen.save_crop(path, Rect(left, top, right - left, bottom - top),
                           os.path.join(self.artefacts, f"{label}-cut.png"))

    def answer(self, question, label=None):
        """Types the answer to `question` and Enter; the praise must come."""
        a, b = map(int, QUESTION.match(question).groups())
        self.keys("type", "--delay", "60", str(a + b))
        self.keys("key", "Return")
        praise = f"Correto, parabéns!\r\nRealmente {a} mais {b} é {a + b}"
        self.next_speech(lambda t: t.startswith("Correto") or t.startswith("Não"), 10,
                         f"the praise for {a} + {b} (the keys must reach the answer box)")
        said = self.log.spoken()[self.said - 1][1]
        self.check(said == praise, f"the answer to {a} + {b} was judged: {said!r}")
        if label:
            self.check_stage("Somar", label)

    def run(self):
        env = self.desktop.environment({
            "QT_QPA_PLATFORM": "wayland",
            "QT_LOGGING_RULES": "bolachim.speech.debug=true;bolachim.screens.debug=true;"
                                "bolachim.drills.debug=true;bolachim.calculator.debug=true",
            "QT_QPA_PLATFORMTHEME": "generic",
        })
        # A Wayland desktop without XWayland: no X server for the program.
        env.pop("DISPLAY", None)
        # WAYLAND_DEBUG=client in the test's environment logs the protocol into program.log.
        if os.environ.get("WAYLAND_DEBUG"):
            env["WAYLAND_DEBUG"] = os.environ["WAYLAND_DEBUG"]
        # The keys go to the compositor's window: the pointer rests on it, where no window opens.
        self.keys("mousemove", str(SCREEN.right - 4), str(SCREEN.bottom - 4))
        self.proc = self.desktop.spawn("bolachim", [self.program], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.log = headless.LineLog(self.proc.stdout, os.path.join(self.artefacts, "program.log"))

        self.next_speech(lambda t: t == "Qual o seu nome?", 30, "the question for the name")
        time.sleep(1.5)
        self.shot("name-box")
        self.keys("type", "--delay", "60", CHILD_NAME)
        self.keys("key", "Return")
        self.next_speech(lambda t: t == f"Olá {CHILD_NAME}. Eu sou o Bolachim.", 10,
                         "the greeting (the name must reach the name box)")
        for n in range(3):
            question = self.next_speech(QUESTION.match, 20, "a question")
            # Once the question is heard (the first after the greeting and the announcement): weston
            # hands the keyboard to the window under a closed box only after the box has faded
            # away, and keys typed meanwhile reach no window at all.
            wait_until(lambda: any(line.endswith("utterance start: " + json.dumps(question,
                                                                                   ensure_ascii=False))
                                   for _, line in list(self.log.lines)), 30,
                       f"the character to begin saying {question!r}")
            time.sleep(0.5)
            self.answer(question, label="somar-praise" if n == 0 else None)
        question = self.next_speech(QUESTION.match, 20, "a question")

        self.keys("key", "alt+c")
        self.next_speech(lambda t: t == "Calculadora", 10, "'Calculadora' (Alt+C)")
        time.sleep(1.0)
        self.keys("type", "--delay", "250", "7+5")
        self.keys("key", "Return")
        self.next_speech(lambda t: t == " 12", 10, "the result of 7 + 5")
        self.check_stage("Calculadora", "calculadora")
        lines = len(self.log.lines)
        self.keys("key", "alt+o")
        self.log.wait_for(lambda line: line.endswith("bolachim.screens: show frmSomar"), 10,
                          "the addition screen to come back (Alt+O)", start=lines)
        time.sleep(1.0)
        self.answer(question, label="somar-back")
        self.shot("end")

        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.check(False, "the program did not end on SIGTERM")
        self.log.join()
        errors = [line for _, line in self.log.lines
                  if "Protocol error" in line or "error in client communication" in line]
        self.check(not errors, f"the compositor broke the connection: {errors!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--prefix", default="/usr/local", help="the build's install prefix")
    parser.add_argument("--bindir", default="bin")
    parser.add_argument("--compositor", choices=sorted(headless.WAYLAND_COMPOSITORS),
                        default="weston")
    args = parser.parse_args()

    parts = ["x", "framebuffer", "dbus"] + headless.WINDOW_MANAGERS[args.compositor]
    missing = headless.missing_tools(parts) + [t for t in ("xdotool", "cmake")
                                               if not shutil.which(t)]
    if missing:
        print("SKIP: missing " + ", ".join(missing))
        return SKIP

    headless.fresh_folder(args.artifacts)
    scratch = tempfile.mkdtemp(prefix="bolachim-wayland.")
    headless.start_watchdog(WATCHDOG_SECONDS, CheckFailed, (signal.SIGTERM, signal.SIGINT))
    desktop = headless.Desktop(os.path.join(scratch, "desktop"), sound=False, a11y=False,
                               wm=args.compositor, framebuffer=True)
    os.makedirs(desktop.root)
    session = play(args, desktop, scratch,
                   lambda program: Session(args, desktop, program, args.artifacts))
    if session is None:
        return 1

    print(f"artefacts: {args.artifacts}")
    if session.failures:
        print(f"{len(session.failures)} check(s) failed")
        return 1
    print(f"the session went as a child would play it, under {args.compositor}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
