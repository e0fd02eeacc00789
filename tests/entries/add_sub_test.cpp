// SPDX-License-Identifier: GPL-3.0-or-later
// The Add and Sub commands: the target text, the duplicate rule, the selection, the refusals.
#include "tests/support/drive_fixture.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace testing_support {
namespace {

using Rows2 = std::vector<std::string>;

// Drives the backup dialog through its own controls and checks what Add and Sub leave behind in
// the two lists, the boxes, the message log and the script flags. A test opens a script or sets
// ScriptOpen itself, then fills the boxes and clicks, and reads the lists back. Source and target
// of an entry stand at the same row of their lists, so the tests compare both sides. The table
// tests run their cases in one dialog, which is why Clear comes first in each round and any Answer
// is set before the click that needs it.
class EntryTest : public DriveProgramTest {
protected:
    // An empty script, opened as the user opens it.
    void OpenEmptyScript()
    {
        WriteScriptFile("WORK.TVS", "[BACKUP]\r\nNumFiles=0\r\n");
        StartDialog();
        Click(IDC_OPEN);
        ASSERT_EQ(ScriptOpen, 1);
        ASSERT_EQ(ScriptModified, 0);
    }

    // Wipes what the previous case left in the lists, the modified flag and the message log.
    // ScriptOpen and the two boxes stay as they are: Add overwrites both boxes, and a test that
    // needs another open state sets it after this call.
    void Clear()
    {
        SendDlgItemMessage(Dialog(), IDC_SOURCELIST, LB_RESETCONTENT);
        SendDlgItemMessage(Dialog(), IDC_TARGETLIST, LB_RESETCONTENT);
        ScriptModified = 0;
        ClearShown();
    }

    // Checks nothing itself, so accepted and refused cases can share it. Both boxes are set each
    // time, even to an empty text, so nothing typed for an earlier case remains.
    void Add(const std::string& source, const std::string& targetPath)
    {
        SetText(IDC_SOURCEFILE, source);
        SetText(IDC_TARGETPATH, targetPath);
        Click(IDC_ADD);
    }

    // Gives the row number, or LB_ERR when the list has no selection.
    int Selected(int listId) const { return SendDlgItemMessage(Dialog(), listId, LB_GETCURSEL); }
};

TEST_F(EntryTest, TargetIsTargetPathAndFileNamePart)
{
    struct Case {
        const char* source;
        const char* targetPath;
        const char* target;
    };
    const Case cases[] = {
        {"C:\\DATA\\REPORT.TXT", "D:\\BACKUP", "D:\\BACKUP\\REPORT.TXT"},
        {"REPORT.TXT", "D:\\BACKUP", "D:\\BACKUP\\REPORT.TXT"},
        {"C:REPORT.TXT", "D:\\BACKUP", "D:\\BACKUP\\C:REPORT.TXT"},
        {"C:\\DATA\\A.TXT", "D:\\BACKUP", "D:\\BACKUP\\A.TXT"},
        {"C:\\DATA\\A.TXT", "D:\\BACKUP\\", "D:\\BACKUP\\A.TXT"},
        {"C:\\DATA\\A.TXT", "D:\\", "D:\\A.TXT"},
    };
    OpenEmptyScript();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.targetPath);
        Clear();

        Add(c.source, c.targetPath);

        EXPECT_EQ(Rows(IDC_SOURCELIST), Rows2{c.source});
        EXPECT_EQ(Rows(IDC_TARGETLIST), Rows2{c.target});
        // Clear emptied the lists, so the new entry is row 0, and Add must select it on both
        // sides.
        EXPECT_EQ(Selected(IDC_SOURCELIST), 0);
        EXPECT_EQ(Selected(IDC_TARGETLIST), 0);
        EXPECT_EQ(Text(IDC_SOURCEFILE), c.source) << "the boxes keep their texts";
        EXPECT_EQ(Text(IDC_TARGETPATH), c.targetPath);
        EXPECT_EQ(ScriptOpen, 1);
        EXPECT_EQ(ScriptModified, 1);
        EXPECT_TRUE(Shown().empty());
    }
}

