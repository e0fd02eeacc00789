// SPDX-License-Identifier: GPL-3.0-or-later
// A program test with drives of its own beside C: and H:, and the browser placed where the test
// wants it before the main dialog lists it.
#pragma once

#include "platform/dos.h"
#include "tests/support/program_fixture.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class DriveProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        for (const auto& [letter, directory] : Drives())
            MapDrive(letter, directory);
    }

    // The drives a test needs beside C: and H:.
    virtual std::vector<std::pair<char, std::string>> Drives() { return {}; }

    // Places the browser: `drive` counted from 0 = A, `directory` a DOS path on it.
    static void Place(unsigned drive, const std::string& directory)
    {
        DosSelectDisk(drive);
        ASSERT_EQ(DosChangeDirectory(directory), DOS_OK) << directory;
    }

    // The browser position as the program writes it: C:\ at a root, C:\DOS below it.
    static std::string Position()
    {
        std::string directory;
        (void)DosCurrentDirectory(0, directory); // a failure leaves it empty, which the position shows
        return std::string(1, char('A' + DosCurrentDrive())) + ":\\" + directory;
    }

    // The row whose text is exactly `text`, or -1.
    int RowOf(int listId, const std::string& text) const
    {
        std::vector<std::string> rows = Rows(listId);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == text)
                return int(i);
        return -1;
    }
};

} // namespace testing_support
