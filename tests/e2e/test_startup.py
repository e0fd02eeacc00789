# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up, the single running copy, help, and the ways of ending the program."""

import os
import subprocess

import pyatspi

from tervane_e2e import (HELP_CAPTION, Failure, application, caption_patch, centre, check, check_equal, children, extents,
                         find_all, frame_top, help_window, intersection, key, log, main_window, message_box, name,
                         no_message_box, role, run, screen_pixels, shows_patch, states, title_bar, wait_closed,
                         wait_exit, wait_for, x_mapped, x_window)


def focused_name(app):
    found = find_all(app, lambda a: pyatspi.STATE_FOCUSED in states(a))
    return [name(a) for a in found]


def test(session):
    with open(os.path.join(session.work, "notes.txt"), "w") as f:
        f.write("hello\n")
    os.makedirs(os.path.join(session.work, "Letters"))

    # Arguments other than the program's own options, Qt's among them and a file's name, change
    # nothing.
    first = session.start("-reverse", "-style", "fusion", "-platform", "offscreen", "notes.txt")
    app = application(first)
    main = main_window(app)
    log("main window found")

    check(name(main.acc) == "Tervane Backup", "caption")
    check_equal(role(main.acc), "frame", "the role of the main window")
    check(wait_for("the focus on Create", lambda: "Create" in focused_name(app)), "focus on Create")
    check(main.is_checked("Back Up"), "Back Up is selected")
    check(not main.is_checked("Restore"), "Restore is not")
    rows = main.rows("Files")
    check("notes.txt" in rows and "[Letters]" in rows and "[-c-]" in [r.lower() for r in rows],
          "the browser lists the start directory: %r" % rows)

    # Left to right, as the template lays it out, whatever -reverse asked for.
    create_x = centre(main.button("Create"))[0]
    scripts_x = centre(main.combo("Speed Scripts"))[0]
    check(create_x < scripts_x, "the layout is not mirrored")

    # Escape, with the focus on Create, does nothing.
    key("Escape")
    no_message_box(app)
    check(first.poll() is None, "Escape ended the program")
    check_equal(main.combo_value("Speed Scripts"), "[-None-]", "Speed Scripts with no scripts")

    # Help opens the help window beside the main window, over no part of it; Escape closes it.
    for opening in ("first", "again"):
        main.press("Help")
        shown = help_window(app, "Tervane Backup")
        beside, over = extents(shown.acc), extents(main.acc)
        check(intersection(beside, over) is None, "the help window %r lies over the main window %r" % (beside, over))
        check(beside[0] >= over[0] + over[2] or beside[0] + beside[2] <= over[0],
              "the help window %r is not beside the main window %r" % (beside, over))
        log("help window shown beside the main window (%s): %r, %r" % (opening, beside, over))
        if opening == "first":
            wait_for("the help window to be active", lambda: pyatspi.STATE_ACTIVE in states(shown.acc))
            key("Escape")
            wait_closed(app, shown, "the help window")
            log("Escape closed the help window")

    # The program stays usable, and its message box shows its whole caption: the window manager
    # draws it as it does in the wide main window's title bar.
    main.bring_forward()
    top = frame_top(x_window(first.pid))
    # The caption as the window manager draws it in the main window's wide title bar, once the
    # drawing has settled (two looks alike), and then the same in the box's: the window manager
    # may draw either a while after the window became active, on a loaded machine.
    seen = [None]

    def settled_caption():
        try:
            now = caption_patch(title_bar(screen_pixels(), extents(main.acc), top), 40, 80)
        except Failure:
            return None  # not drawn yet
        still = now == seen[0]
        seen[0] = now
        return now if still else None
    caption = wait_for("the main window's caption drawn", settled_caption, interval=0.2)
    main.press("Open")
    box, _ = message_box(app, "Invalid Script")
    wait_for("the message box to be active", lambda: pyatspi.STATE_ACTIVE in states(box.acc))
    box_bar = [None]

    def box_shows_caption():
        box_bar[0] = title_bar(screen_pixels(), extents(box.acc), top)
        return shows_patch(box_bar[0], caption)
    try:
        wait_for("the box's caption drawn whole", box_shows_caption, interval=0.2)
    except Failure:
        raise Failure("the message box's title bar (%d pixels wide) cuts its caption (%d pixels) short"
                      % (len(box_bar[0][0]), len(caption[0])))
    box.press("OK")
    wait_closed(app, box, "the message box")
    log("help shown, program still usable, the box's caption whole")

    # A second copy hands the focus to the first and ends with 0, also when the first is minimised.
    wid = x_window(first.pid)
    for minimised in (False, True):
        if not minimised:
            # The help window, in front, has the focus.
            subprocess.run(["xdotool", "windowactivate", "--sync", x_window(first.pid, HELP_CAPTION)],
                           check=True)
            wait_for("the main window to lose the focus", lambda: pyatspi.STATE_ACTIVE not in states(main.acc))
        else:
            subprocess.run(["xdotool", "windowminimize", "--sync", wid], check=True)
            wait_for("the window to be minimised", lambda: not x_mapped(wid, first.pid))
        second = session.start()
        code = wait_exit(second, "second copy")
        check(code == 0, "the second copy ended with %s" % code)
        wait_for("the first copy to be active again",
                 lambda: pyatspi.STATE_ACTIVE in states(main.acc) and x_mapped(wid, first.pid))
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
    subprocess.run(["xdotool", "windowactivate", "--sync", x_window(third.pid)], check=False)
    key("alt+F4")
    code = wait_exit(third, "the close box")
    check(code == 0, "the close box gave exit code %s" % code)


if __name__ == "__main__":
    run(test)