// A folder, with or without its backslash, is an entry for its whole tree; a last name with
// wildcards one for the matching files of its folder. The boxes keep what was typed.
TEST_F(EntryTest, AFolderOrAWildcardIsAnEntryOfItsOwn)
{
    // The folder is made as Letters but typed as LETTERS, so the cases also need a lookup that
    // ignores case.
    MakeDirs(DriveC() + "/Letters");
    WriteFile(DriveC() + "/Letters/june.txt", "june");
    MapDrive('D', Root() + "/d");
    // No BACKUP folder is made in here, so the cases with D:\BACKUP show that a target folder need
    // not exist yet.
    MakeDirs(Root() + "/d");
    struct Case {
        const char* source;
        const char* targetPath;
        Entry stored;
    };
    const Case cases[] = {
        {"C:\\LETTERS", "D:\\BACKUP", {"C:\\LETTERS\\", "D:\\BACKUP\\LETTERS\\"}},
        {"C:\\LETTERS\\", "D:\\", {"C:\\LETTERS\\", "D:\\LETTERS\\"}},
        {"C:\\NOT YET\\", "D:\\", {"C:\\NOT YET\\", "D:\\NOT YET\\"}},
        {"C:\\", "D:\\BACKUP", {"C:\\", "D:\\BACKUP\\"}},
        {"C:\\LETTERS\\*.TXT", "D:\\BACKUP", {"C:\\LETTERS\\*.TXT", "D:\\BACKUP\\*.TXT"}},
        {"C:\\LETTERS\\J?NE.*", "D:\\", {"C:\\LETTERS\\J?NE.*", "D:\\J?NE.*"}},
    };
    OpenEmptyScript();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Clear();

        Add(c.source, c.targetPath);

        EXPECT_TRUE(Shown().empty());
        EXPECT_EQ(Rows(IDC_SOURCELIST), Rows2{c.stored.source});
        EXPECT_EQ(Rows(IDC_TARGETLIST), Rows2{c.stored.target});
        EXPECT_EQ(Text(IDC_SOURCEFILE), c.source);
        EXPECT_EQ(ScriptModified, 1);
    }
}

// A run copies only a file over a file, and a tree into a folder that is no file and does not lie
// inside it.
TEST_F(EntryTest, WhatARunCouldNotCopyIsNotAdded)
{
    MakeDirs(DriveC() + "/Letters");
    WriteFile(DriveC() + "/Letters/june.txt", "june");
    // A folder that bears a file's name: C:\LETTERS\JUNE.TXT added to D:\BACKUP would have to land
    // exactly on it.
    MakeDirs(Root() + "/d/BACKUP/june.txt");
    WriteFile(Root() + "/d/FILE", "a file");
    // Asserted because the first case depends on the pipe being there: the test of target texts
    // adds files it never creates, so a missing source is no reason for refusal.
    ASSERT_EQ(mkfifo((DriveC() + "/pipe").c_str(), 0644), 0);
    MapDrive('D', Root() + "/d");
    struct Case {
        const char* name;
        const char* source;
        const char* targetPath;
        std::string refusal;
    };
    const Case cases[] = {
        {"a FIFO as the source", "C:\\PIPE", "D:\\", "C:\\PIPE Is Not A File - Not Added!"},
        {"a folder where the target would be", "C:\\LETTERS\\JUNE.TXT", "D:\\BACKUP",
         "D:\\BACKUP\\JUNE.TXT Is Not A File - Not Added!"},
        {"a file where the target folder would be", "C:\\LETTERS\\*.TXT", "D:\\FILE", "D:\\FILE Is Not A Folder - Not Added!"},
        {"a file named as a folder", "C:\\LETTERS\\JUNE.TXT\\", "D:\\", "C:\\LETTERS\\JUNE.TXT Is Not A Folder - Not Added!"},
        {"a tree into itself", "C:\\LETTERS", "C:\\LETTERS\\OLD",
         "The Target Folder Lies Inside The Source Folder, Or Holds It - Not Added!"},
        {"a tree into the folder above it", "C:\\LETTERS\\", "C:\\", 
         "The Target Folder Lies Inside The Source Folder, Or Holds It - Not Added!"},
    };
    OpenEmptyScript();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Answer(IDOK);

        Add(c.source, c.targetPath);

        EXPECT_EQ(ShownTexts(), std::vector<std::string>{c.refusal});
        EXPECT_TRUE(Rows(IDC_SOURCELIST).empty());
        EXPECT_TRUE(Rows(IDC_TARGETLIST).empty());
        EXPECT_EQ(ScriptModified, 0);
    }
    Clear();
    Add("C:\\LETTERS\\JUNE.TXT", "D:\\");
    EXPECT_EQ(Rows(IDC_SOURCELIST), Rows2{"C:\\LETTERS\\JUNE.TXT"}) << "a file is added";
}

