# SPDX-License-Identifier: GPL-3.0-or-later
"""A whole session on two drives: a new script built in the browser, saved, left and opened again,
backed up, backed up again after one change, a lost file restored, the script removed."""

import os

from tervane_e2e import (application, check_copy, check_equal, create_script, expect_box, files_in, local_time,
                         log, main_window, read_file, run, wait_exit, wait_for, write_file)

# As picked in the browser, the entries keep the case of the disk's names; opened from the script
# file, they are upper case.
PICKED_SOURCES = [r"C:\Home\anna\Letters\june.txt", r"C:\Home\anna\Letters\july.txt",
                  r"C:\Home\anna\Accounts\ledger.dat"]
PICKED_TARGETS = [r"D:\BACKUP\LETTERS\june.txt", r"D:\BACKUP\LETTERS\july.txt", r"D:\BACKUP\BOOKS\ledger.dat"]
SOURCES = [s.upper() for s in PICKED_SOURCES]
TARGETS = [t.upper() for t in PICKED_TARGETS]


def test(session):
    c = lambda *parts: session.path("C", "Home", "anna", *parts)
    d = lambda *parts: session.path("D", "Backup", *parts)
    sources = [c("Letters", "june.txt"), c("Letters", "july.txt"), c("Accounts", "ledger.dat")]
    targets = [d("Letters", "june.txt"), d("Letters", "july.txt"), d("Books", "ledger.dat")]
    stamps = ["2024-06-30 17:45:13", "2024-07-31 09:00:00", "2023-12-31 23:59:59"]
    for path, stamp in zip(sources, stamps):
        write_file(path, os.path.basename(path) * 500, local_time(stamp))
    for directory in ("Letters", "Books"):
        os.makedirs(d(directory))
    session.write_script("ARCHIVE", [])
    drives = ["[-c-]", "[-d-]", "[-h-]"]

    process = session.start(cwd=session.path("C"))
    app = application(process)
    main = main_window(app)
    create_script(app, main, "session")
    check_equal(main.combo_items("Speed Scripts"), ["ARCHIVE", "SESSION"], "the scripts listed")

    # Three entries to two target paths, picked in the browser.
    main.double_click_row("Files", "[Home]")
    main.double_click_row("Files", "[anna]")
    main.double_click_row("Files", "[Letters]")
    main.wait_rows("Files", drives + ["[..]", "july.txt", "june.txt"])
    main.type_into("Target Path", r"d:\backup\letters")
    for row in ("june.txt", "july.txt"):
        main.double_click_row("Files", row)
        main.wait_edit_text("Source File", r"C:\Home\anna\Letters\%s" % row)
        main.press("Add")
    main.double_click_row("Files", "[..]")
    main.double_click_row("Files", "[Accounts]")
    main.double_click_row("Files", "ledger.dat")
    main.type_into("Target Path", r"d:\backup\books")
    main.press("Add")
    main.wait_rows("Source Files", PICKED_SOURCES)
    main.wait_rows("Target Path", PICKED_TARGETS)

    main.press("Save")
    main.wait_rows("Source Files", [])
    text = wait_for("SESSION.TVS", lambda: os.path.exists(session.script_file("SESSION"))
                    and read_file(session.script_file("SESSION")).decode())
    expected = ("[BACKUP]\r\nNumFiles=3\r\n\r\n[SOURCE]\r\n"
                + "".join("File_%d=%s\r\n" % (i + 1, s) for i, s in enumerate(PICKED_SOURCES)) + "\r\n[TARGET]\r\n"
                + "".join("File_%d=%s\r\n" % (i + 1, t) for i, t in enumerate(PICKED_TARGETS)))
    check_equal(text, expected, "SESSION.TVS")
    log("saved")

    # Away and back: nothing was modified, so no question.
    main.choose("Speed Scripts", "ARCHIVE")
    main.choose("Speed Scripts", "SESSION")
    main.press("Open")
    main.wait_rows("Source Files", SOURCES)
    main.wait_rows("Target Path", TARGETS)

    main.press("OK")
    expect_box(app, "BACKUP Complete!")
    for source, target in zip(sources, targets):
        check_copy(source, target)
    main.wait_rows("Files", drives + ["[..]", "ledger.dat"])
    log("backed up")

    # The copies on D:, seen in the browser; drive C: keeps its place.
    main.double_click_row("Files", "[-d-]")
    main.double_click_row("Files", "[Backup]")
    main.double_click_row("Files", "[Letters]")
    main.wait_rows("Files", drives + ["[..]", "july.txt", "june.txt"])
    main.double_click_row("Files", "[-c-]")
    main.wait_rows("Files", drives + ["[..]", "ledger.dat"])

    # One source changes: only its copy is made again.
    write_file(sources[0], "june, rewritten\n", local_time("2024-08-01 12:00:07"))
    kept = {t: os.stat(t) for t in targets[1:]}
    main.press("Open")
    main.wait_rows("Source Files", SOURCES)
    main.press("OK")
    expect_box(app, "BACKUP Complete!")
    check_copy(sources[0], targets[0])
    for target, stat in kept.items():
        after = os.stat(target)
        check_equal((after.st_ino, after.st_mtime_ns), (stat.st_ino, stat.st_mtime_ns), "the untouched " + target)
    log("backed up the change only")

    # A lost source is restored with its stamp; the others stay as they are.
    os.remove(sources[1])
    kept = {s: os.stat(s) for s in (sources[0], sources[2])}
    main.press("Open")
    main.wait_rows("Source Files", SOURCES)
    main.choose_radio("Restore")
    main.press("OK")
    expect_box(app, "RESTORE Complete!")
    check_copy(targets[1], sources[1])
    check_equal(int(os.stat(sources[1]).st_mtime), int(local_time("2024-07-31 09:00:00")), "the restored stamp")
    for source, stat in kept.items():
        after = os.stat(source)
        check_equal((after.st_ino, after.st_mtime_ns), (stat.st_ino, stat.st_mtime_ns), "the untouched " + source)
    log("restored")

    # The script goes; its files stay.
    main.press("Remove")
    expect_box(app, "Remove Script - SESSION", "Yes")
    wait_for("SESSION.TVS to go", lambda: not os.path.exists(session.script_file("SESSION")))
    check_equal(main.combo_items("Speed Scripts"), ["ARCHIVE"], "the scripts left")
    check_equal(main.combo_value("Speed Scripts"), "ARCHIVE", "the script selected")
    check_equal(session.scripts_on_disk(), ["ARCHIVE.TVS"], "script files")
    check_equal(sorted(files_in(d("Letters"))), ["july.txt", "june.txt"], "the copies kept")

    main.press("Cancel")
    check_equal(wait_exit(process, "Cancel"), 0, "the exit code")


if __name__ == "__main__":
    run(test, extra_drives=("D",))
