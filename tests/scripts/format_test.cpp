// SPDX-License-Identifier: GPL-3.0-or-later
// Script files: what Save writes and what Open reads back.
#include "tests/support/script_fixture.h"


namespace testing_support {
namespace {

using namespace std::string_literals;

// Checks script files in both directions: the text that Save makes of the entry table, and the
// entries that Open makes of a given text. Save works into an existing file, setting NumFiles and
// replacing the entry sections while other keys and sections stay. Open is lenient: it takes names
// in any case, gives an empty path for a missing target and no entries for a count it cannot use.
// Source and target are paired by the number in File_n, which starts at 1.
std::vector<Entry> NumberedEntries(int count)
{
    std::vector<Entry> entries;
    for (int i = 1; i <= count; ++i)
        entries.push_back({"C:\\DATA\\F" + std::to_string(i) + ".TXT", "A:\\F" + std::to_string(i) + ".TXT"});
    return entries;
}

// The flag picks the side, and the numbering is the same for both: the entry at index 0 gives
// File_1 in either section.
std::vector<std::string> KeyLines(const std::vector<Entry>& entries, bool sources)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < entries.size(); ++i)
        lines.push_back("File_" + std::to_string(i + 1) + "=" + (sources ? entries[i].source : entries[i].target));
    return lines;
}

using FormatTest = ScriptTest;

TEST_F(FormatTest, FirstSaveWritesBackupSourceTargetWithCrLf)
{
    StartDialog();
    CreateNamed("weekly");
    AddRows({{"C:\\LETTERS\\JUNE.TXT", "A:\\JUNE.TXT"}, {"C:\\ACCOUNTS\\LEDGER.DAT", "A:\\BOOKS\\LEDGER.DAT"}});
    Click(IDC_SAVE);
    // The exact text is compared here, which fixes the order of the sections, the line ends and
    // the single blank line between sections, with none at the end.
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), "[BACKUP]\r\n"
                                        "NumFiles=2\r\n"
                                        "\r\n"
                                        "[SOURCE]\r\n"
                                        "File_1=C:\\LETTERS\\JUNE.TXT\r\n"
                                        "File_2=C:\\ACCOUNTS\\LEDGER.DAT\r\n"
                                        "\r\n"
                                        "[TARGET]\r\n"
                                        "File_1=A:\\JUNE.TXT\r\n"
                                        "File_2=A:\\BOOKS\\LEDGER.DAT\r\n");
}

TEST_F(FormatTest, SavingFewerEntriesDropsTheRestAndKeepsOtherSections)
{
    std::vector<Entry> nine = NumberedEntries(9);
    std::string text = ScriptText(nine);
    // The text goes in ahead of the blank line before [SOURCE], so Version=2 directly follows
    // NumFiles inside [BACKUP], and [NOTES] becomes a section of its own between the two.
    text.insert(text.find("\r\n[SOURCE]"), "Version=2\r\n\r\n[NOTES]\r\nOwner=Alice\r\n");
    WriteScriptFile("WEEKLY.TVS", text);
    StartDialog();
    Click(IDC_OPEN);
    ASSERT_EQ(Entries(), nine);

    SendMessage(Item(IDC_SOURCELIST), LB_RESETCONTENT);
    SendMessage(Item(IDC_TARGETLIST), LB_RESETCONTENT);
    std::vector<Entry> three = {{"c:\\a.txt", "d:\\a.txt"}, {"C:\\B.TXT", "D:\\B.TXT"}, {"C:\\C.TXT", "D:\\C.TXT"}};
    AddRows(three);
    Click(IDC_SAVE);

    // Going from nine entries to three, File_4 to File_9 must be gone from both sections. The
    // lower-case paths of the first entry are expected as they were added: Save keeps the case,
    // and it is Open that raises it.
    Sections expected = {{"[BACKUP]", {"NumFiles=3", "Version=2"}},
                         {"[NOTES]", {"Owner=Alice"}},
                         {"[SOURCE]", KeyLines(three, true)},
                         {"[TARGET]", KeyLines(three, false)}};
    EXPECT_EQ(ParseSections(ScriptFile("WEEKLY.TVS")), expected);

    // And again: the other section survives every save, and a save of no entries leaves neither
    // entry section behind.
    Click(IDC_OPEN);
    SendMessage(Item(IDC_SOURCELIST), LB_RESETCONTENT);
    SendMessage(Item(IDC_TARGETLIST), LB_RESETCONTENT);
    // No row is added after the lists are emptied by message, so the flag is set by hand to make
    // this a changed script for Save.
    ScriptModified = 1;
    Click(IDC_SAVE);
    expected = {{"[BACKUP]", {"NumFiles=0", "Version=2"}}, {"[NOTES]", {"Owner=Alice"}}};
    EXPECT_EQ(ParseSections(ScriptFile("WEEKLY.TVS")), expected);
}

