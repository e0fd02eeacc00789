"""Driving the built programs as a person does: through the accessibility tree by the controls'
names, with real mouse clicks and key presses (xdotool) at the places the tree reports.

Each test runs under run-under-x.sh, which gives it a private X display, a window manager, a
D-Bus session and the accessibility bus. A Session gives the program its own temporary home,
XDG directories, working directory and drive map, never the user's own files.
"""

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

TIMEOUT = 15.0


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def log(*parts):
    print(*parts, flush=True)


def wait_for(what, probe, timeout=TIMEOUT, interval=0.1):
    """Calls probe until it gives something true, and gives that; fails after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception:  # the tree changes under us while a window opens or closes
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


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


def dump(acc, depth=0):
    lines = ["  " * depth + role(acc) + " " + repr(name(acc))]
    for child in children(acc):
        lines.extend(dump(child, depth + 1))
    return lines


def centre(acc):
    extents = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def click_at(x, y, clicks=1):
    xdotool("mousemove", "--sync", x, y)
    time.sleep(0.05)
    xdotool("click", "--repeat", clicks, "--delay", 80, 1)
    time.sleep(0.15)


def key(*names):
    xdotool("key", "--delay", 60, *names)
    time.sleep(0.15)


def type_text(text):
    xdotool("type", "--delay", 20, text)
    time.sleep(0.15)


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return name(acc)


class Session:
    """A temporary home for one run of the program, with drives mapped as the test asks."""

    def __init__(self, drives=None):
        self.root = tempfile.mkdtemp(prefix="tervane-e2e-")
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        self.windows_dir = os.path.join(self.home, ".local", "share", "tervane")
        for d in (self.home, self.work, self.windows_dir):
            os.makedirs(d)
        self.drives = {"C": os.path.join(self.root, "c")}
        os.makedirs(self.drives["C"])
        self.drives.update(drives or {})
        self.write_settings()
        self.processes = []

    def write_settings(self):
        config = os.path.join(self.home, ".config", "tervane")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "platform.ini"), "w", newline="") as f:
            f.write("[Drives]\r\n")
            for letter, path in sorted(self.drives.items()):
                f.write("%s=%s\r\n" % (letter, path))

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
        env = self.env()
        return subprocess.run([TERVANE_RUN, *args], cwd=cwd or self.work, env=env,
                              capture_output=True, text=True, timeout=120)

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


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

    return wait_for("the program's accessible application", probe)


class Window:
    """A top-level window of the program, found by its title or by a label it holds."""

    def __init__(self, acc):
        self.acc = acc

    def control(self, role_name, control_name, timeout=TIMEOUT):
        def probe():
            found = find_all(self.acc, lambda a: role(a) == role_name and name(a) == control_name)
            return found[0] if found else None

        try:
            return wait_for("%s %r" % (role_name, control_name), probe, timeout)
        except Failure:
            log("\n".join(dump(self.acc)))
            raise

    def button(self, label):
        return self.control("push button", label.replace("&", ""))

    def press(self, label):
        click_at(*centre(self.button(label)))

    def rows(self, list_name):
        lst = self.control("list", list_name)
        return [name(item) for item in children(lst) if role(item) == "list item"]

    def double_click_row(self, list_name, row_text):
        lst = self.control("list", list_name)
        item = wait_for("row %r of %s" % (row_text, list_name),
                        lambda: next((i for i in children(lst) if name(i) == row_text), None))
        click_at(*centre(item), clicks=2)

    def edit(self, edit_name):
        return self.control("text", edit_name)

    def edit_text(self, edit_name):
        return text_of(self.edit(edit_name))

    def type_into(self, edit_name, text, replace=True):
        click_at(*centre(self.edit(edit_name)))
        if replace:
            key("ctrl+a", "BackSpace")
        type_text(text)

    def combo(self, combo_name):
        return self.control("combo box", combo_name)

    def combo_value(self, combo_name):
        c = self.combo(combo_name)
        try:
            return c.queryValue().currentValue
        except Exception:
            pass
        return text_of(c)


def main_window(app):
    def probe():
        for w in children(app):
            if name(w) == "Tervane Backup" and role(w) in ("frame", "dialog", "window", "filler"):
                if find_all(w, lambda a: role(a) == "push button" and name(a) == "Create"):
                    return w
        return None

    return Window(wait_for("the main window", probe))


def message_box(app, text_part, timeout=TIMEOUT):
    """A message box whose label holds text_part; gives (Window, full text)."""

    def probe():
        for w in children(app):
            for label in find_all(w, lambda a: role(a) == "label"):
                if text_part in name(label):
                    return w, name(label)
        return None

    found = wait_for("a message box saying %r" % text_part, probe, timeout)
    return Window(found[0]), found[1]


def answer_box(app, text_part, button):
    box, text = message_box(app, text_part)
    box.press(button)
    wait_for("the message box to close", lambda: box.acc not in children(app) or not text_part in
             " ".join(name(l) for l in find_all(box.acc, lambda a: role(a) == "label")))
    return text


def no_message_box(app, wait=0.5):
    time.sleep(wait)
    for w in children(app):
        if role(w) in ("alert", "dialog") and name(w) != "Tervane Backup":
            raise Failure("unexpected window: " + "\n".join(dump(w)))


def run(test):
    """Runs one test function with a fresh Session; prints a closing line CTest can read."""
    session = Session()
    try:
        test(session)
    except Exception as e:  # report and fail
        import traceback
        traceback.print_exc()
        log("0 passed, 1 failed")
        sys.exit(1)
    finally:
        session.close()
    log("1 passed, 0 failed")
