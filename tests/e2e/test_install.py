# SPDX-License-Identifier: GPL-3.0-or-later
"""`make install PREFIX=<dir>` lays out a desktop program; the installed program starts and shows
the installed help document."""

import os
import shutil
import subprocess
import tempfile

from tervane_e2e import BUILD_DIR, application, check, help_window, log, main_window, run, texts_in

MARKER = "This is the installed copy of the manual."


def test(session):
    prefix = tempfile.mkdtemp(prefix="tervane-prefix-")
    try:
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        for path in ("bin/tervane", "bin/tervane-run", "share/applications/org.tervane.Backup.desktop",
                     "share/icons/hicolor/32x32/apps/tervane.png", "share/man/man1/tervane-run.1",
                     "share/tervane/help/tervup.html", "share/doc/tervane/tervup.html",
                     "share/metainfo/org.tervane.Backup.metainfo.xml", "lib/systemd/user/tervane-run@.service",
                     "lib/systemd/user/tervane-run@.timer"):
            check(os.path.isfile(os.path.join(prefix, path)), "installed: " + path)
        if shutil.which("desktop-file-validate"):
            subprocess.run(["desktop-file-validate", os.path.join(prefix, "share/applications/org.tervane.Backup.desktop")],
                           check=True)
        log("layout of", prefix, "is complete")

        version = subprocess.run([os.path.join(prefix, "bin/tervane-run"), "--version"],
                                 capture_output=True, text=True, env=session.env())
        check(version.returncode == 0 and "1.0.0" in version.stdout, "tervane-run --version: %r" % version.stdout)

        # Mark the installed document, so that the help window shows which copy it found.
        help_file = os.path.join(prefix, "share/tervane/help/tervup.html")
        with open(help_file) as f:
            html = f.read()
        with open(help_file, "w") as f:
            f.write(html.replace("</body>", "<p>%s</p></body>" % MARKER))

        process = subprocess.Popen([os.path.join(prefix, "bin/tervane")], cwd=session.work, env=session.env())
        session.processes.append(process)
        app = application(process)
        main = main_window(app)
        main.press("Help")
        shown = help_window(app, MARKER)
        check("Version 1.0.0" in texts_in(shown), "the help's About text gives the version")
        log("the installed program shows the installed help")
        main.press("Cancel")
        check(process.wait(timeout=15) == 0, "Cancel ends the installed program with 0")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    run(test)
