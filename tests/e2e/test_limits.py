# SPDX-License-Identifier: GPL-3.0-or-later
"""The dialog under a low limit of open files (ulimit -n 64), as a small container or an old
login gives it: a script of 30 source folders and 30 target folders backs up whole, then is up to
date. The folders held open for speed give way to the files a run must open."""

import os
import subprocess

import tervane_e2e as t


def test(session):
    pairs = []
    for d in range(30):
        os.makedirs(session.path("D", "DIR%d" % d), exist_ok=True)
        for f in range(30):
            t.write_file(session.path("C", "DIR%d" % d, "F%d.TXT" % f), "%d-%d" % (d, f))
            pairs.append(("C:\\DIR%d\\F%d.TXT" % (d, f), "D:\\DIR%d\\F%d.TXT" % (d, f)))
    session.write_script("FOLD", pairs)
    process = subprocess.Popen(["/bin/sh", "-c", 'ulimit -n 64 && exec "$0"', t.TERVANE], cwd=session.work,
                               env=session.env())
    session.processes.append(process)
    app = t.application(process)
    main = t.main_window(app)
    main.choose("Speed Scripts", "FOLD")
    main.press("Open")
    main.press("OK")
    t.expect_box(app, "BACKUP Complete!", timeout=60)
    copied = sum(len(os.listdir(session.path("D", "DIR%d" % d))) for d in range(30))
    t.check_equal(copied, 900, "copies")
    main.press("Open")
    main.press("OK")
    t.expect_box(app, "All Files Up To Date - Nothing BACKED Up!", timeout=60)

if __name__ == "__main__":
    t.run(test, extra_drives=("D",))
