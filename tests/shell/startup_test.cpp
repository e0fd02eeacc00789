// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the main dialog as the message loop first shows it, the running copy, the resources.
#include "tests/support/program_fixture.h"

#include "platform/gdi.h"

#include <algorithm>
#include <filesystem>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Checks what start-up leaves behind: the contents and place of the fresh dialog, the outcome of
// WinMain for different show states and for a second copy, and the resource table. Tests of the
// dialog alone go through StartDialog and Dialog(). Tests of WinMain call it directly and then
// look the window up by class and caption, after pumping messages so that pending ones are
// handled.
class StartUpTest : public ProgramTest {
protected:
    // The main window that WinMain made, found as a second copy would find it.
    static HWND MainWindow() { return FindWindow("TERVANE", "Tervane Backup"); }
};

TEST_F(StartUpTest, DialogIsReadyWithNothingOpen)
{
    fs::create_directories(Home() + "/projects/Letters");
    WriteFile(Home() + "/projects/notes.txt", "x");
    fs::current_path(Home() + "/projects");
    Restart();
    StartDialog();

    std::string caption;
    GetWindowText(Dialog(), caption, 80);
    EXPECT_EQ(caption, "Tervane Backup");
    EXPECT_EQ(DialogTitle, "Tervane Backup");
    EXPECT_EQ(IsDlgButtonChecked(Dialog(), IDC_BACKUP), 1u);
    EXPECT_EQ(IsDlgButtonChecked(Dialog(), IDC_RESTORE), 0u);
    EXPECT_EQ(ScriptOpen, 0);
    EXPECT_EQ(ScriptModified, 0);
    EXPECT_EQ(DirSpec, "*.*");
    EXPECT_TRUE(Rows(IDC_SOURCELIST).empty());
    EXPECT_TRUE(Rows(IDC_TARGETLIST).empty());
    EXPECT_EQ(Text(IDC_SOURCEFILE), "");
    EXPECT_EQ(Text(IDC_TARGETPATH), "");

    std::vector<std::string> browser = Rows(IDC_BROWSER);
    // Only the presence of these rows is required, not their order or the absence of others.
    // Directories stand in brackets.
    for (const char* row : {"notes.txt", "[Letters]", "[..]"})
        EXPECT_NE(std::find(browser.begin(), browser.end(), row), browser.end()) << row;
    // The drive row for H: may come in either case.
    EXPECT_NE(std::find_if(browser.begin(), browser.end(), [](const std::string& r) { return r == "[-h-]" || r == "[-H-]"; }),
              browser.end());

    EXPECT_EQ(BrushColour(MainBrush), RGB(192, 192, 192));
    EXPECT_EQ(MainTextColor, RGB(0, 0, 0));
}

TEST_F(StartUpTest, DialogIsCentredByItsClientArea)
{
    StartDialog();
    RECT desktop;
    RECT client;
    RECT window;
    GetWindowRect(GetDesktopWindow(), desktop);
    GetClientRect(Dialog(), client);
    GetWindowRect(Dialog(), window);
    // Half the desktop minus half the client area, never below 0. A desktop 1024 wide and a client
    // area 400 wide give 512 - 200 = 312; a client area wider than the desktop gives 0. The frame
    // is left out of the sum, although the result is compared with the window's outer corner.
    int x = std::max(0, (desktop.right - desktop.left) / 2 - (client.right - client.left) / 2);
    int y = std::max(0, (desktop.bottom - desktop.top) / 2 - (client.bottom - client.top) / 2);
    EXPECT_EQ(window.left, x);
    EXPECT_EQ(window.top, y);
}

// WinMain runs until the quit message; one posted before it starts ends the loop at once and
// leaves the window as start-up left it.
TEST_F(StartUpTest, WinMainShowsTheDialogWithTheFocusOnCreate)
{
    PostQuitMessage(0);
    // The null previous instance marks this as the first copy. The command line holds --restore,
    // yet Back Up must still be the checked button below.
    EXPECT_EQ(WinMain(Instance(), HINSTANCE(), "--restore -style=fusion WEEKLY", SW_SHOWNORMAL), 0);
    PumpMessages();
    HWND window = MainWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(AppInstance, Instance());
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(GetFocus(), GetDlgItem(window, IDC_CREATE));
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_BACKUP), 1u);
}

TEST_F(StartUpTest, WinMainHonoursAMinimisedShowState)
{
    PostQuitMessage(0);
    EXPECT_EQ(WinMain(Instance(), HINSTANCE(), "", SW_SHOWMINIMIZED), 0);
    PumpMessages();
    ASSERT_TRUE(MainWindow());
    EXPECT_TRUE(IsIconic(MainWindow()));
}

TEST_F(StartUpTest, SecondCopyRestoresTheFirstAndEnds)
{
    StartDialog();
    ShowWindow(Dialog(), SW_MINIMIZE);
    PumpMessages();
    ASSERT_TRUE(IsIconic(Dialog()));

    // A previous instance that is not null marks a second copy. No quit message is posted here, so
    // WinMain has to return by itself without waiting in a message loop.
    EXPECT_EQ(WinMain(Instance(), HINSTANCE(1), "", SW_SHOWNORMAL), 0);
    PumpMessages();
    EXPECT_FALSE(IsIconic(Dialog()));
    EXPECT_TRUE(IsWindowVisible(Dialog()));
    // The lookup must still give the first copy's window.
    EXPECT_EQ(MainWindow(), Dialog());
}

TEST_F(StartUpTest, ResourcesNameTheDialogsTheIconAndTheHelpDocument)
{
    ResourceTable table = TervaneResources();
    auto hasDialog = [&](const std::string& name) {
        // The name alone is not enough: the entry must also carry something that tests as true.
        return std::any_of(table.dialogs.begin(), table.dialogs.end(),
                           [&](const auto& entry) { return entry.first == name && entry.second; });
    };
    EXPECT_TRUE(hasDialog("TERVANE"));
    EXPECT_TRUE(hasDialog("INPUT"));
    ASSERT_EQ(table.icons.size(), 1u);
    EXPECT_EQ(table.icons[0].first, "TERVANE");

    // One directory that holds the document is enough; the others may lack it.
    auto found = std::find_if(table.helpDirectories.begin(), table.helpDirectories.end(),
                              [](const std::string& dir) { return Exists(dir + "/tervup.html"); });
    // Must stop the test when nothing was found, because the end iterator may not be dereferenced
    // below.
    ASSERT_NE(found, table.helpDirectories.end());
    std::string help = ReadFile(*found + "/tervup.html");
    EXPECT_NE(help.find("name=\"index\""), std::string::npos);
    // Tied to the text of the help document, so the two change together.
    EXPECT_NE(help.find("Version 1.0.0"), std::string::npos);
}

} // namespace
} // namespace testing_support
