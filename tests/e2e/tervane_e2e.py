# SPDX-License-Identifier: GPL-3.0-or-later
"""Driving the built programs as a person does: through the accessibility tree by the controls'
names, with real mouse clicks and key presses (xdotool) at the places the tree reports.

Each test runs under run-under-x.sh, which gives it a private X display, a window manager, a
D-Bus session and the accessibility bus. A Session gives the program its own temporary home,
XDG directories, working directory and drive map, never the user's own files.

Nothing here sleeps for a result: every step waits for what a user would see next (wait_for),
with timeouts generous enough for a busy two-core machine.
"""

import itertools
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

BUILD_DIR = os.environ.get("TERVANE_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
TERVANE = os.path.join(BUILD_DIR, "tervane")
TERVANE_RUN = os.path.join(BUILD_DIR, "tervane-run")

TIMEOUT = 20.0
CAPTION = "Tervane Backup"
HELP_CAPTION = "Tervane Backup Help"


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def files_in(folder):
    """The names in a folder, without the folder of versions that a run keeps replaced files in."""
    return [name for name in os.listdir(folder) if name != ".tervane-versions"]


def check_equal(seen, expected, what):
    if seen != expected:
        raise Failure("%s: expected %r, saw %r" % (what, expected, seen))


def log(*parts):
    print(*parts, flush=True)


def wait_for(what, probe, timeout=TIMEOUT, interval=0.1):
    """Calls probe until it gives something true, and gives that; fails after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Failure:
            raise
        except Exception:  # the tree changes under us while a window opens or closes
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


# --- The accessibility tree ---------------------------------------------------------------

def children(acc):
    result = []
    try:
        count = acc.childCount
    except Exception:
        return result
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            result.append(child)
    return result


def find_all(acc, predicate, depth=0):
    found = []
    if depth > 40:
        return found
    try:
        if predicate(acc):
            found.append(acc)
    except Exception:
        pass
    for child in children(acc):
        found.extend(find_all(child, predicate, depth + 1))
    return found


def role(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return ""


def name(acc):
    try:
        return acc.name or ""
    except Exception:
        return ""


def states(acc):
    try:
        return set(acc.getState().getStates())
    except Exception:
        return set()


def dump(acc, depth=0):
    lines = ["  " * depth + role(acc) + " " + repr(name(acc))]
    for child in children(acc):
        lines.extend(dump(child, depth + 1))
    return lines


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def centre(acc):
    x, y, width, height = extents(acc)
    return x + width // 2, y + height // 2


def inside(point, box):
    x, y = point
    bx, by, bw, bh = box
    return bx <= x < bx + bw and by <= y < by + bh


def intersection(a, b):
    x0, y0 = max(a[0], b[0]), max(a[1], b[1])
    x1, y1 = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (x0, y0, x1 - x0, y1 - y0) if x1 > x0 and y1 > y0 else None


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return name(acc)


# --- The accessibility interface's own calls ------------------------------------------------
# What dictation, an on-screen keyboard or a screen reader's script does: no key and no click.

def set_text(acc, text):
    """Replaces the whole text of an editable control."""
    check(acc.queryEditableText().setTextContents(text), "setTextContents %r was refused" % text)


def insert_text(acc, position, text):
    check(acc.queryEditableText().insertText(position, text, len(text)), "insertText %r was refused" % text)


def do_action(acc, action):
    """Performs the control's action of this name ("Press", "Toggle", ...)."""
    actions = acc.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    index = next((i for i, n in enumerate(names) if n.lower() == action.lower()), None)
    check(index is not None, "%s %r has no action %r, only %r" % (role(acc), name(acc), action, names))
    check(actions.doAction(index), "the action %r of %r was refused" % (action, name(acc)))


# --- Mouse and keyboard -------------------------------------------------------------------

def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def pointer():
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def click_at(x, y, clicks=1):
    # "mousemove --sync" to where the pointer already is waits for a motion that never comes.
    xdotool("mousemove", x, y)
    wait_for("the pointer at %d,%d" % (x, y), lambda: pointer() == (x, y), timeout=5, interval=0.02)
    time.sleep(0.05)
    xdotool("click", "--repeat", clicks, "--delay", 80, 1)
    time.sleep(0.15)


def drag(start, end, steps=12):
    """Presses the left button at start, moves the pointer to end in steps, and lets go there."""
    click_x, click_y = start
    xdotool("mousemove", click_x, click_y)
    wait_for("the pointer at %d,%d" % start, lambda: pointer() == start, timeout=5, interval=0.02)
    time.sleep(0.1)
    xdotool("mousedown", 1)
    time.sleep(0.2)
    for step in range(1, steps + 1):
        xdotool("mousemove", click_x + (end[0] - click_x) * step // steps, click_y + (end[1] - click_y) * step // steps)
        time.sleep(0.05)
    time.sleep(0.2)
    xdotool("mouseup", 1)
    time.sleep(0.2)


def key(*names):
    xdotool("key", "--delay", 60, *names)
    time.sleep(0.15)


def type_text(text):
    xdotool("type", "--delay", 20, text)
    time.sleep(0.15)


# --- Files and stamps ---------------------------------------------------------------------

def local_time(text):
    """Seconds since the epoch of a local time written "YYYY-MM-DD HH:MM:SS"."""
    return time.mktime(time.strptime(text, "%Y-%m-%d %H:%M:%S"))


def write_file(path, content, mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w" if isinstance(content, str) else "wb") as f:
        f.write(content)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def dos_time(seconds):
    """What a file's modification time becomes as a DOS stamp: its seconds halved, so even."""
    whole = int(seconds)
    return whole - whole % 2


def check_copy(source, target):
    """The target holds the source's bytes and the source's modification time."""
    check(os.path.isfile(target), "no copy at " + target)
    check_equal(read_file(target), read_file(source), "the contents of " + target)
    check_equal(os.stat(target).st_mtime_ns, os.stat(source).st_mtime_ns, "the time of " + target)


# --- The programs -------------------------------------------------------------------------

class Session:
    """A temporary home for one run of the program, with drives mapped as the test asks.

    Drive C: is a fresh directory; each letter of extra_drives gets a directory of its own."""

    def __init__(self, extra_drives=()):
        self.root = tempfile.mkdtemp(prefix="tervane-e2e-")
        self.home = os.path.join(self.root, "home")
        self.drives = {"C": os.path.join(self.root, "c")}
        for letter in extra_drives:
            self.drives[letter] = os.path.join(self.root, letter.lower())
        # The working directory lies on drive C:, as every directory does on a real machine.
        self.work = os.path.join(self.drives["C"], "work")
        self.windows_dir = os.path.join(self.home, ".local", "share", "tervane")
        for d in (self.home, self.work, self.windows_dir, *self.drives.values()):
            os.makedirs(d, exist_ok=True)
        self.write_settings()
        self.processes = []

    def write_settings(self):
        config = os.path.join(self.home, ".config", "tervane")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "platform.ini"), "w", newline="") as f:
            f.write("[Drives]\r\n")
            for letter, path in sorted(self.drives.items()):
                f.write("%s=%s\r\n" % (letter, path))

    def path(self, letter, *parts):
        """The host path of a place on a drive."""
        return os.path.join(self.drives[letter], *parts)

    def script_file(self, script):
        return os.path.join(self.windows_dir, script + ".TVS")

    def write_script(self, script, pairs):
        lines = ["[BACKUP]", "NumFiles=%d" % len(pairs)]
        if pairs:
            lines += ["", "[SOURCE]"] + ["File_%d=%s" % (i + 1, s) for i, (s, _) in enumerate(pairs)]
            lines += ["", "[TARGET]"] + ["File_%d=%s" % (i + 1, t) for i, (_, t) in enumerate(pairs)]
        with open(self.script_file(script), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")

    def scripts_on_disk(self):
        return sorted(n for n in os.listdir(self.windows_dir) if n.upper().endswith(".TVS"))

    def env(self):
        env = dict(os.environ)
        env.update(
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            QT_ACCESSIBILITY="1",
        )
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def start(self, *args, cwd=None):
        process = subprocess.Popen([TERVANE, *args], cwd=cwd or self.work, env=self.env())
        self.processes.append(process)
        return process

    def run_runner(self, *args, cwd=None):
        """tervane-run as cron runs it: no display."""
        env = self.env()
        for variable in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(variable, None)
        return subprocess.run([TERVANE_RUN, *args], cwd=cwd or self.work, env=env,
                              capture_output=True, text=True, timeout=120)

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def wait_exit(process, what, timeout=TIMEOUT):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(what + ": the program did not end")


def x_window(pid, title=CAPTION):
    """The X window id of the one visible window of the process with exactly this title."""

    def output(*args):
        return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout

    def probe():
        found = [w for w in output("search", "--onlyvisible", "--pid", str(pid)).split()
                 if output("getwindowname", w).rstrip("\n") == title]
        return found[0] if len(found) == 1 else None

    return wait_for("the one X window %r" % title, probe)


def x_mapped(window_id, pid):
    """Whether the display shows the X window of the process (a minimised window is unmapped)."""
    return window_id in subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                       capture_output=True, text=True).stdout.split()


def application(process, app_name="tervane"):
    """The accessible application of the running program."""

    def probe():
        check(process.poll() is None, "the program ended early with code %s" % process.poll())
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            try:
                if name(app) == app_name and app.get_process_id() == process.pid:
                    return app
            except Exception:
                continue
        return None

    return wait_for("the program's accessible application", probe, timeout=2 * TIMEOUT)


# --- Windows and their controls -----------------------------------------------------------

class Window:
    """A top-level window of the program; its controls are found by role and accessible name."""

    def __init__(self, acc):
        self.acc = acc

    def control(self, roles, control_name, timeout=TIMEOUT):
        roles = (roles,) if isinstance(roles, str) else tuple(roles)

        def probe():
            found = find_all(self.acc, lambda a: role(a) in roles and name(a) == control_name)
            return found[0] if found else None

        try:
            return wait_for("%s %r" % ("/".join(roles), control_name), probe, timeout)
        except Failure:
            log("\n".join(dump(self.acc)))
            raise

    def button(self, label):
        return self.control("push button", label.replace("&", ""))

    def click(self, target, clicks=1, what=None):
        """Clicks the middle of a control of this window, or a point of it, which must not lie
        under another window of the program that has the focus: the click would land there."""
        point = target if isinstance(target, tuple) else centre(target)
        what = what or "%s %r" % (role(target), name(target))
        try:
            app = self.acc.getApplication()
        except Exception:
            app = None
        for other in top_windows(app) if app else []:
            if other == self.acc:
                continue
            if role(other) in ("alert", "dialog"):
                raise Failure("%s cannot be clicked: a window waits for an answer:\n%s"
                              % (what, "\n".join(dump(other))))
            if pyatspi.STATE_ACTIVE in states(other) and inside(point, extents(other)):
                raise Failure("%s lies under the window %r" % (what, name(other)))
        click_at(*point, clicks=clicks)

    def press(self, label):
        self.click(self.button(label))

    def bring_forward(self):
        """Clicks the window's title bar where no other window of the program covers it."""
        x, y, width, _ = extents(self.acc)
        others = [extents(w) for w in top_windows(self.acc.getApplication()) if w != self.acc]
        bar_y = y - 10
        for bar_x in range(x + 30, x + width - 80, 20):
            if not any(inside((bar_x, bar_y), box) for box in others):
                click_at(bar_x, bar_y)
                wait_for("the window %r to be active" % name(self.acc),
                         lambda: pyatspi.STATE_ACTIVE in states(self.acc))
                return
        raise Failure("no part of the title bar of %r can be seen" % name(self.acc))

    # Lists

    def list(self, list_name):
        return self.control("list", list_name)

    def rows(self, list_name):
        return [name(item) for item in children(self.list(list_name)) if role(item) == "list item"]

    def wait_rows(self, list_name, expected, timeout=TIMEOUT):
        """Waits until the list shows exactly these rows; gives them."""
        expected = list(expected)
        try:
            return wait_for("the rows %r in %s" % (expected, list_name),
                            lambda: self.rows(list_name) == expected or None, timeout) and expected
        except Failure:
            log("%s shows %r" % (list_name, self.rows(list_name)))
            raise

    def selected_rows(self, list_name):
        return [name(item) for item in children(self.list(list_name))
                if role(item) == "list item" and pyatspi.STATE_SELECTED in states(item)]

    def row(self, list_name, row_text):
        """The row and the middle of its part in sight (a row can be wider than its list)."""
        lst = self.list(list_name)
        item = wait_for("the row %r of %s" % (row_text, list_name),
                        lambda: next((i for i in children(lst) if name(i) == row_text), None))
        visible = intersection(extents(item), extents(lst))
        check(visible is not None, "the row %r of %s is scrolled out of sight" % (row_text, list_name))
        x, y, width, height = visible
        return x + width // 2, y + height // 2

    def click_row(self, list_name, row_text):
        self.click(self.row(list_name, row_text), what="the row %r" % row_text)

    def double_click_row(self, list_name, row_text):
        self.click(self.row(list_name, row_text), clicks=2, what="the row %r" % row_text)

    # Edit boxes

    def edit(self, edit_name):
        return self.control("text", edit_name)

    def edit_text(self, edit_name):
        return text_of(self.edit(edit_name))

    def wait_edit_text(self, edit_name, expected):
        try:
            return wait_for("%r in the box %s" % (expected, edit_name),
                            lambda: self.edit_text(edit_name) == expected) and expected
        except Failure:
            log("%s holds %r" % (edit_name, self.edit_text(edit_name)))
            raise

    def type_into(self, edit_name, text, replace=True):
        box = self.edit(edit_name)
        self.click(box)
        wait_for("the focus in " + edit_name, lambda: pyatspi.STATE_FOCUSED in states(box), timeout=5)
        if replace:
            key("ctrl+a", "BackSpace")
        type_text(text)

    # Radio buttons

    def radio(self, radio_name):
        return self.control("radio button", radio_name)

    def is_checked(self, radio_name):
        return pyatspi.STATE_CHECKED in states(self.radio(radio_name))

    def choose_radio(self, radio_name):
        self.click(self.radio(radio_name))
        wait_for(radio_name + " to be selected", lambda: self.is_checked(radio_name))

    # The drop-down list

    def combo(self, combo_name):
        return self.control("combo box", combo_name)

    def _popup(self, combo_name):
        lst = next((c for c in children(self.combo(combo_name)) if role(c) == "list"), None)
        check(lst is not None, "the combo box %s has no list" % combo_name)
        return lst

    def _popup_open(self, lst):
        return pyatspi.STATE_SHOWING in states(lst) and extents(lst)[3] > 0

    def open_combo(self, combo_name):
        lst = self._popup(combo_name)
        self.click(self.combo(combo_name))
        wait_for("the list of %s to open" % combo_name, lambda: self._popup_open(lst))
        return lst

    def combo_items(self, combo_name):
        return [name(i) for i in children(self._popup(combo_name)) if role(i) == "list item"]

    def combo_value(self, combo_name):
        """The item the combo box shows, read as a screen reader reads it: as its text."""
        t = self.combo(combo_name).queryText()
        return t.getText(0, t.characterCount)

    def combo_selected(self, combo_name):
        """The items that the combo box's list marks as selected, with the list closed."""
        return [name(i) for i in children(self._popup(combo_name))
                if role(i) == "list item" and pyatspi.STATE_SELECTED in states(i)]

    def choose(self, combo_name, item_text):
        """Opens the drop-down list with a click and clicks the item."""
        lst = self.open_combo(combo_name)
        item = wait_for("the item %r of %s" % (item_text, combo_name),
                        lambda: next((i for i in children(lst) if name(i) == item_text), None))
        check(inside(centre(item), extents(lst)), "the item %r is out of sight" % item_text)
        click_at(*centre(item))
        wait_for("the list of %s to close" % combo_name, lambda: not self._popup_open(lst))


def top_windows(app):
    return [w for w in children(app) if pyatspi.STATE_SHOWING in states(w)]


def main_window(app):
    def probe():
        for w in children(app):
            if name(w) == CAPTION and find_all(w, lambda a: role(a) == "push button" and name(a) == "Create"):
                return w
        return None

    return Window(wait_for("the main window", probe, timeout=2 * TIMEOUT))


def dialog(app, caption, timeout=TIMEOUT):
    """A modal dialog of the program (not a message box) by its caption."""
    return Window(wait_for("the dialog " + repr(caption), lambda: next(
        (w for w in top_windows(app) if name(w) == caption and role(w) == "dialog"), None), timeout))


def help_window(app, text_part):
    """The help window on screen: a frame captioned by its document, whose text holds text_part."""

    def shows(w):
        return any(find_all(c, lambda a: text_part in text_of(a)) for c in children(w))

    return Window(wait_for("the help window showing %r" % text_part, lambda: next(
        (w for w in top_windows(app) if role(w) == "frame" and name(w) == HELP_CAPTION and shows(w)), None)))


def has_focus(acc):
    return pyatspi.STATE_FOCUSED in states(acc)


def wait_focus(acc, what):
    wait_for("the keyboard in " + what, lambda: has_focus(acc))


def tool_tip(app, text):
    """The tooltip on screen that shows exactly this text."""
    return wait_for("the tooltip %r" % text, lambda: next(
        (w for w in top_windows(app) if role(w) == "tool tip" and name(w) == text), None))


def texts_in(window):
    """The texts of everything inside a window, one after another."""
    return " ".join(text_of(a) for c in children(window.acc) for a in find_all(c, lambda a: True))


def wait_closed(app, window, what):
    wait_for(what + " to close", lambda: all(w != window.acc for w in top_windows(app)))


# --- Message boxes ------------------------------------------------------------------------

def box_text(box):
    return " ".join(name(label) for label in find_all(box, lambda a: role(a) == "label"))


def message_box(app, text_part=None, timeout=TIMEOUT):
    """The message box on screen (one whose text holds text_part, if given); gives (Window, text)."""

    def probe():
        for w in top_windows(app):
            if role(w) == "alert":
                text = box_text(w)
                if text and (text_part is None or text_part in text):
                    return w, text
        return None

    found = wait_for("a message box" + (" saying %r" % text_part if text_part else ""), probe, timeout)
    settled(found[0])
    return Window(found[0]), found[1]


def settled(window):
    """Waits until the window manager has given the window the focus and its place: a click at a
    place read before then, on a busy machine, can land beside the window."""
    seen = [None]

    def probe():
        now = extents(window)
        still = now == seen[0]
        seen[0] = now
        return still and pyatspi.STATE_ACTIVE in states(window)
    wait_for("the window %r in its place" % name(window), probe, interval=0.1)


def press_box(app, box, button, text):
    """Presses a button of a message box and waits for the box to close. On a loaded machine the
    window manager may still move or raise a box that looked settled, and the click lands beside
    the button; a box still there after a while is settled and clicked again, and after that its
    button is pressed through the accessibility interface, a door a person's tools use as well,
    until a bound that only a box that never closes reaches."""
    deadline = time.monotonic() + 3 * TIMEOUT
    box.press(button)
    for attempt in itertools.count(1):
        try:
            wait_for("the message box %r to close" % text,
                     lambda: all(w != box.acc for w in top_windows(app)), timeout=5)
            return
        except Failure:
            if time.monotonic() > deadline:
                raise
        if not any(w == box.acc for w in top_windows(app)):
            continue
        if attempt == 1:
            log("the message box %r is still there; clicking %s again" % (text, button))
            settled(box.acc)
            box.press(button)
        else:
            log("the message box %r is still there; pressing %s through its action" % (text, button))
            do_action(box.button(button), "Press")


def answer_box(app, text_part, button):
    """Presses a button of the message box whose text holds text_part; gives the whole text."""
    box, text = message_box(app, text_part)
    press_box(app, box, button, text)
    return text


def expect_box(app, text, button="OK", caption=CAPTION, timeout=TIMEOUT):
    """The next message box says exactly text under caption; it is answered with button."""
    try:
        box, seen = message_box(app, timeout=timeout)
    except Failure:
        raise Failure("no message box saying %r came" % text)
    check_equal(seen, text, "the message box's text")
    check_equal(name(box.acc), caption, "the caption of the box %r" % text)
    press_box(app, box, button, text)
    log("box: %r -> %s" % (text, button))
    return seen


def no_message_box(app, wait=0.5):
    time.sleep(wait)
    for w in top_windows(app):
        if name(w) != CAPTION or role(w) == "alert":
            raise Failure("unexpected window: " + "\n".join(dump(w)))


# --- What the window manager draws ----------------------------------------------------------

def screen_pixels():
    """The whole screen as the display server shows it: (width, height, RGB bytes)."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "screen.ppm")
        subprocess.run([os.path.join(BUILD_DIR, "x-screenshot"), path], check=True)
        data = read_file(path)
    # A binary PPM: "P6", width, height, the largest value, one blank, then the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    check_equal(fields[0], b"P6", "the screenshot's format")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def frame_extents(window_id):
    """How far the frame the window manager draws reaches beyond the window: left, right, top, bottom."""
    out = subprocess.run(["xprop", "-id", window_id, "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
    check("=" in out, "no frame extents for the window %s: %r" % (window_id, out))
    return tuple(int(part) for part in out.split("=", 1)[1].split(","))


def frame_top(window_id):
    """The height of the frame the window manager draws above a window: its title bar."""
    return frame_extents(window_id)[2]


def title_bar(screen, box, top):
    """The rows of the title bar above the client area box, within the frame's border, each a list
    of pixels; and for each row the pixels that differ from its background, the caption's and
    the buttons' ink."""
    width, _, pixels = screen
    x, y, w, _ = box
    rows = []
    for row_y in range(y - top + 2, y - 1):
        start = (row_y * width + x) * 3
        row = [tuple(pixels[i:i + 3]) for i in range(start, start + w * 3, 3)]
        rows.append(row)
    return rows


def ink_columns(rows):
    """The columns of a title bar in which something is drawn on the background of its rows."""
    columns = set()
    for row in rows:
        background = max(set(row), key=row.count)
        columns.update(i for i, p in enumerate(row) if sum(abs(a - b) for a, b in zip(p, background)) > 60)
    return columns


def caption_patch(rows, margin_left, margin_right):
    """The caption as a window manager draws it in a title bar wide enough for all of it: the
    columns from the first to the last that hold ink, away from the icon and the buttons."""
    columns = [c for c in ink_columns(rows) if margin_left <= c < len(rows[0]) - margin_right]
    check(columns, "no caption in the title bar")
    return [row[min(columns):max(columns) + 1] for row in rows]


def shows_patch(rows, patch):
    """Whether the title bar holds the caption exactly as the patch has it, anywhere along it."""
    if len(rows) != len(patch):
        return False
    span = len(patch[0])
    for offset in range(0, len(rows[0]) - span + 1):
        if all(sum(abs(a - b) for a, b in zip(row[offset + i], want[i])) <= 24
               for row, want in zip(rows, patch) for i in range(span)):
            return True
    return False


# --- The program's own dialogs ------------------------------------------------------------

NAME_PROMPT = "Enter Script Name (Max 8 Chars):"


def create_script(app, main, typed):
    """Create, then the typed name in the prompt and OK."""
    main.press("Create")
    prompt = dialog(app, "Script Create")
    prompt.type_into(NAME_PROMPT, typed)
    prompt.press("OK")
    wait_closed(app, prompt, "the name prompt")


def run(test, **session_args):
    """Runs one test function with a fresh Session; prints a closing line CTest can read."""
    session = Session(**session_args)
    try:
        test(session)
    except Exception:  # report and fail
        import traceback
        traceback.print_exc()
        log("0 passed, 1 failed")
        sys.exit(1)
    finally:
        session.close()
    log("1 passed, 0 failed")
