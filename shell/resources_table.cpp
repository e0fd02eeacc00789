// SPDX-License-Identifier: GPL-3.0-or-later
// The program's resources as the stand-in looks them up: the two dialog templates, the icon, and
// the directories in which the help engine looks for the help document.
#include "shell/shell.h"

#include "resources/resources.h"

#include <filesystem>
#include <system_error>

namespace {

// The help directory of an installed copy lies beside the program: <prefix>/bin/tervane and
// <prefix>/share/tervane/help.
std::string HelpBesideExecutable()
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (executable.parent_path() / ".." / "share" / "tervane" / "help").lexically_normal().string();
}

} // namespace

ResourceTable TervaneResources()
{
    ResourceTable table;
    table.dialogs = {{"TERVANE", &TervaneDialogTemplate()}, {"INPUT", &InputDialogTemplate()}};
    table.icons = {{"TERVANE", &TervaneIcon()}};
    std::string beside = HelpBesideExecutable();
    if (!beside.empty())
        table.helpDirectories.push_back(beside);
    table.helpDirectories.push_back(TERVANE_SOURCE_DOCS);
    table.helpDirectories.push_back(TERVANE_INSTALLED_DOCS);
    return table;
}
