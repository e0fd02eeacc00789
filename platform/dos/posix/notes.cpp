// SPDX-License-Identifier: GPL-3.0-or-later
// The note of the call under way, one for each thread.
#include "platform/dos/posix/notes.h"

#include <utility>

namespace posix {

namespace {

thread_local DosErrorInfo noted;

} // namespace

void noteFailure(DosCause cause, std::string hostPath, HostError hostError, bool folder)
{
    if (noted.cause != DosCause::None)
        return;
    // A refusal of the host side's own is a cause of its own, without an errno.
    noted.cause = cause == DosCause::Host && hostError.refusal != DosCause::None ? hostError.refusal : cause;
    noted.hostPath = std::move(hostPath);
    noted.hostError = hostError.number;
    noted.folder = folder;
}

void noteFailureWithNames(DosCause cause, std::string hostPath, std::vector<std::string> names, bool folder)
{
    if (noted.cause != DosCause::None)
        return;
    noteFailure(cause, std::move(hostPath), {}, folder);
    noted.names = std::move(names);
}

void noteCaseClash(std::string folder, std::vector<std::string> names)
{
    noteFailureWithNames(DosCause::CaseClash, std::move(folder), std::move(names), true);
}

DosErrorInfo takeNote() { return std::exchange(noted, {}); }

void forgetNote()
{
    if (noted.cause != DosCause::None)
        noted = {};
}

} // namespace posix
