# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the README's screenshot of the main dialog:
   tests/e2e/run-under-x.sh /usr/bin/python3 tests/e2e/readme_screenshot.py OUT.png"""

import os
import subprocess
import sys
import time

from tervane_e2e import BUILD_DIR, Session, application, main_window, wait_for

out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "docs/main-dialog.png")
session = Session()
try:
    for name in ("Budget.ods", "letter-to-anna.odt", "notes.txt"):
        open(os.path.join(session.work, name), "w").write("x\n")
    os.makedirs(os.path.join(session.work, "Photos"))
    for script in ("WEEKLY", "PHOTOS"):
        with open(os.path.join(session.windows_dir, script + ".TVS"), "w", newline="") as f:
            f.write("[BACKUP]\r\nNumFiles=0\r\n")
    process = session.start()
    main_window(application(process))
    time.sleep(1.0)
    wid = wait_for("the window", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(process.pid), "--name", "Tervane Backup"],
        capture_output=True, text=True).stdout.split())[0]
    subprocess.run([os.path.join(BUILD_DIR, "x-screenshot"), out, wid], check=True)
    print("saved", out)
finally:
    session.close()
