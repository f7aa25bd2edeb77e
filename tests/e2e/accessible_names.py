#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader says for each of Bolachim's controls, read through AT-SPI.

Starts the program on a private desktop (Xvfb, D-Bus, AT-SPI, no sound server), reads the
accessible name of every control on every screen, the name box included, and compares them with
what each control must say: a text box says what it holds or asks, a button what it does (the
calculator's symbol keys in words), a label its text. Every window and box that bears the
program's name calls it "Bolachim". The screens are visited by the buttons' press actions, as an
assistive technology presses them.

    accessible_names.py --program BUILD/bin/bolachim --artifacts DIR

Exits 0 on success, 1 on a failed check, 77 when a tool it needs is missing (CTest: skipped).
"""

import argparse
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source folders clean
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402
from headless import Timeout, wait_until  # noqa: E402

WATCHDOG_SECONDS = 150

# The roles whose names a screen reader speaks when the control gets the focus or is read out.
CONTROL_ROLES = ("push button", "text", "label", "password text", "entry")


def practice(title, sign, buttons, extra=()):
    names = [("text", "primeiro número"), ("text", "segundo número"), ("text", "resposta"),
             ("label", title), ("label", sign), ("label", "=")]
    names += [("push button", b) for b in buttons + ["Calcular", "Sair"]]
    return sorted(names + list(extra))


# Window title → every control's (role, accessible name) on it.
EXPECTED = {
    "Somar": practice("SOMA", "+", ["Somar", "Subtrair", "Multiplicar", "Dividir"],
                      [("label", "AUTOR"), ("label", "foto do autor")]),
    "Subtração": practice("SUBTRAIR", "-", ["Subtrair", "Somar", "Multiplicar", "Dividir"]),
    "Multiplicação": practice("MULTIPLICAÇÃO", "X", ["Multiplicar", "Somar", "Subtrair", "Dividir"]),
    "Divisão": practice("DIVISÃO", "/", ["Dividir", "Somar", "Subtrair", "Multiplicar"]),
    "Calculadora": sorted(
        [("label", "0")]
        + [("push button", k) for k in
           ["Off", "Fahrenheit para Celsius", "Celsius para Fahrenheit", "C", "CE",
            "7", "8", "9", "+", "Raiz quadrada", "4", "5", "6", "-", "Ao quadrado",
            "1", "2", "3", "x", "=", "0", ".", "Trocar o sinal", "÷"]]),
}

# The way round the screens: from the window, the button pressed to reach the next one.
ROUTE = [("Somar", "Subtrair"), ("Subtração", "Multiplicar"), ("Multiplicação", "Dividir"),
         ("Divisão", "Calcular"), ("Calculadora", "Off")]


class CheckFailed(Exception):
    pass


def controls(window):
    """(role, name) of every showing control in the window, in no particular order."""
    found = []
    for node in a11y._walk(window):
        if node is window:
            continue
        role = a11y.role(node)
        if role in CONTROL_ROLES and a11y.showing(node):
            found.append((role, a11y.name(node)))
    return sorted(found)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    raise CheckFailed(f"the button {a11y.name(node)!r} has no press action")


def run(program, desktop, artefacts, failures):
    def check(ok, message):
        if not ok:
            failures.append(message)
            print("FAIL:", message, flush=True)

    env = desktop.environment({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    proc = desktop.spawn("bolachim", [program], env=env)
    app = a11y.application("bolachim", timeout=30)

    # The name box: its title is the program's name, its one field asks the question.
    box = a11y.dialog(app)
    check(a11y.name(box) == "Bolachim", f"the name box is titled {a11y.name(box)!r}")
    field = a11y.control(box, role_name="text")
    check(a11y.name(field) == "Qual o seu nome?",
          f"the name box's field says {a11y.name(field)!r}, not 'Qual o seu nome?'")
    print(f"name box {a11y.name(box)!r}: text {a11y.name(field)!r}", flush=True)
    desktop.screenshot(os.path.join(artefacts, "name-box.png"))
    field.queryEditableText().setTextContents("Ana")
    ok = a11y.control(box, "OK", "push button")
    press(ok)

    for title, button in ROUTE:
        window = a11y.window(app, title)
        expected = EXPECTED[title]

        # The problem's digits come a moment after the window: wait until every box is filled
        # (labels and boxes change names as they are filled), then read the whole window.
        def settled():
            found = controls(window)
            names = [n for _, n in found]
            return found if len(found) == len(expected) and all(names) else None
        try:
            found = wait_until(settled, 10, f"every control of '{title}' named")
        except Timeout:
            found = controls(window)
        print(f"{title}:", flush=True)
        for role, name in found:
            print(f"  {role:12} {name!r}", flush=True)
        unnamed = [role for role, name in found if not name]
        check(not unnamed, f"'{title}' has controls without a name: {unnamed}")
        check(found == expected, f"'{title}' names differ:\n  expected {expected}\n  found    {found}")
        if title != "Calculadora":
            # Focus on the answer box tells the problem on view.
            answer = a11y.control(window, "resposta", "text")
            try:
                wait_until(lambda: answer.description, 10, f"the answer box of '{title}' described")
            except Timeout:
                pass
            first = a11y.text(a11y.control(window, "primeiro número", "text")).strip()
            described = answer.description
            print(f"  answer box described as {described!r}", flush=True)
            check(described.startswith("Quanto é") and first in described,
                  f"'{title}': the answer box is described as {described!r}, not as its problem")
        desktop.screenshot(os.path.join(artefacts, f"{title}.png"))
        press(a11y.control(window, button, "push button"))

    # Back on the addition screen, "Sair" says goodbye and the program ends.
    somar = a11y.window(app, "Somar")
    press(a11y.control(somar, "Sair", "push button"))
    try:
        status = proc.wait(20)
    except subprocess.TimeoutExpired:
        raise CheckFailed("the program was still running 20 s after 'Sair'") from None
    check(status == 0, f"the program ended with status {status}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()

    missing = headless.missing_tools(["x", "dbus", "a11y"])
    global a11y
    a11y = headless.load_a11y(missing)
    return headless.run_checks(
        args.artifacts, missing, "bolachim-a11y.", WATCHDOG_SECONDS, CheckFailed,
        lambda desktop, scratch, failures: run(args.program, desktop, args.artifacts, failures),
        "every control on every screen says what it is")


if __name__ == "__main__":
    sys.exit(main())
