# SPDX-License-Identifier: GPL-3.0-or-later
"""Backing up and restoring as a user does: a script of two entries, OK, OK again with nothing
changed, a Restore of a deleted source; then the same script from tervane-run; a run that stops at
a missing folder and says why, a file replaced without a version and the outcome that says so, and
a folder entry that Add refuses; last, the program stopped by SIGTERM in the middle of a copy."""

import os
import signal
import threading
import time

from tervane_e2e import (application, check, check_copy, check_equal, create_script, expect_box, files_in,
                         local_time, log, main_window, read_file, run, wait_exit, wait_for, write_file)


def test(session):
    report = session.path("C", "Docs", "report.txt")
    notes = session.path("C", "Docs", "Notes.txt")
    # Odd seconds, which a DOS stamp cannot hold.
    write_file(report, "quarterly figures\n" * 1000, local_time("2024-03-05 10:20:31"))
    write_file(notes, "remember the milk\n", local_time("2023-11-30 23:59:59"))
    copies = session.path("C", "Copies")
    os.makedirs(copies)
    report_copy = os.path.join(copies, "report.txt")
    notes_copy = os.path.join(copies, "Notes.txt")

    process = session.start(cwd=session.path("C"))
    app = application(process)
    main = main_window(app)
    create_script(app, main, "nightly")

    # One entry picked in the browser, one typed.
    main.double_click_row("Files", "[Docs]")
    main.double_click_row("Files", "report.txt")
    main.wait_edit_text("Source File", r"C:\Docs\report.txt")
    main.type_into("Target Path", r"c:\copies")
    main.press("Add")
    main.type_into("Source File", r"c:\docs\notes.txt")
    main.press("Add")
    main.wait_rows("Source Files", [r"C:\Docs\report.txt", r"C:\DOCS\NOTES.TXT"])
    main.press("Save")
    main.wait_rows("Source Files", [])

    # The first run copies both, each with its source's stamp, and closes the script.
    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DOCS\REPORT.TXT", r"C:\DOCS\NOTES.TXT"])
    main.wait_rows("Target Path", [r"C:\COPIES\REPORT.TXT", r"C:\COPIES\NOTES.TXT"])
    main.press("OK")
    expect_box(app, "BACKUP Complete!")
    main.wait_rows("Source Files", [])
    check_equal(main.edit_text("Source File"), "", "the Source File box after the run")
    check_copy(report, report_copy)
    check_copy(notes, notes_copy)
    check_equal(sorted(files_in(copies)), ["Notes.txt", "report.txt"], "the copies, named as their sources")
    log("backed up")

    # Nothing changed: nothing is copied.
    before = {path: os.stat(path) for path in (report_copy, notes_copy)}
    main.press("OK")
    expect_box(app, "Script Not Open!")
    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DOCS\REPORT.TXT", r"C:\DOCS\NOTES.TXT"])
    main.press("OK")
    expect_box(app, "All Files Up To Date - Nothing BACKED Up!")
    for path, stat in before.items():
        after = os.stat(path)
        check_equal((after.st_ino, after.st_mtime_ns), (stat.st_ino, stat.st_mtime_ns), "the untouched " + path)

    # A lost source comes back from its copy, with the copy's stamp.
    os.remove(notes)
    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DOCS\REPORT.TXT", r"C:\DOCS\NOTES.TXT"])
    main.choose_radio("Restore")
    check(not main.is_checked("Back Up"), "Back Up cleared by Restore")
    main.press("OK")
    expect_box(app, "RESTORE Complete!")
    check_copy(notes_copy, notes)
    check_equal(os.stat(notes).st_mtime, local_time("2023-11-30 23:59:59"), "the restored time")
    check(main.is_checked("Restore"), "the direction stays as chosen")
    log("restored")

    # The same script from the command line: a changed source is copied again.
    write_file(report, "final figures\n", local_time("2024-04-01 08:00:01"))
    result = session.run_runner("nightly")
    log(result.stdout + result.stderr)
    check_equal(result.returncode, 0, "the exit code of tervane-run")
    lines = result.stdout.splitlines()
    check(any("REPORT.TXT" in line.upper() and "->" in line for line in lines), "the pair printed")
    check(lines[0].startswith("Running NIGHTLY (backup) on "), "the first line of tervane-run: %r" % lines[0])
    check_equal(lines[-2], "Tervane Backup: BACKUP Complete!", "the outcome of tervane-run")
    check(lines[-1].startswith("Totals: 1 file copied, 1 up to date, 0 not copied, 14 bytes copied in "),
          "the last line of tervane-run: %r" % lines[-1])
    check_copy(report, report_copy)
    check_equal(read_file(report_copy), b"final figures\n", "the new copy")

    # SIGTERM while a large file is copied: the copy being written goes at once, the older copy
    # stays as it was, and the program ends with 1.
    big = session.path("C", "Docs", "big.bin")
    with open(big, "wb") as f:
        for i in range(384):
            f.write(i.to_bytes(4, "little") * (1 << 18))
    big_copy = os.path.join(copies, "big.bin")
    write_file(big_copy, "the older copy", local_time("2020-01-01 12:00:00"))
    session.write_script("BIG", [(r"C:\DOCS\BIG.BIN", r"C:\COPIES\BIG.BIN")])
    session.write_script("LOST", [(r"C:\DOCS\REPORT.TXT", r"C:\GONE\REPORT.TXT")])
    # A file where the folder of versions would go: the copy replaces the old file all the same.
    unkept = session.path("C", "Unkept")
    write_file(os.path.join(unkept, ".tervane-versions"), "in the way")
    write_file(os.path.join(unkept, "report.txt"), "an old copy", local_time("2020-01-01 12:00:00"))
    session.write_script("UNKEPT", [(r"C:\DOCS\REPORT.TXT", r"C:\UNKEPT\REPORT.TXT")])
    main.press("Cancel")
    wait_exit(process, "the program after Cancel")
    process = session.start(cwd=session.path("C"))
    app = application(process)
    main = main_window(app)

    # The run above kept the copy it replaced as a version; the browser never shows where.
    check(os.listdir(os.path.join(copies, ".tervane-versions")), "the replaced copy of report.txt kept")
    main.double_click_row("Files", "[Copies]")
    wait_for("the folder of copies listed", lambda: "report.txt" in main.rows("Files"))
    check(not [row for row in main.rows("Files") if "tervane-versions" in row.lower()],
          "no folder of versions among %r" % main.rows("Files"))
    main.double_click_row("Files", "[..]")

    # A target folder that is not there: the box says what failed, then why; the run stops there.
    main.choose("Speed Scripts", "LOST")
    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DOCS\REPORT.TXT"])
    main.press("OK")
    expect_box(app, "Unable to open target file\n\n" r"C:\GONE\REPORT.TXT: the folder %s does not exist"
               % session.path("C", "GONE"), caption="Copy File")
    expect_box(app, r"C:\GONE\REPORT.TXT - Error in Path Statement!")

    # A file replaced without a version is said in the outcome, never left to be found out.
    main.choose("Speed Scripts", "UNKEPT")
    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DOCS\REPORT.TXT"])
    main.press("OK")
    expect_box(app, "BACKUP Complete!\n\n1 file was replaced without keeping a version: "
               r"C:\UNKEPT\REPORT.TXT (%s: Not a directory)." % os.path.join(unkept, ".tervane-versions"))
    check_copy(report, os.path.join(unkept, "report.txt"))

    main.choose("Speed Scripts", "BIG")
    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DOCS\BIG.BIN"])
    # A folder's tree never goes into the tree itself.
    main.type_into("Source File", r"c:\docs")
    main.type_into("Target Path", r"c:\docs\old")
    main.press("Add")
    expect_box(app, "The Target Folder Lies Inside The Source Folder, Or Holds It - Not Added!")
    main.wait_rows("Source Files", [r"C:\DOCS\BIG.BIN"])

    def partial():
        names = [n for n in os.listdir(copies) if n.endswith(".tervane-partial")]
        return names and os.path.getsize(os.path.join(copies, names[0])) > 0

    # Watched from before the click, and stopped the moment it is seen: on a fast disk the whole
    # copy can be over before the click has returned.
    seen = threading.Event()

    def stop_when_copying():
        deadline = time.monotonic() + 60
        while process.poll() is None and time.monotonic() < deadline:
            if partial():
                process.send_signal(signal.SIGTERM)
                seen.set()
                return
            time.sleep(0.001)
    watcher = threading.Thread(target=stop_when_copying)
    watcher.start()
    main.press("OK")
    watcher.join()
    check(seen.is_set(), "the copy was not seen in progress")
    check_equal(process.wait(timeout=30), 1, "the exit code after SIGTERM")
    check_equal(sorted(files_in(copies)), ["Notes.txt", "big.bin", "report.txt"], "the copies, none left half")
    check_equal(read_file(big_copy), b"the older copy", "the older copy")
    log("stopped")


if __name__ == "__main__":
    run(test)
