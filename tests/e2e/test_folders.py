# SPDX-License-Identifier: GPL-3.0-or-later
"""A folder entry and a wildcard entry as a user makes them: the folder typed and Add pressed by
its key, the wildcard set and Add pressed through the accessibility interface's own calls, and the
first run started through it too; that run copies the whole tree (subfolders, hidden files,
spaces, names differing only in case) and leaves its link out, saying so; a second finds it up to date; a new file is picked up; a
Restore brings back a file lost from the source."""

import os

from tervane_e2e import (application, check, check_copy, check_equal, create_script, do_action, expect_box, key,
                         local_time, main_window, run, set_text, write_file)


def test(session):
    data = session.path("C", "Data")
    files = {
        os.path.join(data, "a.txt"): "small a\n",
        os.path.join(data, "A.TXT"): "capital A\n",
        os.path.join(data, ".hidden"): "hidden\n",
        os.path.join(data, "2026", "June report.doc"): "june\n" * 500,
        os.path.join(data, "2026", "deep", "er", "x.bin"): "x" * 70000,
    }
    for path, content in files.items():
        write_file(path, content, local_time("2026-06-30 12:00:00"))
    os.symlink("/etc", os.path.join(data, "outside"))
    # The entry table holds typed paths in capitals, and folders still to be made are made so.
    backup = session.path("C", "BACKUP", "DATA")

    process = session.start(cwd=session.path("C"))
    app = application(process)
    main = main_window(app)
    create_script(app, main, "trees")

    # The folder typed and Add by its key: the entry is stored with its backslash.
    main.type_into("Source File", r"c:\data")
    main.type_into("Target Path", r"c:\backup")
    key("alt+a")
    # The wildcard through the accessibility interface alone.
    set_text(main.edit("Source File"), r"c:\data\2026\*.DOC")
    set_text(main.edit("Target Path"), r"c:\docs")
    do_action(main.button("Add"), "Press")
    main.wait_rows("Source Files", [r"C:\DATA" + "\\", r"C:\DATA\2026\*.DOC"])
    main.wait_rows("Target Path", [r"C:\BACKUP\DATA" + "\\", r"C:\DOCS\*.DOC"])
    main.press("Save")
    main.wait_rows("Source Files", [])

    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DATA" + "\\", r"C:\DATA\2026\*.DOC"])
    # The first run through the accessibility interface, as a screen reader's user presses OK.
    do_action(main.button("OK"), "Press")
    expect_box(app, "BACKUP Complete!\n\n1 link or special file was left out (only regular files are copied): "
               r"C:\Data\outside (a symbolic link, which is never followed).")
    for path in files:
        check_copy(path, os.path.join(backup, os.path.relpath(path, data)))
    check_copy(os.path.join(data, "2026", "June report.doc"), session.path("C", "DOCS", "June report.doc"))
    check(not os.path.lexists(os.path.join(backup, "outside")), "the link is never copied")
    check_equal(sorted(os.listdir(backup)), [".hidden", "2026", "A.TXT", "a.txt"],
                "the copied tree's top folder")

    # Nothing changed: up to date.
    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DATA" + "\\", r"C:\DATA\2026\*.DOC"])
    main.press("OK")
    expect_box(app, "All Files Up To Date - Nothing BACKED Up!\n\n1 link or special file was left out (only regular "
               r"files are copied): C:\Data\outside (a symbolic link, which is never followed).")

    # A file made since is picked up by the next run.
    new = os.path.join(data, "2026", "deep", "new.txt")
    write_file(new, "made today\n")
    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DATA" + "\\", r"C:\DATA\2026\*.DOC"])
    main.press("OK")
    expect_box(app, "BACKUP Complete!\n\n1 link or special file was left out (only regular files are copied): "
               r"C:\Data\outside (a symbolic link, which is never followed).")
    check_copy(new, os.path.join(backup, "2026", "deep", "new.txt"))

    # A file lost from the source comes back from the tree's copy.
    lost = os.path.join(data, "2026", "deep", "er", "x.bin")
    os.remove(lost)
    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DATA" + "\\", r"C:\DATA\2026\*.DOC"])
    main.choose_radio("Restore")
    main.press("OK")
    expect_box(app, "RESTORE Complete!")
    check_copy(os.path.join(backup, "2026", "deep", "er", "x.bin"), lost)


if __name__ == "__main__":
    run(test)
