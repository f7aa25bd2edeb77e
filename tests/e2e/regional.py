#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The calculator on a Brazilian desktop and on an English one, played from outside.

Starts the program on a private desktop (Xvfb, D-Bus, AT-SPI, no sound server) under
LANG=pt_BR.UTF-8, whose decimal separator is ",", and again under LANG=C.UTF-8 ("."). With the
real keyboard (xdotool) and, for the keys that have no key of their own, the real pointer, it
chains keys after results that have a fraction and checks what the display shows after each step:
every result is shown with the desktop's separator and read back whole by the next key. Where
the C library has no Brazilian locale, one is built with localedef into the scratch folder, so
the program runs with the C library's decimal comma as such a desktop has it.

    regional.py --program BUILD/bin/bolachim --artifacts DIR

Screenshots of the calculator after each chain go to DIR. Exits 0 on success, 1 on a failed
check, 77 when a tool it needs is missing (CTest: skipped).
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source folders clean

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402
from headless import Timeout, wait_until  # noqa: E402

WATCHDOG_SECONDS = 200

# Chains of keys, each from a cleared calculator: typed text (xdotool type) or a button clicked
# by its accessible name, then the display written as on a "," desktop.
CHAINS = [
    ("a quarter times 2", [("1/4=", "0,25"), ("*2=", "0,5")]),
    ("a third plus 1", [("1/3=", "0,333333333333333"), ("+1=", "1,33333333333333")]),
    ("the square of the square root of 2",
     [("2", "2"), (["Raiz quadrada"], "1,4142135623731"), (["Ao quadrado"], "2,00000000000001")]),
    ("a sign-changed quarter plus 1",
     [("1/4=", "0,25"), (["Trocar o sinal"], "-0,25"), ("+1=", "0,75")]),
    ("37 degrees Celsius, a second point typed, plus 1",
     [("37", "37"), (["Celsius para Fahrenheit"], "98,6"), (".5", "98,6.5"), ("+1=", "99,6")]),
    ("a running total taken by equals", [("1/2+", "0,5"), ("=", "1")]),
]

# Each desktop: its LANG and its decimal separator.
DESKTOPS = [("pt_BR.UTF-8", ","), ("C.UTF-8", ".")]


class CheckFailed(Exception):
    pass


def brazilian_locale_path(scratch):
    """A LOCPATH under which the C library has pt_BR.UTF-8, or None when it has it already."""
    probe = subprocess.run(["locale", "-a"], capture_output=True, text=True, timeout=10)
    if any(line.lower() in ("pt_br.utf8", "pt_br.utf-8") for line in probe.stdout.split()):
        return None
    path = os.path.join(scratch, "locales")
    os.makedirs(path)
    built = subprocess.run(["localedef", "-i", "pt_BR", "-f", "UTF-8",
                            os.path.join(path, "pt_BR.UTF-8")],
                           capture_output=True, text=True, timeout=60)
    # localedef exits 1 on warnings about the source; the locale is written all the same.
    if not os.path.isdir(os.path.join(path, "pt_BR.UTF-8")):
        raise CheckFailed(f"localedef could not build pt_BR.UTF-8: {built.stderr.strip()}")
    return path


def display(calc):
    """The calculator's display text: its one label's name."""
    for node in a11y._walk(calc):
        if node is not calc and a11y.role(node) == "label" and a11y.showing(node):
            return a11y.name(node)
    raise CheckFailed("the calculator has no display")


def play(program, desktop, lang, separator, locpath, artefacts, failures):
    def check(ok, message):
        if not ok:
            failures.append(message)
            print("FAIL:", message, flush=True)

    extra = {"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "LANG": lang}
    if locpath and lang.startswith("pt_BR"):
        extra["LOCPATH"] = locpath
    proc = desktop.spawn(f"bolachim-{lang}", [program], env=desktop.environment(extra))
    try:
        app = a11y.application("bolachim", timeout=30)
        box = a11y.dialog(app)
        a11y.control(box, role_name="text").queryEditableText().setTextContents("Ana")
        a11y.control(box, "OK", "push button").queryAction().doAction(0)
        somar = a11y.window(app, "Somar")
        a11y.control(somar, "Calcular", "push button").queryAction().doAction(0)
        calc = a11y.window(app, "Calculadora")
        wait_until(lambda: display(calc) == "0", 10, "the calculator showing 0")
        # A click on the display gives the window the keyboard on a desktop with no window manager.
        x, y = a11y.centre(a11y.control(calc, "0", "label"))
        desktop.xdotool("mousemove", str(x), str(y), "click", "1")

        for number, (name, steps) in enumerate(CHAINS):
            desktop.xdotool("key", "Escape")  # CE
            wait_until(lambda: display(calc) == "0", 5, "CE showing 0")
            shown = []
            for keys, expected in steps:
                if isinstance(keys, list):
                    for button in keys:
                        cx, cy = a11y.centre(a11y.control(calc, button, "push button"))
                        desktop.xdotool("mousemove", str(cx), str(cy), "click", "1")
                        # The pointer away again, so the next typed keys reach the window alone.
                        desktop.xdotool("mousemove", str(x), str(y))
                else:
                    desktop.xdotool("type", "--delay", "60", keys)
                want = expected.replace(",", separator)
                try:
                    wait_until(lambda: display(calc) == want, 5, f"the display showing {want!r}")
                except Timeout:
                    pass
                got = display(calc)
                shown.append(got)
                check(got == want, f"{lang}: {name}: after {keys!r} the display shows {got!r}, "
                                   f"not {want!r}")
            print(f"{lang}: {name}: {' → '.join(shown)}", flush=True)
            desktop.screenshot(os.path.join(artefacts, f"{lang}-{number + 1}.png"))
    finally:
        headless.Desktop.stop_process(proc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()

    missing = headless.missing_tools(["x", "dbus", "a11y"])
    missing += [t for t in ("xdotool", "localedef", "locale") if not shutil.which(t)]
    if not os.path.isfile("/usr/share/i18n/locales/pt_BR"):
        missing.append("the locale sources (package locales)")
    global a11y
    a11y = headless.load_a11y(missing)

    def play_both(desktop, scratch, failures):
        locpath = brazilian_locale_path(scratch)
        for lang, separator in DESKTOPS:
            play(args.program, desktop, lang, separator, locpath, args.artifacts, failures)

    return headless.run_checks(
        args.artifacts, missing, "bolachim-regional.", WATCHDOG_SECONDS, CheckFailed, play_both,
        "the calculator reads its own results whole on a \",\" and a \".\" desktop")


if __name__ == "__main__":
    sys.exit(main())
