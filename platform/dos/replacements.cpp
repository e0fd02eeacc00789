// SPDX-License-Identifier: GPL-3.0-or-later
// Replacements of to-files as the DOS face offers them: their making, checking, giving up and
// the stop that removes them. The table that owns them is replacement_table.h's.
#include "platform/dos.h"

#include "platform/ascii.h"
#include "platform/dos/errors.h"
#include "platform/dos/gathering.h"
#include "platform/dos/handles.h"
#include "platform/dos/looks.h"
#include "platform/dos/open_files.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/stop.h"
#include "platform/dos/posix/version_folders.h"
#include "platform/dos/replacement_table.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace dos {

namespace {

// Resolves and reaches the path a replacement is to take the place of. Refuses a path that names
// no file, and the refusals of refusalOfExisting for a file that is there. Gives a DOS error, its
// cause noted.
DosError creationTarget(std::string_view path, posix::Resolved& resolved, posix::Place& place)
{
    if (const DosError error = posix::resolveDosPath(path, false, resolved); error != DOS_OK)
        return error == DOS_FILE_NOT_FOUND ? DOS_ACCESS_DENIED : error;
    if (resolved.names.empty() || resolved.trailingSeparator)
        return notAFile(resolved.hostPath, S_IFDIR); // a drive's root, or a path that ends as a folder's
    // A name its folder's listing does not hold is taken as missing: the commit looks again, and a
    // file found there then, of anyone's making, is never replaced by a copy that did not know it.
    if (const posix::HostError error = posix::reachPlace(resolved.hostPath, place, true, !resolved.exists)) {
        posix::noteFailure(DosCause::Host, resolved.hostPath, error); // where the walk noted nothing nearer
        return posix::dosErrorOf(error, posix::Step::Reach);
    }
    return place.exists() ? refusalOfExisting(place.path(), place.status()) : DOS_OK;
}

// Gives a new copy, made for its owner alone, the owner, group and permission bits it may have,
// never open to more people than the file it was copied from: root gives it that file's owner and
// group; anyone else's copy is their own, with that file's group where they belong to it. Where
// the group is another (a folder that hands its own group down, a user outside that group), its
// members may do no more than everybody may with the from-file. The set-user and set-group bits
// stay only with the owner and the group they were set for. A refusal loses nothing (a file system
// without owners or permission bits, such as FAT, or a group the user is not in): the copy stays
// its maker's alone, and its bits follow the owner and group it has. Any other failure leaves the
// copy with an owner or bits it was not meant to have, and is given: the copy is not to be made.
posix::HostError settleOwnership(int fd, const struct stat& from, mode_t mode)
{
    const auto refused = [](int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; };
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return posix::HostError::last();
    const bool root = geteuid() == 0;
    if (now.st_gid != from.st_gid || (root && now.st_uid != from.st_uid)) {
        const int changed = root ? fchown(fd, from.st_uid, from.st_gid) : fchown(fd, uid_t(-1), from.st_gid);
        if (changed != 0 && !refused(errno))
            return posix::HostError::last();
        if (fstat(fd, &now) != 0)
            return posix::HostError::last();
    }
    if (now.st_gid != from.st_gid)
        mode = (mode & ~mode_t(S_IRWXG | S_ISGID)) | (mode & ((from.st_mode & S_IRWXO) << 3));
    if (now.st_uid != from.st_uid)
        mode &= ~mode_t(S_ISUID);
    if (fchmod(fd, mode) != 0 && !refused(errno))
        return posix::HostError::last();
    return {};
}

} // namespace

} // namespace dos

