// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog by keyboard alone: F6 from list to list, Delete in Source Files as Sub, and
// Enter in the file browser as a double-click on its selected row.
#include "tests/support/drive_fixture.h"

#include <string>
#include <vector>

namespace testing_support {
namespace {

using Texts = std::vector<std::string>;

class KeyboardTest : public DriveProgramTest {
protected:
    void SetUp() override
    {
        DriveProgramTest::SetUp();
        WriteFile(DriveC() + "/CONFIG.SYS", "FILES=30\r\n");
        WriteFile(DriveC() + "/DOS/MEM.EXE", "MZ");
        WriteScriptFile("WORK.TVS", "[BACKUP]\r\nNumFiles=2\r\n\r\n[SOURCE]\r\nFile_1=C:\\A.TXT\r\nFile_2=C:\\B.TXT\r\n\r\n"
                                    "[TARGET]\r\nFile_1=D:\\A.TXT\r\nFile_2=D:\\B.TXT\r\n");
        Place(2, "\\");
        StartDialog();
    }

    void Key(int id, const char* key)
    {
        UserKey(Item(id), key);
        PumpMessages();
    }

    void OpenScript()
    {
        // No script is chosen first; the rows asserted below show that it was WORK that opened.
        Click(IDC_OPEN);
        ASSERT_EQ(Rows(IDC_SOURCELIST), (Texts{"C:\\A.TXT", "C:\\B.TXT"}));
        ASSERT_EQ(ScriptModified, 0);
    }
};

TEST_F(KeyboardTest, F6VisitsSourceFilesTargetPathAndTheFileBrowserInTurn)
{
    ASSERT_EQ(GetFocus(), Item(IDC_CREATE));
    // The last id repeats the first one to check that F6 wraps round from the browser.
    for (int id : {IDC_SOURCELIST, IDC_TARGETLIST, IDC_BROWSER, IDC_SOURCELIST}) {
        UserKey(Dialog(), "F6");
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
    }
    UserKey(Dialog(), "Shift+F6");
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_BROWSER);
    // From a box, the first list again.
    SetFocus(Item(IDC_TARGETPATH));
    UserKey(Dialog(), "F6");
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_SOURCELIST);
}

// Delete presses Sub, so each of Sub's rules holds for it: what it deletes and what it refuses.
TEST_F(KeyboardTest, DeleteInSourceFilesDoesWhatSubDoes)
{
    struct Case {
        const char* name;
        bool open;
        int selected; // -1: none
        Texts boxes;
        Texts sources;
        int modified;
    };
    const Case cases[] = {
        {"the selected entry goes", true, 0, {}, {"C:\\B.TXT"}, 1},
        {"nothing selected", true, -1, {"Source File Must Be Selected!"}, {"C:\\A.TXT", "C:\\B.TXT"}, 0},
        {"no script open", false, 1, {"Script Must Be Open!"}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearShown();
        if (c.open)
            OpenScript();
        // In the last case the list is empty, so row 1 cannot be selected either, yet the only box
        // is the one about the closed script.
        SendDlgItemMessage(Dialog(), IDC_SOURCELIST, LB_SETCURSEL, c.selected);
        // One answer for each expected box: a box without one fails the test, and so does an
        // answer left over at TearDown.
        for (std::size_t i = 0; i < c.boxes.size(); ++i)
            Answer(IDOK);
        Key(IDC_SOURCELIST, "Delete");
        EXPECT_EQ(ShownTexts(), c.boxes);
        EXPECT_EQ(Rows(IDC_SOURCELIST), c.sources);
        EXPECT_EQ(Rows(IDC_TARGETLIST).size(), c.sources.size());
        EXPECT_EQ(ScriptModified, c.modified);
        EXPECT_EQ(GetFocus(), Item(IDC_SOURCELIST)) << "the keyboard stays in the list";
        // The next case starts with the script closed.
        SendDlgItemMessage(Dialog(), IDC_SOURCELIST, LB_RESETCONTENT);
        SendDlgItemMessage(Dialog(), IDC_TARGETLIST, LB_RESETCONTENT);
        // Reset by hand: OpenScript asserts that nothing is modified, and the last case needs
        // ScriptOpen at 0.
        ScriptOpen = 0;
        ScriptModified = 0;
    }
}

TEST_F(KeyboardTest, DeleteDoesNothingWhereSubCannotBePressedOrInAnotherList)
{
    OpenScript();
    // Both lists get a selected row, so a key that wrongly deleted would have something to take.
    SendDlgItemMessage(Dialog(), IDC_SOURCELIST, LB_SETCURSEL, 0);
    SendDlgItemMessage(Dialog(), IDC_TARGETLIST, LB_SETCURSEL, 0);
    Key(IDC_TARGETLIST, "Delete");
    for (const char* key : {"Insert", "Backspace", "Space"})
        Key(IDC_SOURCELIST, key);
    // Row 0 of Source Files is still selected, so only the disabled button holds Delete back.
    EnableWindow(Item(IDC_SUB), FALSE);
    Key(IDC_SOURCELIST, "Delete");
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Rows(IDC_SOURCELIST), (Texts{"C:\\A.TXT", "C:\\B.TXT"}));
    EXPECT_EQ(Rows(IDC_TARGETLIST), (Texts{"D:\\A.TXT", "D:\\B.TXT"}));
    EXPECT_EQ(ScriptModified, 0);
}

