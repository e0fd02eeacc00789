// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the backup tests: the main dialog with a drive D: for the targets, in UTC, and
// scripts opened as the user opens them.
#pragma once

#include "tests/backup/files.h"
#include "tests/support/drive_fixture.h"
#include "tests/support/script_text.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class BackupTest : public DriveProgramTest {
protected:
    std::vector<std::pair<char, std::string>> Drives() override
    {
        MakeDirs(DriveD());
        return {{'D', DriveD()}};
    }

    void SetUp() override
    {
        tz_.emplace("UTC");
        DriveProgramTest::SetUp();
        Place(2, "\\");
        StartDialog();
    }

    void TearDown() override
    {
        DriveProgramTest::TearDown();
        tz_.reset();
    }

    std::string DriveD() const { return Root() + "/d"; }

    // A script file NAME.TVS with these entries, selected in Speed Scripts (added to it when it
    // is new there) and opened with the Open button.
    void OpenScript(const std::string& name, const std::vector<Entry>& entries)
    {
        WriteScriptFile(name + ".TVS", ScriptText(entries, EmptyLists::Written));
        HWND scripts = Item(IDC_SCRIPTS);
        int index = SendMessage(scripts, CB_FINDSTRINGEXACT, -1, name);
        if (index == CB_ERR)
            index = SendMessage(scripts, CB_ADDSTRING, name);
        SendMessage(scripts, CB_SETCURSEL, index);
        Click(IDC_OPEN);
        ASSERT_EQ(ScriptOpen, 1) << name;
        ASSERT_EQ(Rows(IDC_SOURCELIST).size(), entries.size());
    }

    void Direction(bool restore) { Click(restore ? IDC_RESTORE : IDC_BACKUP); }

private:
    std::optional<TzGuard> tz_;
};

// A test of `Base` with a drive F: on a file system of one mebibyte that fills up (a tmpfs at
// <tmp>/small). Mounting needs root; elsewhere Full() is false and the case cannot be made.
template <class Base>
class WithFullDisk : public Base {
protected:
    std::vector<std::pair<char, std::string>> Drives() override
    {
        std::vector<std::pair<char, std::string>> drives = Base::Drives();
        MakeDirs(Small());
        small_.emplace(Small(), "1m");
        drives.push_back({'F', Small()});
        return drives;
    }

    void TearDown() override
    {
        Base::TearDown();
        small_.reset();
    }

    std::string Small() const { return this->Root() + "/small"; }
    bool Full() const { return small_ && small_->Mounted(); }

private:
    std::optional<TmpfsMount> small_;
};

} // namespace testing_support
