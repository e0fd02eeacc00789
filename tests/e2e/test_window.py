# SPDX-License-Identifier: GPL-3.0-or-later
"""The main window made larger as a person does it, by dragging its corner with the mouse: the lists
and the boxes grow and the buttons keep their places; a path cut off in Source Files shows whole as
the row's tooltip and as its accessible description; the next start opens at the size the window
was left at, and a size in the settings file that the window cannot have is passed over."""

import os

from tervane_e2e import (application, check, check_equal, children, drag, extents, frame_extents, main_window,
                         name, role, run, tool_tip, wait_exit, wait_for, x_window, xdotool)

LONG = r"C:\WORK\A-RATHER-LONG-FOLDER-NAME\LETTER-TO-ANNA.ODT"
SHORT = r"C:\N.TXT"
OPTIONS = ("Create", "Open", "Add", "Sub", "Save", "Remove", "Help")
BOTTOM_RIGHT = ("OK", "Cancel")
DIRECTION = ("Back Up", "Restore")


def layout(main):
    """Where each control of the main window is on the screen."""
    boxes = {label: extents(main.button(label)) for label in OPTIONS + BOTTOM_RIGHT}
    boxes.update({label: extents(main.radio(label)) for label in DIRECTION})
    boxes.update({"list " + label: extents(main.list(label)) for label in ("Source Files", "Target Path", "Files")})
    boxes.update({"box " + label: extents(main.edit(label)) for label in ("Source File", "Target Path")})
    boxes["Speed Scripts"] = extents(main.combo("Speed Scripts"))
    return boxes


def from_top_left(box, window):
    return box[0] - window[0], box[1] - window[1]


def from_bottom_right(box, window):
    return window[0] + window[2] - box[0], window[1] + window[3] - box[1]


def settled_size(main, unlike):
    """The window's place once the window manager has stopped changing it, and it differs from `unlike`."""
    seen = [None]

    def probe():
        now = extents(main.acc)
        still = now == seen[0] and now[2:] != unlike[2:]
        seen[0] = now
        return now if still else None

    return wait_for("the window at its new size", probe, interval=0.3)


def start(session):
    process = session.start()
    main = main_window(application(process))
    return process, main


def test(session):
    session.write_script("WEEKLY", [(LONG, r"D:\LETTER-TO-ANNA.ODT"), (SHORT, r"D:\N.TXT")])
    drive_map = open(os.path.join(session.home, ".config", "tervane", "platform.ini"), "rb").read()
    process, main = start(session)
    template = extents(main.acc)
    before = layout(main)

    # The frame's lower right corner, dragged 240 pixels right and 160 down.
    _, right, _, bottom = frame_extents(x_window(process.pid))
    corner = (template[0] + template[2] + right - 2, template[1] + template[3] + bottom - 2)
    drag(corner, (corner[0] + 240, corner[1] + 160))
    grown = settled_size(main, template)
    across, down = grown[2] - template[2], grown[3] - template[3]
    check(across > 200 and down > 120, "the window grew by %d x %d only" % (across, down))
    after = layout(main)

    for label in OPTIONS:
        check_equal(from_top_left(after[label], grown), from_top_left(before[label], template), label)
    for label in BOTTOM_RIGHT + DIRECTION:
        check_equal(from_bottom_right(after[label], grown), from_bottom_right(before[label], template), label)
    for label in ("list Source Files", "list Target Path", "list Files"):
        check_equal(after[label][3], before[label][3] + down, "the height of the " + label)
    check_equal(after["list Source Files"][2], before["list Source Files"][2], "the width of Source Files")
    for label in ("list Target Path", "list Files"):
        check_equal(after[label][2], before[label][2] + across // 2, "the width of the " + label)
    for label in ("box Source File", "box Target Path"):
        check_equal(after[label][2], before[label][2] + across, "the width of the " + label)
    check_equal(after["Speed Scripts"][2:], before["Speed Scripts"][2:], "the size of Speed Scripts")

    # The long path is cut off in Source Files: its row says it whole, to the eye and to a reader.
    main.press("Open")
    main.wait_rows("Source Files", [LONG, SHORT])
    rows = {name(item): item for item in children(main.list("Source Files")) if role(item) == "list item"}
    check_equal(rows[LONG].description, LONG, "the description of the long row")
    check_equal(rows[SHORT].description, "", "the description of the short row")
    x, y = main.row("Source Files", LONG)
    xdotool("mousemove", x, y)
    xdotool("mousemove", x + 2, y)
    tool_tip(main.acc.getApplication(), LONG)

    main.press("Cancel")
    check_equal(wait_exit(process, "Cancel"), 0, "the exit code")

    # The next start opens at the size the window was left at.
    process, main = start(session)
    check_equal(extents(main.acc)[2:], grown[2:], "the size at the next start")
    main.press("Cancel")
    check_equal(wait_exit(process, "Cancel"), 0, "the exit code")

    # A size the window cannot have is passed over: it opens at the template's size.
    with open(os.path.join(session.home, ".config", "tervane", "window.ini"), "w") as f:
        f.write("[tervane]\nWidth=-40\nHeight=99999\n")
    process, main = start(session)
    check_equal(extents(main.acc)[2:], template[2:], "the size after a size it cannot have")
    main.press("Cancel")
    check_equal(wait_exit(process, "Cancel"), 0, "the exit code")
    check_equal(open(os.path.join(session.home, ".config", "tervane", "platform.ini"), "rb").read(), drive_map,
                "the drive map")


if __name__ == "__main__":
    run(test)
