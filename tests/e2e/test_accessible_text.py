# SPDX-License-Identifier: GPL-3.0-or-later
"""Text put into the edit boxes through the accessibility interface, as dictation, an on-screen
keyboard or a screen reader's script puts it, and buttons pressed through its actions: the
program acts on it as on typed text."""

from tervane_e2e import (NAME_PROMPT, application, check_equal, dialog, do_action, expect_box, insert_text,
                         main_window, run, set_text, wait_closed, wait_exit, wait_for)


def test(session):
    process = session.start()
    app = application(process)
    main = main_window(app)

    # The name prompt: the name set, then OK, creates the script.
    do_action(main.button("Create"), "Press")
    prompt = dialog(app, "Script Create")
    set_text(prompt.edit(NAME_PROMPT), "weekly")
    prompt.wait_edit_text(NAME_PROMPT, "weekly")
    do_action(prompt.button("OK"), "Press")
    wait_closed(app, prompt, "the name prompt")
    wait_for("WEEKLY in Speed Scripts", lambda: main.combo_value("Speed Scripts") == "WEEKLY")

    # Both boxes raise what is put in, as they raise what is typed; Add takes the pair.
    set_text(main.edit("Source File"), r"c:\data\june.txt")
    main.wait_edit_text("Source File", r"C:\DATA\JUNE.TXT")
    set_text(main.edit("Target Path"), "c:\\")
    insert_text(main.edit("Target Path"), 3, "copies")
    main.wait_edit_text("Target Path", r"C:\COPIES")
    do_action(main.button("Add"), "Press")
    main.wait_rows("Source Files", [r"C:\DATA\JUNE.TXT"])
    main.wait_rows("Target Path", [r"C:\COPIES\JUNE.TXT"])

    # Emptied the same way, a box is empty for the program too.
    set_text(main.edit("Source File"), "")
    main.wait_edit_text("Source File", "")
    do_action(main.button("Add"), "Press")
    expect_box(app, "Both Source File And Target Path Must Contain Entries")

    do_action(main.button("Cancel"), "Press")
    expect_box(app, "Script Not Saved!  Save??", "No")
    check_equal(wait_exit(process, "Cancel"), 0, "the exit code")
    check_equal(session.scripts_on_disk(), [], "script files")


if __name__ == "__main__":
    run(test)
