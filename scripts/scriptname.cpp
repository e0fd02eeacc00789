// SPDX-License-Identifier: GPL-3.0-or-later
// Script names and file names: cutting at '.', the full path of a script file, raising letters,
// and the test that a typed name can name a file of the Windows directory.
#include "scripts/scripts.h"

#include "platform/ascii.h"

#include <string_view>

std::string CutAtDot(std::string_view text)
{
    std::size_t start = text.find_first_not_of('.');
    if (start == std::string_view::npos)
        return std::string(text);
    return std::string(text.substr(0, text.find('.', start)));
}

std::string ScriptFilePath(std::string_view fileName)
{
    std::string path;
    GetWindowsDirectory(path, PATH_LIMIT + 1);
    if (path.empty() || path.back() != '\\')
        lstrcat(path, "\\");
    lstrcat(path, fileName);
    return path;
}


bool IsScriptName(std::string_view name)
{
    constexpr std::string_view signs = "!#$%&'()-@^_`{}~";
    if (name.empty() || name.size() > std::size_t(SCRIPT_NAME_LIMIT))
        return false;
    // Leading dots stay with the name when it is cut at '.', but a name of dots alone would not
    // come back from its file name.
    std::size_t start = name.find_first_not_of('.');
    if (start == std::string_view::npos)
        return false;
    for (char c : name.substr(start)) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && signs.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}
