// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a script file.
#include "tests/support/script_text.h"

namespace testing_support {

// Builds a script file's text with CRLF line ends: the entry count, then sources and targets in
// two sections that share numbering.
std::string ScriptText(const std::vector<Entry>& entries, EmptyLists empty)
{
    std::string text = "[BACKUP]\r\nNumFiles=" + std::to_string(entries.size()) + "\r\n";
    if (entries.empty() && empty == EmptyLists::Omitted)
        return text;
    text += "\r\n[SOURCE]\r\n";
    // Keys count from 1, so entries[0] becomes File_1 in both sections.
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += "File_" + std::to_string(i + 1) + "=" + entries[i].source + "\r\n";
    text += "\r\n[TARGET]\r\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += "File_" + std::to_string(i + 1) + "=" + entries[i].target + "\r\n";
    return text;
}

} // namespace testing_support
