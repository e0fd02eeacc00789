// SPDX-License-Identifier: GPL-3.0-or-later
// The file browser: double-clicks on file, directory, parent and drive rows.
#include "tests/support/drive_fixture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unistd.h>

namespace testing_support {
namespace {

// Double-clicks rows of the dialog's file browser by their text and checks what each kind of row
// does to the listing, the Source File box and the DOS drive and directory. The fixture first lays
// out host directories for the drives, then each test calls StartAt, which sets the DOS position
// before the dialog lists it. Position reads DOS state and Rows reads the list box, so a move that
// updates one without the other is caught.
constexpr unsigned DRIVE_A = 0;
constexpr unsigned DRIVE_B = 1;
constexpr unsigned DRIVE_C = 2;

class BrowserTest : public DriveProgramTest {
protected:
    // Called by the base SetUp once ProgramTest is set up, so Root() can be used here, and /a
    // exists before the drive is mapped to it.
    std::vector<std::pair<char, std::string>> Drives() override
    {
        MakeDirs(Root() + "/a");
        // B: stands for a floppy drive without a disk: its directory does not exist.
        return {{'A', Root() + "/a"}, {'B', Root() + "/no-disk"}};
    }

    void SetUp() override
    {
        // Must come first: it runs Drives(), which makes the /a directory that README.TXT goes
        // into below.
        DriveProgramTest::SetUp();
        WriteFile(DriveC() + "/CONFIG.SYS", "FILES=30\r\n");
        WriteFile(DriveC() + "/DOS/MEM.EXE", "MZ");
        MakeDirs(DriveC() + "/DOS/UTIL");
        MakeDirs(DriveC() + "/OLD.DIR");
        WriteFile(Root() + "/a/README.TXT", "a");
    }

    // Places the browser, then starts the dialog, whose full listing shows that place.
    void StartAt(unsigned drive, const std::string& directory)
    {
        Place(drive, directory);
        StartDialog();
    }

    void DoubleClick(const std::string& row)
    {
        int index = RowOf(IDC_BROWSER, row);
        // A failed assert leaves only this helper; the calling test runs on and its later checks
        // see an unmoved browser.
        ASSERT_NE(index, -1) << row << " is not listed";
        DoubleClickRow(IDC_BROWSER, index);
    }

    bool Lists(const std::string& row) const { return RowOf(IDC_BROWSER, row) != -1; }

    // A drive row, whichever case the stand-in gives its letter.
    void DoubleClickDrive(char letter)
    {
        std::string upper = std::string("[-") + char(std::toupper(letter)) + "-]";
        std::string lower = std::string("[-") + char(std::tolower(letter)) + "-]";
        // With neither form listed, the lower-case one goes to DoubleClick, which reports it as
        // missing.
        DoubleClick(Lists(upper) ? upper : lower);
    }

    bool ListsDrive(char letter) const
    {
        return Lists(std::string("[-") + char(std::toupper(letter)) + "-]")
            || Lists(std::string("[-") + char(std::tolower(letter)) + "-]");
    }
};

TEST_F(BrowserTest, FileRowFillsSourceFileAndChangesNothingElse)
{
    struct Case {
        const char* name;
        const char* enterFirst; // a directory row to double-click before, or nullptr
        const char* position;
        const char* row;
        const char* expected;
    };
    const Case cases[] = {
        {"at a root one backslash", nullptr, "C:\\", "CONFIG.SYS", "C:\\CONFIG.SYS"},
        {"below a root", "[DOS]", "C:\\DOS", "MEM.EXE", "C:\\DOS\\MEM.EXE"},
    };
    StartAt(DRIVE_C, "\\");
    SetText(IDC_TARGETPATH, "D:\\KEEP");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.enterFirst)
            DoubleClick(c.enterFirst);
        // Taken after entering the directory, since that step relists the browser.
        std::vector<std::string> before = Rows(IDC_BROWSER);

        DoubleClick(c.row);

        EXPECT_EQ(Text(IDC_SOURCEFILE), c.expected);
        EXPECT_EQ(Text(IDC_TARGETPATH), "D:\\KEEP");
        EXPECT_EQ(Rows(IDC_BROWSER), before);
        EXPECT_EQ(Position(), c.position);
        EXPECT_TRUE(Rows(IDC_SOURCELIST).empty());
        EXPECT_EQ(ScriptOpen, 0);
        EXPECT_EQ(ScriptModified, 0);
    }
    EXPECT_TRUE(Shown().empty());
}

TEST_F(BrowserTest, DirectoryRowsMoveDownAndUpAndLeaveSourceFileAlone)
{
    StartAt(DRIVE_C, "\\");
    SetText(IDC_SOURCEFILE, "C:\\KEEP.TXT");
    EXPECT_FALSE(Lists("[..]")) << "a root has no parent row";

    DoubleClick("[DOS]");
    EXPECT_EQ(Position(), "C:\\DOS");
    EXPECT_TRUE(Lists("MEM.EXE"));
    EXPECT_TRUE(Lists("[UTIL]"));
    EXPECT_TRUE(Lists("[..]"));
    EXPECT_TRUE(ListsDrive('C')) << "the relisting keeps the drives";
    EXPECT_FALSE(Lists("CONFIG.SYS"));

    DoubleClick("[UTIL]");
    EXPECT_EQ(Position(), "C:\\DOS\\UTIL");

    DoubleClick("[..]");
    EXPECT_EQ(Position(), "C:\\DOS");
    EXPECT_TRUE(Lists("MEM.EXE"));

    DoubleClick("[..]");
    EXPECT_EQ(Position(), "C:\\");
    EXPECT_TRUE(Lists("CONFIG.SYS"));
    EXPECT_FALSE(Lists("[..]"));

    DoubleClick("[OLD.DIR]");
    EXPECT_EQ(Position(), "C:\\OLD.DIR");

    EXPECT_EQ(Text(IDC_SOURCEFILE), "C:\\KEEP.TXT");
    EXPECT_TRUE(Shown().empty());
}

