// SPDX-License-Identifier: GPL-3.0-or-later
// A save that cannot reach the disk: it is reported, and the user's entries stay on screen, also
// when the save was offered by Cancel, Create or a switch.
#include "tests/support/script_fixture.h"

#include <filesystem>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

const std::vector<Entry> kStored = {{"C:\\A.TXT", "D:\\A.TXT"}};
const std::string kFailure =
    "WEEKLY could not be saved: the script file in the Windows directory could not be written. Nothing has been changed.";

class SaveFailureTest : public ScriptTest {
protected:
    // WEEKLY opened, with one entry added and both boxes filled; OTHER listed beside it.
    void StartWithUnsavedEntry()
    {
        WriteScriptFile("OTHER.TVS", ScriptText({}));
        OpenWithAddedEntry(kStored);
        SetText(IDC_SOURCEFILE, "C:\\X.TXT");
        SetText(IDC_TARGETPATH, "D:\\");
    }

    // A regular file takes the Windows directory's place, so nothing can be written below it,
    // whoever runs the test.
    void BreakWindowsDirectory()
    {
        fs::rename(WindowsDir(), WindowsDir() + ".kept");
        WriteFile(WindowsDir(), "not a directory");
    }
    void RepairWindowsDirectory()
    {
        fs::remove(WindowsDir());
        fs::rename(WindowsDir() + ".kept", WindowsDir());
    }

    void ExpectFailureReported() { ExpectLastBox(kFailure, MB_ICONSTOP); }
};

TEST_F(SaveFailureTest, IsReportedAndLosesNothing)
{
    StartWithUnsavedEntry();
    ScriptState before = State();
    BreakWindowsDirectory();
    Answer(IDOK);
    Click(IDC_SAVE);
    ExpectFailureReported();
    EXPECT_EQ(State(), before);

    // Nothing of the failed save turns up later: not on disk, not in what Open reads.
    RepairWindowsDirectory();
    PumpMessages();
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), ScriptText(kStored));
    Click(IDC_OPEN);
    EXPECT_EQ(Entries(), kStored);
}

TEST_F(SaveFailureTest, TheFirstSaveOfANewScriptLeavesNoFile)
{
    StartWithUnsavedEntry();
    Answer(IDYES); // Create's offer to save WEEKLY
    CreateNamed("fresh");
    AddRows({{"C:\\F.TXT", "D:\\F.TXT"}});
    ScriptState before = State();
    BreakWindowsDirectory();
    Answer(IDOK);
    Click(IDC_SAVE);
    EXPECT_EQ(Shown().back().text, "FRESH could not be saved: the script file in the Windows directory could not be "
                                   "written. Nothing has been changed.");
    EXPECT_EQ(State(), before);
    RepairWindowsDirectory();
    PumpMessages();
    EXPECT_FALSE(Exists(WindowsFile("FRESH.TVS")));
}

// The stand-in keeps a read-only file's write bit for root too, so this holds whoever runs it.
TEST_F(SaveFailureTest, AReadOnlyScriptFileIsNotOverwritten)
{
    StartWithUnsavedEntry();
    fs::permissions(WindowsFile("WEEKLY.TVS"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ScriptState before = State();
    Answer(IDOK);
    Click(IDC_SAVE);
    ExpectFailureReported();
    EXPECT_EQ(State(), before);
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), ScriptText(kStored));
}

// A value the profile cannot hold (a line break) stops the save after some keys were written;
// none of them may reach the disk later.
TEST_F(SaveFailureTest, AValueThatCannotBeWrittenLeavesTheFileAsItWas)
{
    StartWithUnsavedEntry();
    AddRows({{"C:\\BROKEN\nLINE.TXT", "D:\\LINE.TXT"}});
    ScriptState before = State();
    Answer(IDOK);
    Click(IDC_SAVE);
    ExpectFailureReported();
    EXPECT_EQ(State(), before);
    PumpMessages();
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), ScriptText(kStored));
}

// Each offer to save, answered Yes, runs into the failure; the command then stops where it is
// instead of dropping the entries that could not be saved.
class SaveOfferFailureTest;

struct OfferCase {
    const char* name;
    std::string question;
    void (*act)(SaveOfferFailureTest& test);
    friend void PrintTo(const OfferCase& c, std::ostream* out) { *out << c.name; }
};

class SaveOfferFailureTest : public SaveFailureTest, public ::testing::WithParamInterface<OfferCase> {
public:
    using SaveFailureTest::ChooseItem;
    using SaveFailureTest::Click;
};

TEST_P(SaveOfferFailureTest, KeepsTheScript)
{
    StartWithUnsavedEntry();
    ScriptState before = State();
    BreakWindowsDirectory();
    Answer(IDYES);
    Answer(IDOK);
    GetParam().act(*this);
    ASSERT_EQ(Shown().size(), 2u);
    ExpectBox(0, GetParam().question, MB_ICONQUESTION | MB_YESNO);
    ExpectFailureReported();
    EXPECT_TRUE(IsWindow(Dialog()));
    EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Offers, SaveOfferFailureTest,
    ::testing::Values(OfferCase{"Cancel", "Script Not Saved!  Save??", [](SaveOfferFailureTest& t) { t.Click(IDC_EXIT); }},
                      OfferCase{"Create", "WEEKLY Not Saved!  Save??", [](SaveOfferFailureTest& t) { t.Click(IDC_CREATE); }},
                      OfferCase{"Switch", "WEEKLY not saved!  Save?", [](SaveOfferFailureTest& t) { t.ChooseItem(IDC_SCRIPTS, "OTHER"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// After a failed save offered by Cancel, the program is still there and ends on the next Cancel
// answered No.
TEST_F(SaveFailureTest, CancelEndsOnTheNextNo)
{
    StartWithUnsavedEntry();
    BreakWindowsDirectory();
    Answer(IDYES);
    Answer(IDOK);
    Click(IDC_EXIT);
    ASSERT_TRUE(IsWindow(Dialog()));
    Answer(IDNO);
    Click(IDC_EXIT);
    EXPECT_FALSE(IsWindow(Dialog()));
}

} // namespace
} // namespace testing_support
