# SPDX-License-Identifier: GPL-3.0-or-later
"""Scripts as a user handles them: create one through the name prompt, save it, switch away and
back, open it, remove it, down to an empty catalogue."""

import os

from tervane_e2e import (NAME_PROMPT, check, check_equal, create_script, dialog, expect_box, log, main_window,
                         application, read_file, run, wait_closed, wait_exit, wait_for)

BAD_NAME = ('"MY NOTES" cannot be a script name. A script name has 1 to 8 characters: letters, digits and '
            "! # $ % & ' ( ) - @ ^ _ ` { } ~, after any leading dots. Please enter another name.")


def test(session):
    # A script saved earlier, its values in lower case as another editor may leave them.
    session.write_script("PHOTOS", [(r"c:\photos\anna.jpg", r"c:\copies\anna.jpg"),
                                    (r"c:\photos\ben.jpg", r"c:\copies\ben.jpg")])
    photos_before = read_file(session.script_file("PHOTOS"))

    process = session.start()
    app = application(process)
    main = main_window(app)
    check_equal(main.combo_value("Speed Scripts"), "PHOTOS", "the script selected at start-up")
    check_equal(main.combo_selected("Speed Scripts"), ["PHOTOS"], "the item its list marks at start-up")

    # A name that cannot be a file name is refused, and the prompt asks again.
    create_script(app, main, "my notes")
    expect_box(app, BAD_NAME)
    prompt = dialog(app, "Script Create")
    check_equal(prompt.edit_text(NAME_PROMPT), "", "the prompt asking again")
    prompt.type_into(NAME_PROMPT, "weekly.bak")
    prompt.press("OK")
    wait_closed(app, prompt, "the name prompt")
    check_equal(main.combo_value("Speed Scripts"), "WEEKLY", "the new script")
    check_equal(main.combo_items("Speed Scripts"), ["PHOTOS", "WEEKLY"], "the scripts listed")
    check(not os.path.exists(session.script_file("WEEKLY")), "a file before the first save")

    # Not saved yet, so there is nothing to open.
    main.press("Open")
    expect_box(app, "Invalid Script")

    # One entry, then Save writes the file and empties the table.
    main.type_into("Source File", r"c:\data\june.txt")
    main.wait_edit_text("Source File", r"C:\DATA\JUNE.TXT")
    main.type_into("Target Path", r"c:\copies")
    main.press("Add")
    main.wait_rows("Source Files", [r"C:\DATA\JUNE.TXT"])
    main.wait_rows("Target Path", [r"C:\COPIES\JUNE.TXT"])
    main.press("Save")
    main.wait_rows("Source Files", [])
    wait_for("WEEKLY.TVS", lambda: os.path.exists(session.script_file("WEEKLY")))
    check_equal(read_file(session.script_file("WEEKLY")),
                b"[BACKUP]\r\nNumFiles=1\r\n\r\n[SOURCE]\r\nFile_1=C:\\DATA\\JUNE.TXT\r\n\r\n"
                b"[TARGET]\r\nFile_1=C:\\COPIES\\JUNE.TXT\r\n", "WEEKLY.TVS")
    check_equal(main.combo_value("Speed Scripts"), "WEEKLY", "the saved script")
    main.press("Save")
    expect_box(app, "Script Hasn't Been Modified!")
    log("WEEKLY saved")

    # Switch to the other script and open it: its values come back in upper case.
    main.choose("Speed Scripts", "PHOTOS")
    main.press("Open")
    main.wait_rows("Source Files", [r"C:\PHOTOS\ANNA.JPG", r"C:\PHOTOS\BEN.JPG"])
    main.wait_rows("Target Path", [r"C:\COPIES\ANNA.JPG", r"C:\COPIES\BEN.JPG"])

    # A change dropped on switching back: the question names the script, and No keeps the file.
    main.click_row("Source Files", r"C:\PHOTOS\ANNA.JPG")
    main.press("Sub")
    main.wait_rows("Source Files", [r"C:\PHOTOS\BEN.JPG"])
    main.choose("Speed Scripts", "WEEKLY")
    expect_box(app, "PHOTOS not saved!  Save?", "No")
    main.wait_rows("Source Files", [])
    check_equal(read_file(session.script_file("PHOTOS")), photos_before, "PHOTOS.TVS after No")

    main.press("Open")
    main.wait_rows("Source Files", [r"C:\DATA\JUNE.TXT"])
    main.wait_rows("Target Path", [r"C:\COPIES\JUNE.TXT"])
    log("switched away and back")

    # Remove asks first; No keeps everything.
    main.press("Remove")
    expect_box(app, "Remove Script - WEEKLY", "No")
    check(os.path.exists(session.script_file("WEEKLY")), "WEEKLY.TVS kept after No")
    main.wait_rows("Source Files", [r"C:\DATA\JUNE.TXT"])

    main.press("Remove")
    expect_box(app, "Remove Script - WEEKLY", "Yes")
    main.wait_rows("Source Files", [])
    check(not os.path.exists(session.script_file("WEEKLY")), "WEEKLY.TVS removed")
    check_equal(main.combo_items("Speed Scripts"), ["PHOTOS"], "the scripts left")
    check_equal(main.combo_value("Speed Scripts"), "PHOTOS", "the script selected after the removal")
    check_equal(main.combo_selected("Speed Scripts"), ["PHOTOS"], "the item its list marks after the removal")

    # The last one leaves the placeholder, and nothing more to remove.
    main.press("Remove")
    expect_box(app, "Remove Script - PHOTOS", "Yes")
    wait_for("[-None-] alone", lambda: main.combo_items("Speed Scripts") == ["[-None-]"])
    check_equal(main.combo_value("Speed Scripts"), "[-None-]", "Speed Scripts with no scripts")
    check_equal(session.scripts_on_disk(), [], "script files left")
    main.press("Remove")
    expect_box(app, "No Scripts To Remove!")

    # Nothing is modified, so Cancel ends at once.
    main.press("Cancel")
    check_equal(wait_exit(process, "Cancel"), 0, "the exit code")


if __name__ == "__main__":
    run(test)