// Enter on the selected row does just what a double-click on it does.
TEST_F(KeyboardTest, EnterInTheFileBrowserEntersAFolderOrChoosesAFile)
{
    struct Case {
        const char* row;
        const char* sourceFile; // what the Source File box holds after
        const char* listed;     // a row the browser lists after
    };
    const Case cases[] = {
        {"[DOS]", "", "MEM.EXE"},
        {"CONFIG.SYS", "C:\\CONFIG.SYS", "[DOS]"},
        {"[-h-]", "", "[.config]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<std::pair<Texts, std::string>> seen;
        // The double-click goes first and lands in seen[0], the standard that Enter in seen[1]
        // must match.
        for (const bool byKey : {false, true}) {
            // Each round starts afresh, since the one before may have moved to C:\DOS or H:. Place
            // changes DOS state only, so the list is refilled below.
            Place(2, "\\");
            // LB_DIR adds to what is there, so the old rows go first.
            SendDlgItemMessage(Dialog(), IDC_BROWSER, LB_RESETCONTENT);
            SendDlgItemMessage(Dialog(), IDC_BROWSER, LB_DIR, FULL_LISTING, "*.*");
            SetText(IDC_SOURCEFILE, "");
            const int index = RowOf(IDC_BROWSER, c.row);
            ASSERT_NE(index, -1);
            if (byKey) {
                UserClickRow(Item(IDC_BROWSER), index);
                Key(IDC_BROWSER, "Enter");
            } else {
                DoubleClickRow(IDC_BROWSER, index);
            }
            EXPECT_EQ(Text(IDC_SOURCEFILE), c.sourceFile);
            EXPECT_NE(RowOf(IDC_BROWSER, c.listed), -1);
            seen.push_back({Rows(IDC_BROWSER), Text(IDC_SOURCEFILE)});
        }
        EXPECT_EQ(seen[1], seen[0]);
    }
}

TEST_F(KeyboardTest, EnterDoesNothingOutsideTheBrowserNorWithoutASelectedRow)
{
    const Texts browser = Rows(IDC_BROWSER);
    SetText(IDC_SOURCEFILE, "C:\\KEEP.TXT");
    // Nothing is selected yet. A double-click message in this state writes the directory into
    // Source File, so Enter must not simply be passed on as one.
    Key(IDC_BROWSER, "Enter");
    for (int id : {IDC_SOURCELIST, IDC_TARGETLIST, IDC_SOURCEFILE, IDC_TARGETPATH}) {
        // With [DOS] selected, an Enter that reached the browser would enter it and change the
        // rows.
        SendDlgItemMessage(Dialog(), IDC_BROWSER, LB_SETCURSEL, RowOf(IDC_BROWSER, "[DOS]"));
        Key(id, "Enter");
    }
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Rows(IDC_BROWSER), browser);
    EXPECT_EQ(Text(IDC_SOURCEFILE), "C:\\KEEP.TXT");
}

} // namespace
} // namespace testing_support
