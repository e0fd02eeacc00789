// SPDX-License-Identifier: GPL-3.0-or-later
// The script commands' fixture.
#include "tests/support/script_fixture.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

// Sets up script files and table entries for a test, runs the script commands through the dialog,
// and compares the outcome. State gathers the lists, fields, combo and script globals into one
// value, which PrintTo spells out when a comparison fails. The Expect helpers check the flags and
// the boxes that ProgramTest has logged. OpenWithAddedEntry shows the usual order: write the file,
// start the dialog, open the script, then add rows.
void PrintList(const char* name, const std::vector<std::string>& list, std::ostream* out)
{
    *out << "\n  " << name << ": [";
    for (std::size_t i = 0; i < list.size(); ++i)
        *out << (i ? ", " : "") << '"' << list[i] << '"';
    *out << "]";
}

} // namespace

void PrintTo(const ScriptState& state, std::ostream* out)
{
    PrintList("sources", state.sources, out);
    PrintList("targets", state.targets, out);
    *out << "\n  source file \"" << state.sourceFile << "\", target path \"" << state.targetPath << '"';
    PrintList("scripts", state.scripts, out);
    *out << "\n  selected \"" << state.selected << "\", open " << state.open << ", modified " << state.modified
         << ", file name \"" << state.fileName << "\"\n";
}

Sections ParseSections(const std::string& text)
{
    Sections sections;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the \n, so the \r of a CRLF ending is cut here; a blank CRLF line
        // then counts as empty.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == '[')
            sections.push_back({line, {}});
        else if (!sections.empty())
            sections.back().second.push_back(line);
    }
    return sections;
}

void ScriptTest::AddRows(const std::vector<Entry>& entries)
{
    PutRows(entries);
    ScriptOpen = 1;
    ScriptModified = 1;
}

std::vector<Entry> ScriptTest::Entries() const
{
    std::vector<std::string> sources = Rows(IDC_SOURCELIST);
    std::vector<std::string> targets = Rows(IDC_TARGETLIST);
    EXPECT_EQ(sources.size(), targets.size()) << "the entry lists are out of step";
    std::vector<Entry> entries;
    // Stopping at the shorter list keeps the indexing in range after a reported size mismatch.
    for (std::size_t i = 0; i < sources.size() && i < targets.size(); ++i)
        entries.push_back({sources[i], targets[i]});
    return entries;
}

ScriptState ScriptTest::State() const
{
    // The values fill ScriptState by position, so they must follow the order of its fields.
    return {Rows(IDC_SOURCELIST), Rows(IDC_TARGETLIST), Text(IDC_SOURCEFILE), Text(IDC_TARGETPATH),
            Items(IDC_SCRIPTS), SelectedItem(IDC_SCRIPTS), ScriptOpen, ScriptModified, ScriptFileName};
}

void ScriptTest::OpenStored(const std::string& name)
{
    ChooseItem(IDC_SCRIPTS, name);
    // Stops before the click if the selection did not end up on the wanted script, so that Open
    // cannot act on another one.
    ASSERT_EQ(SelectedItem(IDC_SCRIPTS), name);
    Click(IDC_OPEN);
}

void ScriptTest::OpenWithAddedEntry(const std::vector<Entry>& stored)
{
    WriteScriptFile("WEEKLY.TVS", ScriptText(stored));
    StartDialog();
    OpenStored("WEEKLY");
    AddRows({{"C:\\NEW.TXT", "D:\\NEW.TXT"}});
}

void ScriptTest::CreateNamed(const std::string& typed)
{
    // The answer is queued first because the prompt appears while Click is still running.
    Answer(IDOK, typed);
    Click(IDC_CREATE);
}

void ScriptTest::WriteScriptFileInTurn(const std::string& fileName, const std::string& content)
{
    WriteScriptFile(fileName, content);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void ScriptTest::ExpectFlags(int open, int modified) const
{
    EXPECT_EQ(ScriptOpen, open) << "ScriptOpen";
    EXPECT_EQ(ScriptModified, modified) << "ScriptModified";
}

void ScriptTest::ExpectBox(std::size_t index, const std::string& text, UINT flags) const
{
    // Returns before Shown() is indexed out of range.
    ASSERT_LT(index, Shown().size());
    const ShownModal& box = Shown()[index];
    EXPECT_EQ(box.kind, ShownModal::Kind::MessageBox);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "Tervane Backup");
    EXPECT_EQ(box.flags, flags);
    EXPECT_EQ(box.owner, Dialog());
}

void ScriptTest::ExpectLastBox(const std::string& text, UINT flags) const
{
    // With no boxes, size() - 1 would wrap round to a huge index.
    ASSERT_FALSE(Shown().empty());
    ExpectBox(Shown().size() - 1, text, flags);
}

} // namespace testing_support