struct ReadCase {
    const char* name;
    std::string content;
    std::vector<Entry> entries;
    friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class ReadTest : public ScriptTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, OpensAsStored)
{
    WriteScriptFile("TEST.TVS", GetParam().content);
    StartDialog();
    Click(IDC_OPEN);
    // Even a damaged file opens without a box and counts as open and unmodified, just with no
    // entries.
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Entries(), GetParam().entries);
    ExpectFlags(1, 0);
    EXPECT_EQ(ScriptFileName, "TEST.TVS");
}

// The count is read as blanks, a sign and then digits up to the first other character, so " +1x"
// gives 1, while "many" and -3 give no entries. With a count of 3 and no target File_2, the second
// row keeps an empty target, so that File_3 stays beside its own source. Raising the case leaves ß
// alone. The s suffix on the damaged text keeps the zero byte and what follows it; a plain literal
// would end there.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadTest,
    ::testing::Values(
        ReadCase{"TwoEntries", ScriptText({{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}}),
                 {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}}},
        ReadCase{"LowerCaseValuesComeBackUpper", ScriptText({{"c:\\letters\\june.txt", "a:\\Straße\\june.txt"}}),
                 {{"C:\\LETTERS\\JUNE.TXT", "A:\\STRAßE\\JUNE.TXT"}}},
        ReadCase{"SectionsAndKeysInAnyCase",
                 "[backup]\nnumfiles=2\n[source]\nfile_1=C:\\A.TXT\nFILE_2=C:\\B.TXT\n[Target]\nFile_1=D:\\A.TXT\nfile_2=D:\\B.TXT\n",
                 {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}}},
        ReadCase{"MissingTargetGivesAnEmptyRow",
                 "[BACKUP]\r\nNumFiles=3\r\n[SOURCE]\r\nFile_1=C:\\A\r\nFile_2=C:\\B\r\nFile_3=C:\\C\r\n"
                 "[TARGET]\r\nFile_1=D:\\A\r\nFile_3=D:\\C\r\n",
                 {{"C:\\A", "D:\\A"}, {"C:\\B", ""}, {"C:\\C", "D:\\C"}}},
        ReadCase{"KeysAboveTheCountAreNotRead",
                 "[BACKUP]\r\nNumFiles=1\r\n[SOURCE]\r\nFile_1=C:\\A\r\nFile_2=C:\\B\r\n[TARGET]\r\nFile_1=D:\\A\r\nFile_2=D:\\B\r\n",
                 {{"C:\\A", "D:\\A"}}},
        ReadCase{"CountWithBlanksAndSign", "[BACKUP]\r\nNumFiles= +1x\r\n[SOURCE]\r\nFile_1=C:\\A\r\n", {{"C:\\A", ""}}},
        ReadCase{"CountWithoutDigits", "[BACKUP]\r\nNumFiles=many\r\n[SOURCE]\r\nFile_1=C:\\A\r\n", {}},
        ReadCase{"NegativeCount", "[BACKUP]\r\nNumFiles=-3\r\n[SOURCE]\r\nFile_1=C:\\A\r\n", {}},
        ReadCase{"NoCount", "[SOURCE]\r\nFile_1=C:\\A\r\n", {}},
        ReadCase{"ZeroCount", "[BACKUP]\r\nNumFiles=0\r\n", {}},
        ReadCase{"EmptyFile", "", {}},
        ReadCase{"DamagedFile", "\x01\xff[[BACKUP\r\n=NumFiles\0=7\r\n]]]\n\n=\r"s, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace testing_support
