# SPDX-License-Identifier: GPL-3.0-or-later
"""Finding and reading Bolachim's controls through AT-SPI, as an assistive technology does.

Import this only after the environment points at the private desktop (DISPLAY and the D-Bus
session bus of headless.Desktop): pyatspi connects to the accessibility bus it finds there.
Qt exposes a window by its title, a button by its caption without the "&", a text box by its
accessible name, and a label by its text.
"""

import pyatspi
from gi.repository import Atspi

from headless import Timeout, wait_until


def _walk(node, depth=0, limit=12):
    if node is None or depth > limit:
        return
    yield node
    try:
        children = list(node)
    except Exception:  # a control that went away while being walked
        return
    for child in children:
        yield from _walk(child, depth + 1, limit)


def application(name, timeout=20):
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                # Under Qt's GTK platform theme GTK's own accessibility bridge registers the
                # program a second time, with the same name and no windows.
                if app is not None and app.name == name and app.childCount > 0:
                    # Nothing here listens to the application's change events, which is what
                    # keeps a cache current: read every state, name and child afresh.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    app.clear_cache()
                    return app
            except Exception:
                pass
        return None
    return wait_until(find, timeout, f"the application '{name}' on the accessibility bus",
                      interval=0.2)


def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def name(node):
    try:
        return node.name
    except Exception:
        return ""


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def window(app, title, timeout=20, role_names=("frame", "dialog", "window", "filler")):
    """The top-level window of `app` whose title is `title`, once it is showing. The character's
    speech balloon is a top-level window too, named after what it shows ("Calculadora" as the
    calculator opens), but it holds no controls."""
    def find():
        for win in list(app):
            if (name(win) == title and role(win) in role_names and showing(win)
                    and win.childCount > 0):
                return win
        return None
    return wait_until(find, timeout, f"the window '{title}'", interval=0.1)


def dialog(app, timeout=20):
    """The first showing dialog of `app` (a modal box such as the name prompt)."""
    def find():
        for win in list(app):
            if role(win) == "dialog" and showing(win):
                return win
        return None
    return wait_until(find, timeout, "a dialog", interval=0.1)


def control(root, control_name=None, role_name=None, timeout=10):
    """The first showing control under `root` with that accessible name and/or role."""
    def find():
        for node in _walk(root):
            if node is root:
                continue
            if role_name is not None and role(node) != role_name:
                continue
            if control_name is not None and name(node) != control_name:
                continue
            if showing(node):
                return node
        return None
    what = " ".join(filter(None, [role_name, repr(control_name) if control_name else None]))
    try:
        return wait_until(find, timeout, f"the control {what} in '{name(root)}'", interval=0.1)
    except Timeout as e:
        raise Timeout(f"{e}; the window holds:\n{dump(root)}") from None


def press(node):
    """Presses a button by its press action, as an assistive technology does."""
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    raise RuntimeError(f"the button {name(node)!r} has no press action")


def text(node):
    """The text of a text box (Text interface), or of a label (its name)."""
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return name(node)


def centre(node):
    """The centre of a control, in screen pixels."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.width <= 0 or box.height <= 0:
        raise RuntimeError(f"'{name(node)}' has no area on the screen")
    return box.x + box.width // 2, box.y + box.height // 2


def wait_text(node, predicate, timeout, what):
    return wait_until(lambda: predicate(text(node)) and text(node) or None, timeout, what,
                      interval=0.05)


def dump(root, depth_limit=6):
    """A readable tree of controls, for a failure message."""
    lines = []

    def go(node, depth):
        if depth > depth_limit:
            return
        lines.append("  " * depth + f"{role(node)} {name(node)!r}" +
                     ("" if showing(node) else " (hidden)"))
        try:
            for child in node:
                go(child, depth + 1)
        except Exception:
            pass
    go(root, 0)
    return "\n".join(lines)
