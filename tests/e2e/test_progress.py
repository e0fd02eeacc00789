# SPDX-License-Identifier: GPL-3.0-or-later
"""A long copy in the dialog, from a slow drive: the pair shows while it is copied, the window
stays drawn and answers, a status line and an accessible progress bar follow the copy, and Cancel
asks whether to stop: No lets the run go on to its end, Yes stops it, the copy under way given up
and the copies made before it kept; then the same drive as a folder entry, whose file the progress
names."""

import os
import subprocess
import sys
import time

import tervane_e2e as t

PACE = 2 << 20          # bytes a second that the slow drive reads
BIG = 32 << 20          # sixteen seconds of it


def progress_bar(main):
    """The progress bar of the status line. While a run works the program answers a screen reader
    between its reads, so only the window's own children are looked through, not the whole tree."""
    for child in t.children(main.acc):
        if t.name(child) == "Status":
            bars = [a for a in t.children(child) if t.role(a) == "progress bar"]
            return bars[0] if bars else None
    return None


def progress_seen(main, count):
    """Waits for `count` different readings of the progress bar; gives them."""
    bar = t.wait_for("the progress bar", lambda: progress_bar(main), timeout=30)
    seen = []

    def probe():
        reading = (t.name(bar), bar.queryValue().currentValue)
        if reading[0] and reading not in seen:
            seen.append(reading)
        return len(seen) >= count
    try:
        t.wait_for("%d readings of the progress" % count, probe, timeout=30, interval=0.05)
    except t.Failure:
        t.log("the progress read:", seen)
        raise
    return seen


def no_partials(folder):
    left = [n for n in t.files_in(folder) if n.startswith(".")]
    t.check(not left, "no partial copy is left: %r" % left)


def test(session):
    store = os.path.join(session.root, "slow-store")
    os.makedirs(store)
    big = os.path.join(store, "BIG.BIN")
    with open(big, "wb") as f:
        f.write(os.urandom(BIG))
    t.write_file(session.path("C", "A.TXT"), "a small file, copied first\n")
    mount = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "slow_drive.py"), store,
                              session.path("S"), str(PACE)])
    try:
        t.wait_for("the slow drive", lambda: os.path.exists(session.path("S", "BIG.BIN")))
        session.write_script("SLOW", [("C:\\A.TXT", "D:\\A.TXT"), ("S:\\BIG.BIN", "D:\\BIG.BIN")])
        session.write_script("TREE", [("S:\\", "D:\\TREE\\")])
        copies = session.path("D")
        process = session.start()
        app = t.application(process)
        main = t.main_window(app)

        for answer in ("No", "Yes"):
            for name in os.listdir(copies):
                os.remove(os.path.join(copies, name))
            main.choose("Speed Scripts", "SLOW")
            main.press("Open")
            main.wait_rows("Source Files", ["C:\\A.TXT", "S:\\BIG.BIN"])
            # While the run works the program answers a screen reader only between its reads: the
            # controls watched are found before.
            source_box, save, cancel = main.edit("Source File"), main.button("Save"), main.button("Cancel")
            main.press("OK")
            # The pair is in the edit boxes while it is copied, and the progress moves.
            t.wait_for("the pair in the Source File box", lambda: t.text_of(source_box) == "S:\\BIG.BIN")
            readings = progress_seen(main, 2)
            t.log("progress:", readings)
            if os.environ.get("TERVANE_E2E_SHOTS"):
                subprocess.run([os.path.join(t.BUILD_DIR, "x-screenshot"),
                                os.path.join(os.environ["TERVANE_E2E_SHOTS"], "progress-%s.png" % answer)], check=True)
            t.check("S:\\BIG.BIN" in readings[-1][0], "the progress names the file: %r" % readings[-1][0])
            t.check(t.pyatspi.STATE_ENABLED not in t.states(save), "Save waits for the run")
            # Cancel asks; the copy waits for the answer.
            main.click(cancel)
            t.expect_box(app, "Stop the backup?", button=answer)
            if answer == "No":
                t.expect_box(app, "BACKUP Complete!", timeout=60)
                # The time as the slow drive tells it, to the microsecond.
                t.check_copy(session.path("S", "BIG.BIN"), os.path.join(copies, "BIG.BIN"))
            else:
                t.expect_box(app, "BACKUP Stopped - 1 File Copied!", timeout=60)
                t.check(not os.path.exists(os.path.join(copies, "BIG.BIN")), "the copy under way was given up")
            t.check_copy(session.path("C", "A.TXT"), os.path.join(copies, "A.TXT"))
            no_partials(copies)
            main.wait_rows("Source Files", [])
            t.check(progress_bar(main) is None or not t.name(progress_bar(main)), "the status line is gone")
            t.check(t.pyatspi.STATE_ENABLED in t.states(main.button("Save")), "Save answers again")
            t.log("answered", answer)

        # A folder entry: the status line counts its files and names the one being copied.
        main.choose("Speed Scripts", "TREE")
        main.press("Open")
        main.wait_rows("Source Files", ["S:\\"])
        main.press("OK")
        readings = progress_seen(main, 2)
        t.log("progress of the tree:", readings)
        t.check(any("S:\\BIG.BIN" in name for name, _ in readings), "the progress names the file: %r" % readings)
        t.expect_box(app, "BACKUP Complete!", timeout=60)
        t.check_copy(session.path("S", "BIG.BIN"), os.path.join(copies, "TREE", "BIG.BIN"))
    finally:
        subprocess.run(["fusermount", "-u", "-z", session.path("S")], check=False)
        mount.terminate()
        mount.wait(timeout=10)


if __name__ == "__main__":
    t.run(test, extra_drives=("D", "S"))
