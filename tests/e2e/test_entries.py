# SPDX-License-Identifier: GPL-3.0-or-later
"""Entries as a user makes them: walk the file browser by double-clicks, pick files, type a
target path, Add, and Sub."""

from tervane_e2e import (check_equal, create_script, expect_box, main_window, application, run, wait_exit,
                         write_file)


def test(session):
    # Host names in mixed case, as a Linux disk has them.
    for name in ("Data/letters/june.txt", "Data/letters/July.txt", "Data/accounts/ledger.dat"):
        write_file(session.path("C", name), name + "\n")

    process = session.start(cwd=session.path("C"))
    app = application(process)
    main = main_window(app)
    drives = ["[-c-]", "[-h-]"]
    main.wait_rows("Files", drives + ["[Data]", "[work]"])

    # Into C:\DATA\LETTERS; a file row fills the Source File box and changes nothing else.
    main.double_click_row("Files", "[Data]")
    main.wait_rows("Files", drives + ["[..]", "[accounts]", "[letters]"])
    main.double_click_row("Files", "[letters]")
    letters = drives + ["[..]", "July.txt", "june.txt"]
    main.wait_rows("Files", letters)
    main.double_click_row("Files", "june.txt")
    main.wait_edit_text("Source File", r"C:\Data\letters\june.txt")
    check_equal(main.rows("Files"), letters, "the browser after a file row")

    # No script is open yet.
    main.type_into("Target Path", r"c:\copies")
    main.press("Add")
    expect_box(app, "Script Must Be Open!")

    # Create empties both boxes; another drive and back again finds C:\DATA\LETTERS where it was.
    create_script(app, main, "letters")
    main.wait_edit_text("Source File", "")
    main.double_click_row("Files", "[-h-]")
    main.wait_rows("Files", drives + ["[.config]", "[.local]"])
    main.double_click_row("Files", "[-c-]")
    main.wait_rows("Files", letters)

    main.double_click_row("Files", "june.txt")
    main.wait_edit_text("Source File", r"C:\Data\letters\june.txt")
    main.press("Add")
    expect_box(app, "Both Source File And Target Path Must Contain Entries")
    main.type_into("Target Path", r"c:\copies")
    main.wait_edit_text("Target Path", r"C:\COPIES")
    main.press("Add")
    main.wait_rows("Source Files", [r"C:\Data\letters\june.txt"])
    main.wait_rows("Target Path", [r"C:\COPIES\june.txt"])
    main.press("Add")
    expect_box(app, "Duplicate Entry - Not Added!")

    # Up and into the other directory; the boxes keep the target path for the next entry.
    main.double_click_row("Files", "[..]")
    main.double_click_row("Files", "[accounts]")
    main.double_click_row("Files", "ledger.dat")
    main.wait_edit_text("Source File", r"C:\Data\accounts\ledger.dat")
    main.type_into("Target Path", "c:\\copies\\books\\")
    main.press("Add")
    main.wait_rows("Source Files", [r"C:\Data\letters\june.txt", r"C:\Data\accounts\ledger.dat"])
    main.wait_rows("Target Path", [r"C:\COPIES\june.txt", r"C:\COPIES\BOOKS\ledger.dat"])
    check_equal(main.edit_text("Target Path"), "C:\\COPIES\\BOOKS\\", "the Target Path box after Add")

    # Sub deletes the pair of the row selected in Source Files.
    main.click_row("Source Files", r"C:\Data\letters\june.txt")
    main.press("Sub")
    main.wait_rows("Source Files", [r"C:\Data\accounts\ledger.dat"])
    main.wait_rows("Target Path", [r"C:\COPIES\BOOKS\ledger.dat"])
    main.press("Sub")
    expect_box(app, "Source File Must Be Selected!")

    # Leaving with the entries unsaved asks first; No saves nothing.
    main.press("Cancel")
    expect_box(app, "Script Not Saved!  Save??", "No")
    check_equal(wait_exit(process, "Cancel"), 0, "the exit code")
    check_equal(session.scripts_on_disk(), [], "script files")


if __name__ == "__main__":
    run(test)
