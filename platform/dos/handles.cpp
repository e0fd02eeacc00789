// SPDX-License-Identifier: GPL-3.0-or-later
// The table of DOS handles, and the calls on files by handle or by name: open, read, write, seek,
// tell, state, time, close, delete.
#include "platform/dos/handles.h"

#include "platform/dos/errors.h"
#include "platform/dos/looks.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/file_time.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/host_error.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/stop.h"
#include "platform/dos/replacement_table.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <unistd.h>
#include <unordered_map>

namespace dos {

namespace {

// The files opened for reading, by their handles.
std::unordered_map<DosHandle, OpenFile>& readers()
{
    static std::unordered_map<DosHandle, OpenFile> files;
    return files;
}

OpenFile* readerOf(DosHandle handle)
{
    auto it = readers().find(handle);
    return it == readers().end() ? nullptr : &it->second;
}

// The open file of a handle, and the replacement it is, where it is one.
struct Found {
    OpenFile* file = nullptr;
    Replacement* replacement = nullptr;
};

Found find(DosHandle handle)
{
    if (Replacement* replacement = replacements().find(handle))
        return {replacement, replacement};
    return {readerOf(handle), nullptr};
}

// The DOS error for a failed write, sync or close.
DosError writeFaultOf(posix::HostError error) { return posix::dosErrorOf(error, posix::Step::Write); }

// Starts a call on the file of a handle, which it finds; gives DOS_INVALID_HANDLE where there is
// none, and, for a call that `stops`, DOS_STOPPED once a stop has been asked for.
DosError callOn(DosHandle handle, bool stops, Found& found)
{
    beginCall();
    found = find(handle);
    if (!found.file)
        return failed(DOS_INVALID_HANDLE, {});
    // A replacement whose flush was begun ahead has it waited for, so that what the call changes
    // is left to the commit's own flush.
    if (found.replacement)
        (void)replacements().settleFlush(*found.replacement);
    if (stops && posix::stopRequested())
        return failedOn(*found.file, DOS_STOPPED, {});
    return DOS_OK;
}

// Hands what is gathered for a replacement to its file, for a call that asks the file itself.
DosError sendGathered(const Found& found)
{
    if (!found.replacement)
        return DOS_OK;
    const posix::HostError error = replacements().gathering().send(*found.replacement);
    return error ? failedOn(*found.file, writeFaultOf(error), error) : DOS_OK;
}

// A call on an open file that was given a position or a time that no file can have.
DosError outOfRange(const OpenFile& file)
{
    posix::noteFailure(DosCause::OutOfRange, file.place.path());
    return failed(DOS_INVALID_FUNCTION, file.dosPath);
}

// A host call on the file at `place` has just failed: its errno, read before anything can change
// it, goes with the DOS error that it means in reaching a file, or with `dosError` where that is
// given.
DosError hostFailure(std::string_view path, const posix::Place& place, std::optional<DosError> dosError = {})
{
    const posix::HostError error = posix::HostError::last();
    return failed(dosError.value_or(posix::dosErrorOf(error, posix::Step::Reach)), path, error, place.path());
}

// Keeps an open descriptor as a DOS handle. Opening with O_NONBLOCK means a FIFO or a device that
// took the place of a file can never block; regular files get blocking I/O back here. Where even
// the entry cannot be had for want of memory, the file is closed before the failure goes on, as
// though it had never been opened.
DosError keepOpen(posix::Descriptor fd, OpenFile file, DosHandle& handle)
{
    struct stat info {};
    const int status = fcntl(fd.get(), F_GETFL);
    if (fstat(fd.get(), &info) != 0 || status < 0 || fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        const posix::HostError error = posix::HostError::last();
        posix::noteFailure(DosCause::Host, file.place.path(), error);
        return posix::dosErrorOf(error, posix::Step::Reach);
    }
    if (!S_ISREG(info.st_mode))
        return notAFile(file.place.path(), info.st_mode);
    file.sparse = info.st_blocks * 512 < info.st_size;
    readers().try_emplace(fd.get()).first->second = std::move(file);
    handle = fd.release();
    return DOS_OK;
}

// Keeps the file just opened at `place` as the DOS handle of `path`.
DosError keepOpenAt(posix::Descriptor fd, posix::Place place, const posix::Resolved& resolved, std::string_view path,
                    DosHandle& handle)
{
    OpenFile file;
    file.place = std::move(place);
    file.name = resolved.names.back();
    file.dosPath = std::string(path);
    if (const DosError error = keepOpen(std::move(fd), std::move(file), handle); error != DOS_OK)
        return failed(error, path);
    return DOS_OK;
}

// Whether the `count` bytes at the file's position lie in a hole; then they read as zeros.
bool inHole(int fd, OpenFile& file, unsigned count)
{
    const off_t at = file.position;
    const off_t end = at + off_t(count);
    if (at >= file.holeFrom && end <= file.holeTo)
        return true;
    // Data at or after the position ends the hole there; none at all (ENXIO) is the end of the
    // file, which an ordinary read handles. Only reads at an offset follow, so moving the
    // descriptor's own position here changes nothing.
    const off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0)
        return false;
    file.holeFrom = at;
    file.holeTo = data;
    return end <= data;
}

} // namespace

