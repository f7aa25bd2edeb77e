# SPDX-License-Identifier: GPL-3.0-or-later
"""What the X server shows of Bolachim: its screen windows with their window manager's frames, the
character and its speech balloon, where a click would go, and how a text is drawn in a screenshot.

Everything here reads the X server from outside, as a user's eye and pointer meet the program: the
window tree (xwininfo), the windows the program made (_NET_WM_PID), the window under the pointer.
"""

import re
import subprocess

from headless import Rect, top_level

# The windows' titles: each screen's, the name box's, and the character's (its name in the
# character file).
SCREEN_TITLES = ("Somar", "Subtração", "Multiplicação", "Divisão", "Calculadora")
DIALOG_TITLE = "Bolachim"
CHARACTER_TITLE = "Snapper"


class Shown:
    """One viewable window of the program: the client window, and its frame (the window itself
    when no window manager frames it). `body` is the part that is drawn: the bounding shape's
    extents when the window is shaped, else the whole window."""

    def __init__(self, window, frame, body):
        self.window, self.frame, self.body = window, frame, body

    @property
    def id(self):
        return self.window.id

    def ids(self):
        return {self.window.id, self.frame.id}

    def __repr__(self):
        return f"{self.window.name or '(untitled)'} {self.body}"


class View:
    """The program's viewable windows at one moment."""

    def __init__(self, screens, character, balloons, dialogs):
        self.screens = screens      # title -> Shown
        self.character = character  # Shown or None
        self.balloons = balloons    # [Shown]: windows of no known title, the speech balloon
        self.dialogs = dialogs

    @property
    def balloon(self):
        return self.balloons[0] if len(self.balloons) == 1 else None

    def __repr__(self):
        return (f"screens {self.screens}, character {self.character}, balloons {self.balloons}, "
                f"dialogs {self.dialogs}")


def shape_extents(desktop, wid):
    """The bounding shape's extents of a window, relative to it, or None when it has no shape."""
    out = subprocess.run(["xwininfo", "-shape", "-id", str(wid)], env=desktop.environment(),
                         capture_output=True, text=True, timeout=10).stdout
    m = re.search(r"Window shape extents:\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", out)
    return Rect(int(m.group(3)), int(m.group(4)), int(m.group(1)), int(m.group(2))) if m else None


def view(desktop, pid):
    """The program's viewable windows, sorted by what they are."""
    tree = desktop.window_tree()
    screens, character, balloons, dialogs = {}, None, [], []
    for wid in sorted(desktop.viewable(pid)):
        window = tree.get(wid)
        if window is None:
            continue  # came after the tree was read
        frame = top_level(tree, wid)
        shown = Shown(window, frame, window.rect)
        if window.name in SCREEN_TITLES:
            screens[window.name] = shown
        elif window.name == DIALOG_TITLE:
            dialogs.append(shown)
        elif window.name == CHARACTER_TITLE:
            shape = shape_extents(desktop, wid)
            if shape is not None:
                shown.body = Rect(window.rect.x + shape.x, window.rect.y + shape.y,
                                  shape.width, shape.height)
            character = shown
        else:
            balloons.append(shown)
    return View(screens, character, balloons, dialogs)


def window_under(desktop, x, y):
    """The window that the X server finds under the pointer at x, y: where a click there goes."""
    desktop.xdotool("mousemove", str(x), str(y))
    return desktop.pointer()[2]


def gray_image(path, rect):
    """The pixels of `rect` in a screenshot, as rows of 0-255 grey values."""
    data = subprocess.run(["convert", path, "-crop",
                           f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage",
                           "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                          check=True, capture_output=True, timeout=20).stdout
    # Binary PGM: "P5", width, height, maximum, each followed by blanks or "#" comments, then
    # one blank and the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace() or data[at:at + 1] == b"#":
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at)
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    width, height = int(fields[1]), int(fields[2])
    return [list(data[at + row * width: at + (row + 1) * width]) for row in range(height)]


def glyphs(rows, threshold=96):
    """The marks drawn in an image of one line of text, left to right, as (left, right, top,
    bottom) boxes: runs of columns holding ink, ink being any pixel that differs by more than
    `threshold` from the image's most common (background) value."""
    counts = {}
    for row in rows:
        for v in row:
            counts[v] = counts.get(v, 0) + 1
    background = max(counts, key=counts.get)
    width = len(rows[0]) if rows else 0
    inked = [[abs(rows[y][x] - background) > threshold for y in range(len(rows))]
             for x in range(width)]
    marks, x = [], 0
    while x < width:
        if not any(inked[x]):
            x += 1
            continue
        left = x
        while x < width and any(inked[x]):
            x += 1
        ys = [y for col in inked[left:x] for y, ink in enumerate(col) if ink]
        marks.append((left, x - 1, min(ys), max(ys)))
    return marks


def whole_number_shown(path, rect, text):
    """Whether the screenshot shows `text`, a number, whole inside `rect`: as many tall marks as
    the text has digits, and no short marks in front of them (an ellipsis is three dots).
    Returns (verdict, a description of the marks)."""
    marks = glyphs(gray_image(path, rect))
    if not marks:
        return False, "nothing is drawn"
    tallest = max(bottom - top for _, _, top, bottom in marks)
    tall = [bottom - top >= 0.6 * tallest for _, _, top, bottom in marks]
    digits = sum(c.isdigit() for c in text)
    description = "".join("|" if t else "." for t in tall)
    return sum(tall) == digits and tall[0] == text[0].isdigit(), description


def save_crop(path, rect, out):
    subprocess.run(["convert", path, "-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}",
                    "+repage", out], check=True, capture_output=True, timeout=20)
    return out


def distance(a, b):
    """The gap in pixels between two rectangles (0 when they touch or overlap)."""
    dx = max(0, max(a.x, b.x) - min(a.right, b.right))
    dy = max(0, max(a.y, b.y) - min(a.bottom, b.bottom))
    return (dx * dx + dy * dy) ** 0.5