TEST_F(BrowserTest, DriveRowSelectsItsDriveInEitherCase)
{
    StartAt(DRIVE_C, "\\DOS");
    for (const char* row : {"[-A-]", "[-a-]"}) {
        SCOPED_TRACE(row);
        // The second round starts on A:, where the first one ended, so each round goes back to C:
        // first.
        DoubleClickDrive('C');
        ASSERT_EQ(DosCurrentDrive(), DRIVE_C);
        // The stand-in lists drive letters in one case; the other is added as another lister
        // could give it.
        if (!Lists(row))
            SendDlgItemMessage(Dialog(), IDC_BROWSER, LB_ADDSTRING, std::string(row));

        // RowOf compares case exactly, so this hits the row as spelled and not the same drive in
        // the other case.
        DoubleClick(row);

        EXPECT_EQ(DosCurrentDrive(), DRIVE_A);
        EXPECT_TRUE(Lists("README.TXT"));
        EXPECT_FALSE(Lists("MEM.EXE"));
    }
}

TEST_F(BrowserTest, ReturningToADriveShowsItsDirectoryAgain)
{
    StartAt(DRIVE_C, "\\DOS");
    DoubleClickDrive('A');
    EXPECT_EQ(Position(), "A:\\");

    // DOS keeps a current directory for each drive, so selecting C: again leads to \DOS and not to
    // the root.
    DoubleClickDrive('C');

    EXPECT_EQ(Position(), "C:\\DOS");
    EXPECT_TRUE(Lists("MEM.EXE"));
}

TEST_F(BrowserTest, WaitCursorShowsForADriveChangeOnly)
{
    StartAt(DRIVE_C, "\\");
    SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));

    DoubleClick("[DOS]");
    EXPECT_EQ(CurrentCursor(), IDC_ARROW);
    DoubleClick("[..]");
    EXPECT_EQ(CurrentCursor(), IDC_ARROW);
    DoubleClick("CONFIG.SYS");
    EXPECT_EQ(CurrentCursor(), IDC_ARROW);

    DoubleClickDrive('A');
    EXPECT_EQ(CurrentCursor(), IDC_WAIT);
}

TEST_F(BrowserTest, DoubleClickWithoutSelectedRowGivesTheDirectoryText)
{
    StartAt(DRIVE_C, "\\DOS");
    SendDlgItemMessage(Dialog(), IDC_BROWSER, LB_SETCURSEL, -1);
    std::vector<std::string> before = Rows(IDC_BROWSER);

    HWND browser = Item(IDC_BROWSER);
    // Sent by hand because DoubleClickRow needs a row. The control id is in wParam; lParam holds
    // the window in its low word and the notification code in its high word, as in 16-bit Windows.
    SendMessage(Dialog(), WM_COMMAND, IDC_BROWSER, MAKELPARAM(WORD(browser.id), LBN_DBLCLK));
    PumpMessages();

    // No row means an empty name: C:\DOS, a backslash and nothing after it.
    EXPECT_EQ(Text(IDC_SOURCEFILE), "C:\\DOS\\");
    EXPECT_EQ(Position(), "C:\\DOS");
    EXPECT_EQ(Rows(IDC_BROWSER), before);
}

TEST_F(BrowserTest, DirectoryRemovedSinceListedLeavesThePosition)
{
    MakeDirs(DriveC() + "/DOS/GONE");
    StartAt(DRIVE_C, "\\DOS");
    // Removed only after StartAt has listed it, so the row is stale when it is clicked.
    std::filesystem::remove(DriveC() + "/DOS/GONE");

    DoubleClick("[GONE]");

    EXPECT_EQ(Position(), "C:\\DOS");
    EXPECT_TRUE(Lists("MEM.EXE"));
    // The failed move still relists C:\DOS, which drops the stale row.
    EXPECT_FALSE(Lists("[GONE]"));
}

TEST_F(BrowserTest, DirectoryWithoutSearchPermissionLeavesThePosition)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root enters any directory";
    MakeDirs(DriveC() + "/DOS/LOCKED");
    // Read without execute permission: the directory still appears in its parent's listing but
    // cannot be entered.
    std::filesystem::permissions(DriveC() + "/DOS/LOCKED", std::filesystem::perms::owner_read);
    StartAt(DRIVE_C, "\\DOS");

    DoubleClick("[LOCKED]");

    EXPECT_EQ(Position(), "C:\\DOS");
    EXPECT_TRUE(Lists("MEM.EXE"));
}

TEST_F(BrowserTest, DriveWithoutItsDirectoryBecomesCurrentAndListsOnlyDrives)
{
    StartAt(DRIVE_C, "\\DOS");

    DoubleClickDrive('B');

    EXPECT_EQ(DosCurrentDrive(), DRIVE_B);
    std::vector<std::string> rows = Rows(IDC_BROWSER);
    EXPECT_FALSE(rows.empty());
    // all_of holds for an empty list too, hence the check before it. A directory row such as [DOS]
    // fails on the missing dash.
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("[-"); }))
        << "only drive rows";

    DoubleClickDrive('C');
    EXPECT_EQ(Position(), "C:\\DOS");
}

} // namespace
} // namespace testing_support
