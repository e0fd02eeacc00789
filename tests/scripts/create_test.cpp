// SPDX-License-Identifier: GPL-3.0-or-later
// Create: its offer to save, the name prompt, and the names it takes and refuses.
#include "tests/support/script_fixture.h"

namespace testing_support {
namespace {

// Drives Create by answering its modal boxes, then checks the list, the flags, the entry table and
// the files on disk. A modified script brings the offer to save first, then the name prompt opens,
// and a refused name brings a message box and another prompt. A taken name is only listed and made
// current; its file appears with Save. Answers are queued in the order in which the boxes open and
// before the click that opens them, so a box too many or too few would shift each later answer.
const std::vector<Entry> kStored = {{"C:\\A.TXT", "D:\\A.TXT"}};

using CreateTest = ScriptTest;

TEST_F(CreateTest, ATypedExtensionIsDroppedAndNoFileIsWritten)
{
    WriteScriptFile("ZETA.TVS", ScriptText(kStored));
    StartDialog();
    CreateNamed("weekly.bak");
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].kind, ShownModal::Kind::DialogBox);
    EXPECT_EQ(Shown()[0].caption, "Script Create");
    EXPECT_EQ(DialogPrompt, "Enter Script Name (Max 8 Chars):");
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"WEEKLY", "ZETA"}));
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), "WEEKLY");
    EXPECT_EQ(ScriptFileName, "WEEKLY.TVS");
    // A new script counts as open and modified even with no entries, which is why a second Create
    // offers to save it.
    ExpectFlags(1, 1);
    EXPECT_TRUE(Entries().empty());
    // Pending messages are run first, so that a write put off until after the click would be
    // caught too.
    PumpMessages();
    EXPECT_FALSE(Exists(WindowsFile("WEEKLY.TVS")));
}

// One typed name and what becomes of it. For an accepted name scriptName is the listed name and
// the stem of the file; for a refused one it is the name quoted in the message.
struct NameCase {
    const char* name;
    std::string typed;
    std::string scriptName;
    friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

class AcceptedNameTest : public ScriptTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(AcceptedNameTest, IsListedInUpperCase)
{
    StartDialog();
    CreateNamed(GetParam().typed);
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), GetParam().scriptName);
    EXPECT_EQ(ScriptFileName, GetParam().scriptName + ".TVS");
    // One box means that the prompt took the name at once, with no refusal. The Save that follows
    // shows that the same name also works as a file name and is selected again after the list is
    // refilled.
    EXPECT_EQ(Shown().size(), 1u);
    Click(IDC_SAVE);
    EXPECT_TRUE(Exists(WindowsFile(GetParam().scriptName + ".TVS")));
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), GetParam().scriptName);
}

// The name is cut at the first dot after any leading dots, and its length is checked after the
// cut: "12345678.tvs" is 12 characters as typed but leaves 8, and "a.b.c" leaves "A". Leading dots
// count towards the 8, so "..hidden" just fits.
INSTANTIATE_TEST_SUITE_P(Names, AcceptedNameTest,
                         ::testing::Values(NameCase{"LettersAndDigits", "backup2", "BACKUP2"},
                                           NameCase{"EightCharacters", "abcdefgh", "ABCDEFGH"},
                                           NameCase{"CutAtTheFirstDot", "a.b.c", "A"},
                                           NameCase{"EightBeforeTheDot", "12345678.tvs", "12345678"},
                                           NameCase{"LeadingDotsStay", "..hidden", "..HIDDEN"},
                                           NameCase{"Signs", "!#$%&'()", "!#$%&'()"},
                                           NameCase{"MoreSigns", "-@^_`{}~", "-@^_`{}~"}),
                         [](const auto& info) { return std::string(info.param.name); });

class RefusedNameTest : public ScriptTest, public ::testing::WithParamInterface<NameCase> {};