OpenFile* openFileOf(DosHandle handle) { return find(handle).file; }

DosError keepOpenForReading(posix::Descriptor fd, posix::Place place, const std::string& dosPath, DosHandle& handle)
{
    OpenFile file;
    file.name = place.name();
    file.dosPath = dosPath;
    file.place = std::move(place);
    return keepOpen(std::move(fd), std::move(file), handle);
}

void closeOpenFiles()
{
    for (const auto& entry : readers())
        posix::Descriptor closing(entry.first); // the table gives each up
    readers().clear();
    replacements().clear();
}

} // namespace dos

using dos::OpenFile;

DosError DosOpen(std::string_view path, DosHandle& handle)
{
    handle = DOS_NO_HANDLE;
    dos::beginCall();
    if (posix::stopRequested())
        return dos::failed(DOS_STOPPED, path);
    posix::Resolved resolved;
    if (const DosError error = posix::resolveDosPath(path, true, resolved); error != DOS_OK)
        return dos::failed(error, path);
    if (resolved.names.empty())
        return dos::failed(dos::notAFile(resolved.hostPath, S_IFDIR), path); // a drive's root
    posix::Place place;
    if (const posix::HostError error = posix::reachPlace(resolved.hostPath, place))
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), path, error, resolved.hostPath);
    // A FIFO, a device or a socket is refused before it is ever opened.
    if (!place.exists()) {
        posix::noteFailure(DosCause::NoSuchFile, place.path()); // gone since it was resolved
        return dos::failed(DOS_FILE_NOT_FOUND, path);
    }
    if (!S_ISREG(place.status().st_mode))
        return dos::failed(dos::notAFile(place.path(), place.status().st_mode), path);
    posix::Descriptor fd = posix::openWithRoom(
        [&] { return openat(place.directory(), place.name().c_str(), O_RDONLY | dos::OpenFlags); });
    if (!fd)
        return dos::hostFailure(path, place);
    return dos::keepOpenAt(std::move(fd), std::move(place), resolved, path, handle);
}

DosError DosRead(DosHandle handle, void* buffer, unsigned count, unsigned& done)
{
    done = 0;
    dos::Found found;
    if (const DosError error = dos::callOn(handle, true, found); error != DOS_OK)
        return error;
    if (const DosError error = dos::sendGathered(found); error != DOS_OK)
        return error;
    OpenFile* file = found.file;
    if (file->sparse && count > 0 && dos::inHole(handle, *file, count)) {
        std::memset(buffer, 0, count);
        file->position += off_t(count);
        done = count;
        return DOS_OK;
    }
    char* bytes = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = pread(handle, bytes + done, count - done, file->position + off_t(done));
        if (n < 0 && errno == EINTR && !posix::stopRequested())
            continue;
        if (n < 0) {
            const posix::HostError error = posix::HostError::last();
            file->position += off_t(done);
            return dos::failedOn(*file, posix::dosErrorOf(error, posix::Step::Read), error);
        }
        if (n == 0)
            break; // the end of the file: fewer bytes than asked for, which `done` tells
        done += unsigned(n);
    }
    file->position += off_t(done);
    return DOS_OK;
}

DosError DosWrite(DosHandle handle, const void* buffer, unsigned count, unsigned& done)
{
    const dos::ChangesFiles changes;
    done = 0;
    dos::Found found;
    if (const DosError error = dos::callOn(handle, true, found); error != DOS_OK)
        return error;
    const auto [file, replacement] = found;
    if (!replacement) {
        std::size_t written = 0;
        const posix::HostError error = posix::writeAll(handle, buffer, count, written, file->position);
        done = unsigned(written);
        file->position += off_t(written);
        return error ? dos::failedOn(*file, dos::writeFaultOf(error), error) : DOS_OK;
    }
    // Nothing of a replacement is seen before it is committed, so a write that fails has taken no
    // byte that counts: the replacement is given up.
    const char* bytes = static_cast<const char*>(buffer);
    if (const posix::HostError error = dos::replacements().gathering().write(*replacement, bytes, count)) {
        replacement->failed = error;
        return dos::failedOn(*file, dos::writeFaultOf(error), error);
    }
    file->position += off_t(count);
    done = count;
    return DOS_OK;
}

