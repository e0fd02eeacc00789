// SPDX-License-Identifier: GPL-3.0-or-later
// Names and DOS paths as text: which host names a DOS path can carry, case folding of a-z,
// wildcard matching, and the split of a DOS path into drive and components. No file system here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace posix {

// The folder beside a replaced file that holds its versions.
inline constexpr const char* VersionsFolder = ".tervane-versions";

// A name that a DOS path can carry: valid UTF-8 without a control character, a backslash or a
// wildcard, and not the folder of versions of replaced files (".tervane-versions"), which is the
// stand-in's own.
// "." and ".." are not names.
bool isCarriableName(std::string_view name);

// The longest beginning of the text of at most `maxBytes` bytes that cuts no UTF-8 character in
// two.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);


// The names of a host path between its slashes; empty names and "." say nothing and are left out,
// ".." is kept.
std::vector<std::string> hostNamesOf(std::string_view path);

bool hasWildcards(std::string_view pattern);
// DOS-style matching of a name against a pattern of '*' and '?' without regard to the case of
// a-z. A pattern ending in ".*" also matches the name without any extension, so "*.*" matches
// every name.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// A DOS path taken apart. `components` are the names between separators ('\' or '/'), empty
// ones left out; "." and ".." are still among them.
struct DosPathParts {
    int drive = -1; // 0 = A, or -1 when the path names none
    bool absolute = false;
    bool trailingSeparator = false;
    std::vector<std::string_view> components;
};

// False when the text is empty or holds what no name can (a control character, bytes that are
// not UTF-8).
bool parseDosPath(std::string_view text, DosPathParts& parts);

} // namespace posix