// Each text is looked up in its own list, and Add refuses when both are found, whichever rows they
// are in. In the third case C:\A\F.TXT is in row 0 and E:\F.TXT in row 1, so the pair is refused
// though no row holds it.
TEST_F(EntryTest, DuplicateNeedsTheSourceAmongSourcesAndTheTargetAmongTargets)
{
    struct Case {
        const char* name;
        std::vector<Entry> rows;
        const char* source;
        const char* targetPath;
        bool refused;
    };
    const Case cases[] = {
        {"the same pair again", {{"C:\\A\\F.TXT", "D:\\F.TXT"}}, "C:\\A\\F.TXT", "D:\\", true},
        {"a known source with another target", {{"C:\\A\\F.TXT", "D:\\F.TXT"}}, "C:\\A\\F.TXT", "E:\\", false},
        {"source and target known from different rows",
         {{"C:\\A\\F.TXT", "D:\\F.TXT"}, {"C:\\B\\F.TXT", "E:\\F.TXT"}}, "C:\\A\\F.TXT", "E:\\", true},
        {"a new source sharing a known target", {{"C:\\A\\F.TXT", "D:\\F.TXT"}}, "C:\\B\\F.TXT", "D:\\", false},
        {"texts that differ only in case", {{"c:\\a\\f.txt", "d:\\f.txt"}}, "C:\\A\\F.TXT", "D:\\", true},
    };
    OpenEmptyScript();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        PutRows(c.rows);
        // Taken before Add, so a refusal can be compared with the exact rows that stood there.
        Rows2 sources = Rows(IDC_SOURCELIST);
        Rows2 targets = Rows(IDC_TARGETLIST);
        if (c.refused)
            Answer(IDOK);

        Add(c.source, c.targetPath);

        if (c.refused) {
            // Asserted, since the next lines read the first message and need it to exist.
            ASSERT_EQ(Shown().size(), 1u);
            EXPECT_EQ(Shown()[0].text, "Duplicate Entry - Not Added!");
            EXPECT_EQ(Shown()[0].caption, "Tervane Backup");
            EXPECT_EQ(Shown()[0].flags, UINT(MB_ICONINFORMATION));
            EXPECT_EQ(Shown()[0].owner, Dialog());
            EXPECT_EQ(Rows(IDC_SOURCELIST), sources);
            EXPECT_EQ(Rows(IDC_TARGETLIST), targets);
            EXPECT_EQ(ScriptModified, 0);
        } else {
            EXPECT_TRUE(Shown().empty());
            // An accepted entry goes to the end, behind the rows already there.
            sources.push_back(c.source);
            EXPECT_EQ(Rows(IDC_SOURCELIST), sources);
            EXPECT_EQ(Rows(IDC_TARGETLIST).size(), sources.size());
            EXPECT_EQ(ScriptModified, 1);
        }
    }
}