DosError DosSeek(DosHandle handle, std::int64_t offset)
{
    dos::Found found;
    if (const DosError error = dos::callOn(handle, false, found); error != DOS_OK)
        return error;
    OpenFile* file = found.file;
    if (offset < 0 || offset > std::numeric_limits<off_t>::max())
        return dos::outOfRange(*file);
    file->position = off_t(offset);
    return DOS_OK;
}

DosError DosTell(DosHandle handle, std::int64_t& position)
{
    position = 0;
    dos::Found found;
    if (const DosError error = dos::callOn(handle, false, found); error != DOS_OK)
        return error;
    position = found.file->position;
    return DOS_OK;
}

DosError DosGetFileState(DosHandle handle, DosFileState& state)
{
    state = {};
    dos::Found found;
    if (const DosError error = dos::callOn(handle, false, found); error != DOS_OK)
        return error;
    if (const DosError error = dos::sendGathered(found); error != DOS_OK)
        return error;
    const OpenFile& file = *found.file;
    struct stat info {};
    // Asked of the file system itself: what a FUSE or network mount's kernel still holds of the
    // file may be older than what the next look brings, and a file would seem changed.
    if (posix::freshStat(handle, "", info) != 0)
        return dos::failedOn(file, DOS_READ_FAULT, posix::HostError::last());
    state.length = info.st_size;
    state.modified = posix::fileTimeOf(info.st_mtim);
    state.changed = posix::fileTimeOf(info.st_ctim);
    return DOS_OK;
}

DosError DosSetModifiedTime(DosHandle handle, DosFileTime time)
{
    const dos::ChangesFiles changes;
    dos::Found found;
    if (const DosError error = dos::callOn(handle, false, found); error != DOS_OK)
        return error;
    const auto [file, replacement] = found;
    if (time.nanoseconds < 0 || time.nanoseconds >= 1'000'000'000)
        return dos::outOfRange(*file);
    if (replacement)
        if (const posix::HostError error = dos::replacements().gathering().finish(*replacement)) {
            replacement->failed = error;
            return dos::failedOn(*file, dos::writeFaultOf(error), error);
        }
    const timespec modified{time_t(time.seconds), long(time.nanoseconds)};
    if (const posix::HostError error = posix::setModifiedTime(handle, nullptr, modified))
        return dos::failedOn(*file, posix::dosErrorOf(error, posix::Step::Stamp), error);
    if (replacement)
        replacement->stamp = modified;
    return DOS_OK;
}

DosError DosClose(DosHandle handle)
{
    dos::beginCall();
    if (const dos::Replacement* replacement = dos::replacements().find(handle)) {
        // Only DosCommitReplacement puts a replacement in place; closing one gives it up.
        const std::string dosPath = replacement->dosPath;
        dos::replacements().abandon(handle);
        return dos::failed(DOS_INVALID_FUNCTION, dosPath);
    }
    OpenFile* file = dos::readerOf(handle);
    if (!file)
        return dos::failed(DOS_INVALID_HANDLE, {});
    const OpenFile closed = std::move(*file);
    dos::readers().erase(handle);
    if (const posix::HostError error = posix::Descriptor(handle).close())
        return dos::failedOn(closed, dos::writeFaultOf(error), error);
    return DOS_OK;
}

DosError DosDelete(std::string_view path)
{
    const dos::ChangesFiles changes;
    dos::beginCall();
    posix::Resolved resolved;
    if (const DosError error = posix::resolveDosPath(path, true, resolved); error != DOS_OK)
        return dos::failed(error, path);
    if (resolved.names.empty())
        return dos::failed(dos::notAFile(resolved.hostPath, S_IFDIR), path);
    // A link is removed itself; what it points to decides whether it may be.
    posix::Place place;
    if (const posix::HostError error = posix::reachPlace(resolved.hostPath, place, false))
        return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), path, error, resolved.hostPath);
    struct stat info {};
    if (fstatat(place.directory(), place.name().c_str(), &info, 0) != 0)
        return dos::hostFailure(path, place, DOS_FILE_NOT_FOUND);
    if (const DosError refusal = dos::refusalOfExisting(place.path(), info); refusal != DOS_OK)
        return dos::failed(refusal, path);
    if (unlinkat(place.directory(), place.name().c_str(), 0) != 0)
        return dos::hostFailure(path, place);
    dos::folderChanged(place, {place.name()});
    return DOS_OK;
}