// A refused name is said back as it was checked, and the prompt asks again.
TEST_P(RefusedNameTest, IsRefusedAndThePromptAsksAgain)
{
    WriteScriptFile("ZETA.TVS", ScriptText(kStored));
    StartDialog();
    // The three answers go to the first prompt, the refusal and the second prompt. The Cancel is
    // needed to end the loop, since a refusal by itself leads back to the prompt.
    Answer(IDOK, GetParam().typed);
    Answer(IDOK);
    Answer(IDCANCEL);
    Click(IDC_CREATE);

    ASSERT_EQ(Shown().size(), 3u);
    EXPECT_EQ(Shown()[0].kind, ShownModal::Kind::DialogBox);
    ExpectBox(1, "\"" + GetParam().scriptName +
                     "\" cannot be a script name. A script name has 1 to 8 characters: letters, digits and "
                     "! # $ % & ' ( ) - @ ^ _ ` { } ~, after any leading dots. Please enter another name.",
              MB_ICONINFORMATION);
    EXPECT_EQ(Shown()[2].kind, ShownModal::Kind::DialogBox);
    EXPECT_EQ(Items(IDC_SCRIPTS), std::vector<std::string>{"ZETA"});
    ExpectFlags(0, 0);
}

// Most cases are short enough and fail on a character: "[-none-]" has exactly 8 and is refused for
// its brackets, which keeps a script from taking the name of the item shown when there are none.
// "..." fails because nothing follows the leading dots. The é stays as typed, since only ASCII
// letters are raised. Of the 40 characters typed in the last case the message shows 29, the 26
// letters and "012".
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    ::testing::Values(NameCase{"NineCharacters", "ninechars", "NINECHARS"},
                      NameCase{"Backslash", "a\\b", "A\\B"}, NameCase{"Slash", "a/b", "A/B"},
                      NameCase{"ParentDirectory", "../etc", "../ETC"}, NameCase{"Colon", "c:x", "C:X"},
                      NameCase{"Space", "my work", "MY WORK"}, NameCase{"LeadingSpace", " a", " A"},
                      NameCase{"Star", "a*", "A*"}, NameCase{"Question", "a?", "A?"}, NameCase{"Plus", "a+b", "A+B"},
                      NameCase{"Quote", "a\"b", "A\"B"}, NameCase{"Brackets", "[-none-]", "[-NONE-]"},
                      NameCase{"NotAscii", "café", "CAFé"}, NameCase{"OnlyDots", "...", "..."},
                      NameCase{"FortyCharactersGiveTheFirst29", "abcdefghijklmnopqrstuvwxyz0123456789ABCD",
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ012"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreateTest, AfterARefusalAGoodNameIsTaken)
{
    StartDialog();
    Answer(IDOK, "too long name");
    Answer(IDOK);
    // This name answers the second prompt of the same Create, after the refusal has been closed.
    CreateNamed("daily");
    EXPECT_EQ(SelectedItem(IDC_SCRIPTS), "DAILY");
    ExpectFlags(1, 1);
}

// One way to leave the prompt without a name: result is the button that closes it, typed the text
// it holds then. Cancel drops the text, and OK with no text has the same effect.
struct EndCase {
    const char* name;
    int result;
    std::string typed;
    friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class CreateEndsTest : public ScriptTest, public ::testing::WithParamInterface<EndCase> {};

// Even a script that was open and unmodified is closed: its entries are already gone.
TEST_P(CreateEndsTest, WithoutANameNothingIsOpen)
{
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    StartDialog();
    Click(IDC_OPEN);
    SetText(IDC_SOURCEFILE, "C:\\X.TXT");
    // The only answer queued is for the prompt. The script is unmodified, as text in
    // IDC_SOURCEFILE is no entry, so no offer to save comes first to use it up.
    Answer(GetParam().result, GetParam().typed);
    Click(IDC_CREATE);
    ExpectFlags(0, 0);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Text(IDC_SOURCEFILE), "");
    EXPECT_EQ(ScriptFileName, "WEEKLY.TVS");
    EXPECT_EQ(Items(IDC_SCRIPTS), std::vector<std::string>{"WEEKLY"});
}

INSTANTIATE_TEST_SUITE_P(Ends, CreateEndsTest,
                         ::testing::Values(EndCase{"Cancel", IDCANCEL, "typed"}, EndCase{"EmptyName", IDOK, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreateTest, OfferYesSavesBeforeThePrompt)
{
    OpenWithAddedEntry(kStored);
    Answer(IDYES);
    CreateNamed("next");
    ASSERT_EQ(Shown().size(), 2u);
    ExpectBox(0, "WEEKLY Not Saved!  Save??", MB_ICONQUESTION | MB_YESNO);
    EXPECT_EQ(Shown()[1].kind, ShownModal::Kind::DialogBox);
    // The added entry is in the file although Create has emptied the table, so the save ran before
    // the entries were cleared.
    EXPECT_EQ(ParseSections(ScriptFile("WEEKLY.TVS")), ParseSections(ScriptText({kStored[0], {"C:\\NEW.TXT", "D:\\NEW.TXT"}})));
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"NEXT", "WEEKLY"}));
    ExpectFlags(1, 1);
}

TEST_F(CreateTest, OfferNoKeepsTheFileAsLastSaved)
{
    OpenWithAddedEntry(kStored);
    Answer(IDNO);
    Answer(IDCANCEL);
    Click(IDC_CREATE);
    EXPECT_EQ(ShownTexts()[0], "WEEKLY Not Saved!  Save??");
    // The whole text is compared, not its sections, so even a rewrite of the same entries in
    // another layout would fail.
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), ScriptText(kStored));
    EXPECT_EQ(Items(IDC_SCRIPTS), std::vector<std::string>{"WEEKLY"});
    ExpectFlags(0, 0);
}