// The selection is found by searching for the text, starting after the new row and wrapping round.
// C:\A.TXT is met at row 0 before row 1, while E:\A.TXT matches only row 1, so the two lists end
// up on different rows.
TEST_F(EntryTest, SelectionAfterAddFindsAnEarlierRowThatBeginsTheSame)
{
    OpenEmptyScript();
    Add("C:\\A.TXT", "D:\\");
    EXPECT_EQ(Selected(IDC_SOURCELIST), 0);
    EXPECT_EQ(Selected(IDC_TARGETLIST), 0);

    Add("C:\\A.TXT", "E:\\");

    EXPECT_EQ(Rows(IDC_SOURCELIST), (Rows2{"C:\\A.TXT", "C:\\A.TXT"}));
    EXPECT_EQ(Rows(IDC_TARGETLIST), (Rows2{"D:\\A.TXT", "E:\\A.TXT"}));
    EXPECT_EQ(Selected(IDC_SOURCELIST), 0) << "the earlier row is found first after row 1";
    EXPECT_EQ(Selected(IDC_TARGETLIST), 1);

    // Sub goes by the source list, so this removes row 0, the older pair, and the entry just added
    // stays.
    Click(IDC_SUB);

    EXPECT_EQ(Rows(IDC_SOURCELIST), Rows2{"C:\\A.TXT"});
    EXPECT_EQ(Rows(IDC_TARGETLIST), Rows2{"E:\\A.TXT"});
}

// A source of 3 + 100 characters: C:\ and the name.
const std::string longName(100, 'N');
// Must stay below longName: constants of one file are initialised in the order they are defined.
const std::string longSource = "C:\\" + longName;

TEST_F(EntryTest, RefusalsComeInTheirOrderAndChangeNothing)
{
    struct Case {
        const char* name;
        bool open;
        std::string source;
        std::string targetPath;
        const char* message; // nullptr: accepted
    };
    const std::string dir23(23, 'D');
    const std::string dir24(24, 'D');
    const Case cases[] = {
        {"no script, boxes filled", false, "C:\\A.TXT", "D:\\", "Script Must Be Open!"},
        {"no script, boxes empty", false, "", "", "Script Must Be Open!"},
        {"empty source", true, "", "D:\\", "Both Source File And Target Path Must Contain Entries"},
        {"empty target path", true, "C:\\A.TXT", "", "Both Source File And Target Path Must Contain Entries"},
        {"empty source before a long target path", true, "", "D:\\" + std::string(200, 'T'),
         "Both Source File And Target Path Must Contain Entries"},
        {"source of 127 characters", true, "C:\\" + std::string(124, 'S'), "D:\\", nullptr},
        {"source of 128 characters", true, "C:\\" + std::string(125, 'S'), "D:\\",
         "Source File Is Longer Than 127 Characters - Not Added!"},
        {"source whose 128th byte begins a character of two", true, "C:\\" + std::string(124, 'S') + "\xC3\x89",
         "D:\\", "Source File Is Longer Than 127 Characters - Not Added!"},
        {"source of 300 characters", true, "C:\\" + std::string(297, 'S'), "D:\\",
         "Source File Is Longer Than 127 Characters - Not Added!"},
        {"target of 127 characters", true, longSource, "D:\\" + dir23, nullptr},
        {"target of 128 characters", true, longSource, "D:\\" + dir24,
         "Target Path With File Name Is Longer Than 127 Characters - Not Added!"},
        {"target path alone of 200 characters", true, "C:\\A.TXT", "D:\\" + std::string(197, 'T'),
         "Target Path With File Name Is Longer Than 127 Characters - Not Added!"},
    };
    StartDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        // Set directly rather than by opening a script, so one dialog can serve both states.
        ScriptOpen = c.open;
        PutRows({{"C:\\KEPT.TXT", "D:\\KEPT.TXT"}});
        // With no row selected beforehand, the LB_ERR check below shows that a refused Add does
        // not touch the selection.
        SendDlgItemMessage(Dialog(), IDC_SOURCELIST, LB_SETCURSEL, -1);
        SendDlgItemMessage(Dialog(), IDC_TARGETLIST, LB_SETCURSEL, -1);
        if (c.message)
            Answer(IDOK);

        Add(c.source, c.targetPath);

        EXPECT_EQ(Text(IDC_SOURCEFILE), c.source);
        EXPECT_EQ(Text(IDC_TARGETPATH), c.targetPath);
        EXPECT_EQ(ScriptOpen, c.open);
        if (c.message) {
            ASSERT_EQ(Shown().size(), 1u);
            EXPECT_EQ(Shown()[0].text, c.message);
            EXPECT_EQ(Shown()[0].caption, "Tervane Backup");
            EXPECT_EQ(Shown()[0].flags, UINT(MB_ICONINFORMATION));
            EXPECT_EQ(Rows(IDC_SOURCELIST), Rows2{"C:\\KEPT.TXT"});
            EXPECT_EQ(Rows(IDC_TARGETLIST), Rows2{"D:\\KEPT.TXT"});
            EXPECT_EQ(Selected(IDC_SOURCELIST), LB_ERR);
            EXPECT_EQ(ScriptModified, 0);
        } else {
            EXPECT_TRUE(Shown().empty());
            ASSERT_EQ(Rows(IDC_TARGETLIST).size(), 2u);
            EXPECT_EQ(Rows(IDC_SOURCELIST)[1], c.source);
            // Both accepted cases reach the limit exactly: 3 + 124 for the long source, 3 + 23 + 1
            // + 100 for the long target.
            EXPECT_EQ(Rows(IDC_TARGETLIST)[1].size(), 127u);
            EXPECT_EQ(ScriptModified, 1);
        }
    }
}

