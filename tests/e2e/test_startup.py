"""Start-up, the single running copy, help, and the ways of ending the program."""

import os
import subprocess
import time

import pyatspi

from tervane_e2e import (Failure, answer_box, text_of, application, check, children, click_at, centre, key, log,
                         main_window, name, no_message_box, role, run, wait_for, find_all)


def states(acc):
    return set(acc.getState().getStates())


def focused_name(app):
    found = find_all(app, lambda a: pyatspi.STATE_FOCUSED in states(a))
    return [name(a) for a in found]


def wait_exit(process, what, timeout=15):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(what + ": the program did not end")


def window_id(pid):
    out = wait_for("the X window of the first copy", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "Tervane Backup"],
        capture_output=True, text=True).stdout.split())
    return out[0]


def test(session):
    with open(os.path.join(session.work, "notes.txt"), "w") as f:
        f.write("hello\n")
    os.makedirs(os.path.join(session.work, "Letters"))

    # Arguments, Qt's own among them, change nothing.
    first = session.start("-reverse", "-style", "fusion", "-platform", "offscreen", "--help")
    app = application(first)
    main = main_window(app)
    log("main window found")

    check(name(main.acc) == "Tervane Backup", "caption")
    check(wait_for("the focus on Create", lambda: "Create" in focused_name(app)), "focus on Create")
    back_up = main.control("radio button", "Back Up")
    check(pyatspi.STATE_CHECKED in states(back_up), "Back Up is selected")
    check(pyatspi.STATE_CHECKED not in states(main.control("radio button", "Restore")), "Restore is not")
    rows = main.rows("Files")
    check("notes.txt" in rows and "[Letters]" in rows and "[-c-]" in [r.lower() for r in rows],
          "the browser lists the start directory: %r" % rows)
    check(main.combo_value("Speed Scripts") == "[-None-]", "no scripts yet")

    # Left to right, as the template lays it out, whatever -reverse asked for.
    create_x = centre(main.button("Create"))[0]
    scripts_x = centre(main.combo("Speed Scripts"))[0]
    check(create_x < scripts_x, "the layout is not mirrored")

    # Escape does nothing.
    key("Escape")
    no_message_box(app)
    check(first.poll() is None, "Escape ended the program")

    # Help opens the help window and the program stays usable.
    main.press("Help")
    help_window = wait_for("the help window", lambda: next(
        (w for w in children(app) if w != main.acc and pyatspi.STATE_SHOWING in states(w)
         and find_all(w, lambda a: "Tervane Backup" in text_of(a) and role(a) != "frame")), None))
    log("help window: %r" % name(help_window))
    main.press("Open")
    answer_box(app, "Invalid Script", "OK")
    log("help shown, program still usable")

    # A second copy hands the focus to the first and ends with 0, also when the first is minimised.
    wid = window_id(first.pid)
    for minimised in (False, True):
        if minimised:
            subprocess.run(["xdotool", "windowminimize", "--sync", wid], check=True)
            wait_for("the window to be minimised",
                     lambda: pyatspi.STATE_ICONIFIED in states(main.acc) or
                     pyatspi.STATE_SHOWING not in states(main.acc), timeout=5)
        second = session.start()
        code = wait_exit(second, "second copy")
        check(code == 0, "the second copy ended with %s" % code)
        wait_for("the first copy to be active again",
                 lambda: pyatspi.STATE_ACTIVE in states(main.acc) and pyatspi.STATE_SHOWING in states(main.acc))
        active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
        check(active == wid, "the first copy's window is the active one")
        log("second copy handed over the focus (minimised first: %s)" % minimised)
    check(len([a for a in children(pyatspi.Registry.getDesktop(0)) if name(a) == "tervane"]) == 1,
          "only one copy shows a window")

    # Cancel with nothing modified closes with exit code 0.
    main.press("Cancel")
    code = wait_exit(first, "Cancel")
    check(code == 0, "Cancel gave exit code %s" % code)

    # The close box closes at once, without a question.
    third = session.start()
    app = application(third)
    main_window(app)
    subprocess.run(["xdotool", "windowactivate", "--sync", window_id(third.pid)], check=False)
    key("alt+F4")
    code = wait_exit(third, "the close box")
    check(code == 0, "the close box gave exit code %s" % code)


if __name__ == "__main__":
    run(test)