DosError DosCreateReplacement(std::string_view toPath, DosHandle from, DosHandle& handle)
{
    const dos::ChangesFiles changes;
    handle = DOS_NO_HANDLE;
    dos::beginCall();
    const dos::OpenFile* source = dos::openFileOf(from);
    struct stat fromInfo {};
    if (!source || fstat(from, &fromInfo) != 0)
        return dos::failed(DOS_INVALID_HANDLE, toPath);
    if (posix::stopRequested())
        return dos::failed(DOS_STOPPED, toPath);
    posix::Resolved resolved;
    posix::Place place;
    if (const DosError refusal = dos::creationTarget(toPath, resolved, place); refusal != DOS_OK)
        return dos::failed(refusal, toPath);
    const bool replacing = place.exists();
    const struct stat info = place.status();

    // Never open to more people than the file copied into it; the owner keeps the right to write,
    // so that the next copy can replace this one. A new copy's bits are narrowed by the umask, as
    // any new file's are; a copy over an older one keeps that one's narrower bits.
    const mode_t allowed = (fromInfo.st_mode & 07777) | S_IWUSR;
    mode_t mode = (fromInfo.st_mode & 0666 & ~posix::fileCreationMask()) | S_IWUSR;
    if (replacing) {
        mode = info.st_mode & 07777 & allowed;
    } else if (source->name != place.name() && EqualFoldingAscii(source->name, place.name())) {
        place.rename(source->name);
    }

    // Each replacement holds a descriptor until it is committed, and its commit may need two more,
    // its folder's and that folder's versions': beyond their share of the limit of open files, the
    // caller is to put those it has in place first.
    dos::ReplacementTable& table = dos::replacements();
    if (!table.empty() && table.size() >= posix::descriptorShare(SIZE_MAX, 3)) {
        posix::noteFailure(DosCause::TooManyReplacements, place.directoryPath(), {}, true);
        return dos::failed(DOS_TOO_MANY_OPEN_FILES, toPath);
    }

    dos::Replacement replacement;
    replacement.name = place.name();
    replacement.dosPath = std::string(toPath);
    replacement.toVersion = place.exists() ? dos::versionOf(info) : dos::FileVersion{};
    replacement.fromPlace = source->place;
    replacement.fromVersion = dos::versionOf(fromInfo);
    replacement.copiedLength = fromInfo.st_size;
    // A file of the same length may hold the very same bytes: it is read beside the copy.
    if (replacing && posix::versionRules().keep() && info.st_size == fromInfo.st_size) {
        replacement.old = posix::openWithRoom(
            [&] { return openat(place.directory(), place.name().c_str(), O_RDONLY | dos::OpenFlags); });
        struct stat old {};
        const bool same = replacement.old && fstat(replacement.old.get(), &old) == 0
            && dos::versionOf(old) == replacement.toVersion;
        if (!same)
            replacement.old.reset();
    }
    replacement.place = std::move(place);

    // Made for its owner alone, until its owner, group and bits are settled.
    const std::string& folder = replacement.place.directoryPath();
    posix::Descriptor fd;
    if (const posix::HostError error = table.create(replacement, S_IRUSR | S_IWUSR, fd)) {
        posix::noteFailure(DosCause::Host, folder, error, true); // where it is made
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), toPath);
    }
    if (const posix::HostError error = dos::settleOwnership(fd.get(), fromInfo, mode)) {
        table.drop(std::move(fd), replacement);
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), toPath, error,
                           posix::hostJoin(folder, replacement.partialName));
    }
    dos::folderChanged(replacement.place, {{replacement.partialName, posix::ChangedName::Now::Present}});
    handle = table.add(std::move(fd), std::move(replacement));
    return DOS_OK;
}

DosError DosCheckReplacement(std::string_view toPath)
{
    dos::beginCall();
    posix::Resolved resolved;
    posix::Place place;
    if (const DosError refusal = dos::creationTarget(toPath, resolved, place); refusal != DOS_OK)
        return dos::failed(refusal, toPath);
    // A replacement is made in the to-file's directory, which must take a new file.
    if (faccessat(place.directory(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const posix::HostError error = posix::HostError::last();
        posix::noteFailure(DosCause::Host, place.directoryPath(), error, true);
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), toPath);
    }
    return DOS_OK;
}

void DosAbandonReplacement(DosHandle handle) { dos::replacements().abandon(handle); }

void DosAbandonReplacements() { dos::replacements().abandonAll(); }

void DosStartWriteBack(DosHandle handle)
{
    if (dos::Replacement* replacement = dos::replacements().find(handle))
        dos::startEarlyWriteBack(*replacement);
}

bool DosReplacing(std::string_view path)
{
    if (dos::replacements().empty())
        return false;
    // A path that cannot be followed now might yet lead to one of them: the caller then commits,
    // which costs little and is never wrong.
    posix::Resolved resolved;
    posix::Place place;
    if (const DosError error = posix::resolveDosPath(path, false, resolved); error != DOS_OK)
        return error != DOS_INVALID_DRIVE && error != DOS_PATH_NOT_FOUND;
    if (resolved.names.empty())
        return false; // a drive's root
    // A name that its folder does not hold is no link: only a replacement of that very name can
    // take its place, and with none of that name the folders need not be reached.
    if (!resolved.exists && !dos::replacements().replacesName(resolved.names.back()))
        return false;
    if (posix::reachPlace(resolved.hostPath, place))
        return true;
    return dos::replacements().replaces(place);
}

void DosStopOnSignals(const char* programName, bool cooperative) { posix::stopOnSignals(programName, cooperative); }

int DosStopRequested() { return posix::stopRequested(); }
