// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of what an errno, or a refusal of the host side's own, stands for to DOS.
#include "platform/dos/posix/host_error.h"

#include <algorithm>
#include <array>

namespace posix {

namespace {

using enum DosCause;

// One DOS error for each step, in the order of Step.
using ForEachStep = std::array<DosError, 5>;

// What the host may meet that means one thing: errnos, and the refusals of the host side's own
// that stand where the host would have given one of them.
struct Meaning {
    std::array<int, 7> errors;        // ends at the first 0
    std::array<DosCause, 3> refusals; // ends at the first None
    ForEachStep dos;
};

// Each row: the errnos and the refusals, then what they stand for when reaching a name, listing a
// folder, reading, writing and setting a time. A step that fails the same way whatever it met does
// not ask: a file that cannot be looked at is not found, an open one could not be read.
constexpr Meaning Meanings[] = {
    {{ENOENT}, {NoSuchFile, PartialGone},
     {DOS_FILE_NOT_FOUND,      DOS_PATH_NOT_FOUND,      DOS_READ_FAULT,     DOS_WRITE_FAULT,    DOS_WRITE_FAULT}},
    {{ENOTDIR, ENAMETOOLONG, ELOOP}, {NotAFolder, TooManyLinks},
     {DOS_PATH_NOT_FOUND,      DOS_PATH_NOT_FOUND,      DOS_READ_FAULT,     DOS_WRITE_FAULT,    DOS_WRITE_FAULT}},
    {{EACCES, EPERM, EISDIR, EROFS, ETXTBSY, EEXIST, EINVAL}, {UnsafeLink, NotAFile, NoFreeName},
     {DOS_ACCESS_DENIED,       DOS_PATH_NOT_FOUND,      DOS_READ_FAULT,     DOS_WRITE_FAULT,    DOS_ACCESS_DENIED}},
    // A handle that is not open for what it is asked to do.
    {{EBADF}, {},
     {DOS_INVALID_HANDLE,      DOS_PATH_NOT_FOUND,      DOS_ACCESS_DENIED,  DOS_ACCESS_DENIED,  DOS_WRITE_FAULT}},
    {{EMFILE, ENFILE}, {},
     {DOS_TOO_MANY_OPEN_FILES, DOS_TOO_MANY_OPEN_FILES, DOS_READ_FAULT,     DOS_WRITE_FAULT,    DOS_WRITE_FAULT}},
    // The disk, the user's quota or the process's limit of file sizes (ulimit -f) is reached.
    {{ENOSPC, EDQUOT, EFBIG}, {NothingWritten},
     {DOS_DISK_FULL,           DOS_PATH_NOT_FOUND,      DOS_READ_FAULT,     DOS_DISK_FULL,      DOS_WRITE_FAULT}},
    // A read cut short by a stop signal.
    {{EINTR}, {},
     {DOS_WRITE_FAULT,         DOS_PATH_NOT_FOUND,      DOS_STOPPED,        DOS_WRITE_FAULT,    DOS_WRITE_FAULT}},
};
// Anything else: a fault of the device, the file system or the network share.
constexpr ForEachStep Otherwise =
    {DOS_WRITE_FAULT,         DOS_PATH_NOT_FOUND,      DOS_READ_FAULT,     DOS_WRITE_FAULT,    DOS_WRITE_FAULT};

bool means(const Meaning& meaning, HostError error)
{
    if (error.refusal != None)
        return std::find(meaning.refusals.begin(), meaning.refusals.end(), error.refusal) != meaning.refusals.end();
    return std::find(meaning.errors.begin(), meaning.errors.end(), error.number) != meaning.errors.end();
}

} // namespace

DosError dosErrorOf(HostError error, Step step)
{
    if (!error)
        return DOS_OK;
    const auto found = std::find_if(std::begin(Meanings), std::end(Meanings),
                                    [&](const Meaning& meaning) { return means(meaning, error); });
    return (found != std::end(Meanings) ? found->dos : Otherwise)[std::size_t(step)];
}

} // namespace posix
