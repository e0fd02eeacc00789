// SPDX-License-Identifier: GPL-3.0-or-later
// A script's entries and the text of a script file that holds them.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct Entry {
    std::string source;
    std::string target;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// What a script file of no entries holds besides its [BACKUP] section: nothing, as Save writes
// it, or empty [SOURCE] and [TARGET] sections, as another program may write it.
enum class EmptyLists { Omitted, Written };

// The text of a script file with these entries, as Save writes it for the first time.
std::string ScriptText(const std::vector<Entry>& entries, EmptyLists empty = EmptyLists::Omitted);

} // namespace testing_support