TEST_F(EntryTest, SubDeletesTheRowSelectedInSourceFilesWhateverTargetPathSelects)
{
    OpenEmptyScript();
    PutRows({{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}, {"C:\\C.TXT", "D:\\C.TXT"}});
    // A text that matches no row, so Sub cannot be working from the box.
    SetText(IDC_SOURCEFILE, "C:\\X.TXT");
    UserClickRow(Item(IDC_SOURCELIST), 1);
    UserClickRow(Item(IDC_TARGETLIST), 2);
    PumpMessages();
    // The click in Target Path must not have moved this selection, or the test could not tell
    // which list Sub follows.
    ASSERT_EQ(Selected(IDC_SOURCELIST), 1);

    Click(IDC_SUB);

    EXPECT_EQ(Rows(IDC_SOURCELIST), (Rows2{"C:\\A.TXT", "C:\\C.TXT"}));
    EXPECT_EQ(Rows(IDC_TARGETLIST), (Rows2{"D:\\A.TXT", "D:\\C.TXT"}));
    EXPECT_EQ(Text(IDC_SOURCEFILE), "C:\\X.TXT");
    EXPECT_EQ(ScriptOpen, 1);
    EXPECT_EQ(ScriptModified, 1);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(EntryTest, SubRefusals)
{
    struct Case {
        const char* name;
        bool open;
        bool rows;
        const char* message;
    };
    const Case cases[] = {
        {"no script, a row selected", false, true, "Script Must Be Open!"},
        {"a row selected only in Target Path", true, true, "Source File Must Be Selected!"},
        {"an empty table", true, false, "Source File Must Be Selected!"},
    };
    StartDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        ScriptOpen = c.open;
        // The target row is selected whenever there are rows, to show it does not count. The
        // source row is selected only with the script closed, so that there the closed script is
        // the sole ground for refusal.
        if (c.rows) {
            PutRows({{"C:\\A.TXT", "D:\\A.TXT"}});
            SendDlgItemMessage(Dialog(), IDC_TARGETLIST, LB_SETCURSEL, 0);
            if (!c.open)
                SendDlgItemMessage(Dialog(), IDC_SOURCELIST, LB_SETCURSEL, 0);
        }
        Rows2 sources = Rows(IDC_SOURCELIST);
        // Needed in every round, as each of these cases ends in a message.
        Answer(IDOK);

        Click(IDC_SUB);

        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].text, c.message);
        EXPECT_EQ(Shown()[0].caption, "Tervane Backup");
        EXPECT_EQ(Shown()[0].flags, UINT(MB_ICONINFORMATION));
        EXPECT_EQ(Rows(IDC_SOURCELIST), sources);
        EXPECT_EQ(Rows(IDC_TARGETLIST).size(), sources.size());
        EXPECT_EQ(ScriptModified, 0);
    }
}

} // namespace
} // namespace testing_support
