# SPDX-License-Identifier: GPL-3.0-or-later
"""The main window by keyboard alone: F6 goes to Source Files, the arrows select an entry and
Delete takes it away as Sub does, with Sub's own refusal when no entry is selected; F6 goes on to
the file browser, where the arrows and Enter go into a folder and Enter on a file puts it into
Source File, while Enter in the other lists does nothing."""

import os

from tervane_e2e import (application, check, check_equal, expect_box, key, main_window, message_box, no_message_box,
                         run, wait_closed, wait_exit, wait_focus, wait_for, write_file)

ENTRIES = [(r"C:\A.TXT", r"D:\A.TXT"), (r"C:\B.TXT", r"D:\B.TXT"), (r"C:\C.TXT", r"D:\C.TXT")]


def arrow_to(main, list_name, row_text):
    """Presses Down until the row is the one selected; the list is not to be walked past its end."""
    for _ in range(len(main.rows(list_name)) + 1):
        if main.selected_rows(list_name) == [row_text]:
            return
        before = main.selected_rows(list_name)
        key("Down")
        wait_for("the selection to move in " + list_name, lambda: main.selected_rows(list_name) != before)
    check_equal(main.selected_rows(list_name), [row_text], "the row selected in " + list_name)


def test(session):
    write_file(os.path.join(session.work, "Letters", "june.txt"), "june\n")
    session.write_script("WEEKLY", ENTRIES)
    process = session.start()
    app = application(process)
    main = main_window(app)
    sources = [s for s, _ in ENTRIES]
    targets = [t for _, t in ENTRIES]

    # Open by its mnemonic, then F6 to Source Files.
    key("alt+p")
    main.wait_rows("Source Files", sources)
    key("F6")
    wait_focus(main.list("Source Files"), "Source Files")

    # The arrows select; Delete takes the entry from both lists.
    key("Down")
    wait_for("the first entry selected", lambda: main.selected_rows("Source Files") == [sources[0]])
    key("Down")
    wait_for("the second entry selected", lambda: main.selected_rows("Source Files") == [sources[1]])
    key("Delete")
    main.wait_rows("Source Files", [sources[0], sources[2]])
    main.wait_rows("Target Path", [targets[0], targets[2]])
    # The next arrow selects the entry that took its place; Delete again.
    key("Down")
    wait_for("the entry after it selected", lambda: main.selected_rows("Source Files") == [sources[2]])
    key("Delete")
    main.wait_rows("Source Files", [sources[0]])
    main.wait_rows("Target Path", [targets[0]])
    # With nothing selected, Delete says what Sub says; Enter answers the box.
    key("Delete")
    box, text = message_box(app, "Source File Must Be Selected!")
    key("Return")
    wait_closed(app, box, "the message box %r" % text)
    wait_focus(main.list("Source Files"), "Source Files after the box")

    # Enter in Source Files does nothing.
    key("Up")
    wait_for("the entry selected", lambda: main.selected_rows("Source Files") == [sources[0]])
    key("Return")
    no_message_box(app)
    check_equal(main.rows("Source Files"), [sources[0]], "Source Files after Enter")

    # F6 on to Target Path and the file browser; Enter on a folder goes into it.
    key("F6")
    wait_focus(main.list("Target Path"), "Target Path")
    key("F6")
    files = main.list("Files")
    wait_focus(files, "the file browser")
    arrow_to(main, "Files", "[Letters]")
    key("Return")
    main.wait_rows("Files", ["[-c-]", "[-h-]", "[..]", "june.txt"])
    check_equal(main.edit_text("Source File"), "", "the Source File box after entering a folder")
    # Enter on a file puts its path into Source File.
    arrow_to(main, "Files", "june.txt")
    key("Return")
    main.wait_edit_text("Source File", r"C:\work\Letters\june.txt")
    check(main.rows("Files") == ["[-c-]", "[-h-]", "[..]", "june.txt"], "the browser stays where it is")

    main.press("Cancel")
    expect_box(app, "Script Not Saved!  Save??", "No")
    check_equal(wait_exit(process, "Cancel"), 0, "the exit code")


if __name__ == "__main__":
    run(test)