// Answering No drops a script that was never saved: its name is gone before the prompt opens.
TEST_F(CreateTest, OfferNoDropsANeverSavedScript)
{
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    StartDialog();
    CreateNamed("draft");
    ASSERT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"DRAFT", "WEEKLY"}));
    std::vector<std::string> itemsAtPrompt;
    // A handler is used instead of queued answers because the list has to be read while the prompt
    // is open; afterwards it could no longer be told whether DRAFT went before the prompt or on
    // Cancel. The message box is the offer and gets No, and the other kind is the prompt and gets
    // Cancel.
    SetModalHandler([&](const ShownModal& box) {
        if (box.kind == ShownModal::Kind::MessageBox) {
            EXPECT_EQ(box.text, "DRAFT Not Saved!  Save??");
            return ModalAnswer{IDNO, {}};
        }
        itemsAtPrompt = Items(IDC_SCRIPTS);
        return ModalAnswer{IDCANCEL, {}};
    });
    Click(IDC_CREATE);
    EXPECT_EQ(itemsAtPrompt, std::vector<std::string>{"WEEKLY"});
    EXPECT_FALSE(Exists(WindowsFile("DRAFT.TVS")));
    EXPECT_EQ(ScriptFileName, "WEEKLY.TVS");
}

// Create adds the name without looking for it in the list, so the two items stand for one file.
// Save then writes the new, empty table over the stored entry, and its refill lists the file once.
TEST_F(CreateTest, AListedNameIsListedTwiceUntilTheNextRefill)
{
    WriteScriptFile("WEEKLY.TVS", ScriptText(kStored));
    StartDialog();
    CreateNamed("weekly");
    EXPECT_EQ(Items(IDC_SCRIPTS), (std::vector<std::string>{"WEEKLY", "WEEKLY"}));
    Click(IDC_SAVE);
    EXPECT_EQ(Items(IDC_SCRIPTS), std::vector<std::string>{"WEEKLY"});
    EXPECT_EQ(ParseSections(ScriptFile("WEEKLY.TVS")), ParseSections(ScriptText({})));
}

} // namespace
} // namespace testing_support
