// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the script commands' tests: the main dialog with entries put in as Add puts
// them, script files laid out in the Windows directory, and a snapshot of everything a command may
// change, so that "nothing changed" is one comparison.
#pragma once

#include "tests/support/program_fixture.h"
#include "tests/support/script_text.h"

#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// What the script commands read and change.
struct ScriptState {
    std::vector<std::string> sources;
    std::vector<std::string> targets;
    std::string sourceFile;
    std::string targetPath;
    std::vector<std::string> scripts;
    std::string selected;
    int open = 0;
    int modified = 0;
    std::string fileName;
    friend bool operator==(const ScriptState&, const ScriptState&) = default;
};
void PrintTo(const ScriptState& state, std::ostream* out);

// A profile's sections in file order, each with its non-blank lines: for comparisons that do not
// depend on the profile writer's blank lines.
using Sections = std::vector<std::pair<std::string, std::vector<std::string>>>;
Sections ParseSections(const std::string& text);

class ScriptTest : public ProgramTest {
protected:
    // Appends rows to the entry table and marks the script open and modified, as Add does.
    void AddRows(const std::vector<Entry>& entries);
    std::vector<Entry> Entries() const;
    ScriptState State() const;

    // Chooses the script in Speed Scripts (a switch, when it is not selected yet) and opens it.
    void OpenStored(const std::string& name);
    // WEEKLY.TVS written with `stored` beside the script files laid out before, the main dialog
    // started, WEEKLY opened as OpenStored opens it, and the entry C:\NEW.TXT -> D:\NEW.TXT added.
    void OpenWithAddedEntry(const std::vector<Entry>& stored);
    // Create with the name typed at the prompt.
    void CreateNamed(const std::string& typed);

    // A script file written after the ones before it: the catalogue lists files in the order they
    // were made, and a pause keeps their times apart.
    void WriteScriptFileInTurn(const std::string& fileName, const std::string& content);

    void ExpectFlags(int open, int modified) const;
    // A message box shown (by its place in Shown(), or the last one): its text, the program's
    // caption, its icon and buttons, and the main dialog as its owner.
    void ExpectBox(std::size_t index, const std::string& text, UINT flags) const;
    void ExpectLastBox(const std::string& text, UINT flags) const;
    std::string WindowsFile(const std::string& fileName) const { return WindowsDir() + "/" + fileName; }
};

} // namespace testing_support
