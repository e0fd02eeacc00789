// SPDX-License-Identifier: GPL-3.0-or-later
// Save: its refusals, and what the dialog shows after a save.
#include "tests/support/script_fixture.h"

namespace testing_support {
namespace {

// Checks Save from both sides: the states in which it refuses and changes nothing, and what file
// and dialog look like after it has written. The refusal tests set ScriptOpen and ScriptModified
// directly to reach each state, while the others get there through Create and added rows. A
// successful Save shows no box, empties the table and edit boxes, and leaves the script open but
// unmodified. Reading entries back therefore takes a click on Open.
const std::vector<Entry> kStored = {{"C:\\A.TXT", "D:\\A.TXT"}};

// Numbers the entries from 1 so that no two are alike and a lost or swapped one shows: a count of
// 2 gives C:\F1 to D:\F1 and C:\F2 to D:\F2. A count of 0 gives an empty list.
std::vector<Entry> ManyEntries(int count)
{
    std::vector<Entry> entries;
    for (int i = 1; i <= count; ++i)
        entries.push_back({"C:\\F" + std::to_string(i), "D:\\F" + std::to_string(i)});
    return entries;
}

// The two flags and the number of table rows are the state before the click; message is the one
// refusal expected for it.
struct RefusalCase {
    const char* name;
    int open;
    int modified;
    int rows;
    std::string message;
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

class SaveRefusalTest : public ScriptTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SaveRefusalTest, RefusesAndChangesNothing)
{
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    StartDialog();
    AddRows(ManyEntries(GetParam().rows));
    // Set after AddRows, which marks the script as modified and would otherwise overwrite the
    // state the case asks for.
    ScriptOpen = WORD(GetParam().open);
    ScriptModified = WORD(GetParam().modified);
    SetText(IDC_SOURCEFILE, "C:\\X.TXT");
    ScriptState before = State();

    Answer(IDOK);
    Click(IDC_SAVE);
    ASSERT_EQ(Shown().size(), 1u);
    ExpectLastBox(GetParam().message, MB_ICONINFORMATION);
    EXPECT_EQ(State(), before);
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), ScriptText(kStored));
}

// The cases fix the order of the checks where more than one applies. With 10000 rows and modified
// 0 the answer is still that nothing was modified; the limit of 9999 is reported only once open
// and modified are both 1.
INSTANTIATE_TEST_SUITE_P(
    InOrder, SaveRefusalTest,
    ::testing::Values(RefusalCase{"NothingOpen", 0, 0, 1, "Invalid or Unopened Script"},
                      RefusalCase{"NothingOpenComesFirst", 0, 1, 1, "Invalid or Unopened Script"},
                      RefusalCase{"NotModified", 1, 0, 1, "Script Hasn't Been Modified!"},
                      RefusalCase{"NotModifiedComesBeforeTooMany", 1, 0, 10000, "Script Hasn't Been Modified!"},
                      RefusalCase{"MoreEntriesThanAScriptCanHold", 1, 1, 10000,
                                  "WEEKLY has 10000 entries, and a script can hold at most 9999. Remove some with "
                                  "Sub and save again. Nothing has been changed."}),
    [](const auto& info) { return std::string(info.param.name); });

using SaveTest = ScriptTest;

TEST_F(SaveTest, ANewEmptyScriptIsWrittenListedAndSelected)
{
    WriteScriptFile("ZETA.TVS", ScriptText(kStored));
    StartDialog();
    CreateNamed("empty");
    SetText(IDC_SOURCEFILE, "C:\\X.TXT");
    Click(IDC_SAVE);
    // No answer is queued for Save itself, since a successful save asks and reports nothing.
    EXPECT_TRUE(Shown().size() == 1u) << "only the name prompt";
    EXPECT_EQ(ScriptFile("EMPTY.TVS"), "[BACKUP]\r\nNumFiles=0\r\n");
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"EMPTY", "ZETA"}));
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), "EMPTY");
    EXPECT_EQ(ScriptFileName, "EMPTY.TVS");
    EXPECT_EQ(Text(IDC_SOURCEFILE), "");
    ExpectFlags(1, 0);

    // The first Save cleared ScriptModified, so a second one straight after it is refused,
    // although the script is still open.
    ClearShown();
    Answer(IDOK);
    Click(IDC_SAVE);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Script Hasn't Been Modified!"});
}

// The catalogue's refill selects the first file made; Save then selects the saved script again.
TEST_F(SaveTest, SelectsTheSavedScriptAndEmptiesTheTable)
{
    WriteScriptFile("ZETA.TVS", ScriptText(kStored));
    StartDialog();
    CreateNamed("alpha");
    AddRows({{"C:\\A.TXT", "D:\\A.TXT"}, {"c:\\b.txt", "d:\\b.txt"}});
    SetText(IDC_SOURCEFILE, "C:\\X.TXT");
    SetText(IDC_TARGETPATH, "D:\\");
    Click(IDC_SAVE);
    EXPECT_EQ(ScriptFile("ALPHA.TVS"), ScriptText({{"C:\\A.TXT", "D:\\A.TXT"}, {"c:\\b.txt", "d:\\b.txt"}}));
    // ZETA has the older file, so a Save that kept the refill's choice would show ZETA here.
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), "ALPHA");
    EXPECT_EQ(ScriptFileName, "ALPHA.TVS");
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Text(IDC_SOURCEFILE), "");
    EXPECT_EQ(Text(IDC_TARGETPATH), "");
    // The script counts as open although its table is now empty.
    ExpectFlags(1, 0);
}

// The accepted side of the limit: 9999 entries pass where the refusal case with 10000 does not.
TEST_F(SaveTest, TheMostEntriesAScriptCanHoldAreSaved)
{
    StartDialog();
    CreateNamed("big");
    std::vector<Entry> entries = ManyEntries(9999);
    AddRows(entries);
    Click(IDC_SAVE);
    EXPECT_EQ(ScriptFile("BIG.TVS"), ScriptText(entries));
    // Save has emptied the table, so the entries compared next must have come from the file.
    Click(IDC_OPEN);
    EXPECT_EQ(Entries(), entries);
}

} // namespace
} // namespace testing_support
