// SPDX-License-Identifier: GPL-3.0-or-later
// The table of replacements, which owns them from their making to their rename in place or their
// removal, and the versions of files that a replacement's commit compares.
#include "platform/dos/replacement_table.h"

#include "platform/ascii.h"
#include "platform/dos/posix/file_time.h"
#include "platform/dos/posix/files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>

namespace dos {

namespace {

// The flushes begun ahead together: as many as there are flushing threads, so that a batch shares
// one journal commit.
constexpr std::size_t FlushedAhead = posix::FlushThreads;

} // namespace

// The change time is held beside the modification time, since a program can set the latter back
// after a write but not the former.
FileVersion versionOf(const struct stat& info)
{
    return {true, posix::FileId::of(info), info.st_size, posix::fileTimeOf(info.st_mtim),
            posix::fileTimeOf(info.st_ctim)};
}

FileVersion versionAt(const posix::Place& place)
{
    struct stat info {};
    if (posix::freshStat(place.directory(), place.name().c_str(), info, AT_SYMLINK_NOFOLLOW) == 0)
        return versionOf(info);
    FileVersion none;
    // Only ENOENT means that no file is there. After another failure the impossible inode number
    // sets the result apart from a plain missing file's.
    if (errno != ENOENT)
        none.id.inode = ino_t(-1);
    return none;
}

posix::HostError ReplacementTable::create(Replacement& replacement, mode_t mode, posix::Descriptor& fd)
{
    return posix::createPartial(replacement.place, mode, replacement.partialName, fd);
}

void ReplacementTable::drop(posix::Descriptor fd, const Replacement& replacement)
{
    posix::dropPartial(std::move(fd), replacement.place, replacement.partialName);
}

// Takes over the descriptor and the partial file, also on failure: an exception drops both before
// it goes on to the caller.
DosHandle ReplacementTable::add(posix::Descriptor fd, Replacement&& replacement)
{
    try {
        replacement.handle = fd.get();
        // The entry's place in the name index is stored in the replacement, so that it can later
        // be erased alone where several directories hold the same name.
        replacement.named = byName_.emplace(RaisedAscii(replacement.place.name()), fd.get());
        try {
            open_.try_emplace(fd.get()).first->second = std::move(replacement);
        } catch (...) {
            byName_.erase(replacement.named);
            throw;
        }
    } catch (...) {
        drop(std::move(fd), replacement);
        throw;
    }
    // Released last: until here `fd` still closes the file if something throws, from here the
    // table's entry owns it.
    return fd.release();
}

Replacement* ReplacementTable::find(DosHandle handle)
{
    auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
}

bool ReplacementTable::replaces(const posix::Place& place) const
{
    const auto [from, to] = byName_.equal_range(RaisedAscii(place.name()));
    // Equal names may come from several directories, so the directory decides.
    return std::any_of(from, to, [&](const auto& entry) { return open_.at(entry.second).place.sameDirectory(place); });
}

bool ReplacementTable::replacesName(std::string_view name) const { return byName_.contains(RaisedAscii(name)); }

// Hands the descriptor to commitPartial but leaves the entry in the table, its handle no longer
// owned; take() removes it.
posix::HostError ReplacementTable::rename(Replacement& replacement, posix::HostError error)
{
    return posix::commitPartial(posix::Descriptor(replacement.handle), replacement.place, replacement.partialName,
                                error, true);
}

void ReplacementTable::remove(Replacement& replacement)
{
    replacement.flush.reset(); // given up, or waited for while under way, before its file closes
    posix::dropPartial(posix::Descriptor(replacement.handle), replacement.place, replacement.partialName);
}

// The handle must be in the table, as it is not checked. Whatever refers to the entry is undone
// before the entry is moved out.
Replacement ReplacementTable::take(DosHandle handle)
{
    const auto it = open_.find(handle);
    gathering_.forget(it->second);
    std::erase(unflushed_, handle);
    byName_.erase(it->second.named);
    Replacement taken = std::move(it->second);
    open_.erase(it);
    return taken;
}

void ReplacementTable::abandon(DosHandle handle)
{
    Replacement* replacement = find(handle);
    if (!replacement)
        return;
    remove(*replacement);
    const Replacement taken = take(handle);
    folderChanged(taken.place, {taken.partialName});
}

void ReplacementTable::abandonAll()
{
    unflushed_.clear();
    for (auto it = open_.begin(); it != open_.end(); it = open_.erase(it)) {
        gathering_.forget(it->second);
        byName_.erase(it->second.named);
        remove(it->second);
        folderChanged(it->second.place, {it->second.partialName});
    }
}

// Unlike abandonAll(), reports no changed folders.
void ReplacementTable::clear()
{
    for (auto& [handle, replacement] : open_) {
        gathering_.forget(replacement);
        remove(replacement);
    }
    open_.clear();
    byName_.clear();
    unflushed_.clear();
}

// Queues the file until FlushedAhead are waiting, then begins all their flushes. If that were 4,
// three calls would only queue and the fourth would start four.
void ReplacementTable::flushAhead(Replacement& replacement)
{
    if (replacement.flush || replacement.failed)
        return;
    try {
        if (std::find(unflushed_.begin(), unflushed_.end(), replacement.handle) == unflushed_.end())
            unflushed_.push_back(replacement.handle);
        if (unflushed_.size() < FlushedAhead)
            return;
        // at() finds each handle because take(), abandonAll() and clear() also take theirs off
        // this list.
        for (DosHandle handle : unflushed_) {
            Replacement& file = open_.at(handle);
            // What is gathered is finished before the flush begins. A failure stays with its own
            // file, and the rest of the batch goes on.
            if (!file.failed)
                file.failed = gathering_.finish(file);
            if (file.failed)
                continue;
            file.flush = std::make_unique<posix::Flush>(handle);
            file.flush->begin();
        }
    } catch (const std::bad_alloc&) {
        // those not begun are flushed by their commit
    }
    unflushed_.clear();
}

// True means that a flush had been begun, not that it succeeded: its error goes to `failed`, where
// an earlier one is kept.
bool ReplacementTable::settleFlush(Replacement& replacement)
{
    if (!replacement.flush)
        return false;
    const posix::HostError error = replacement.flush->wait();
    replacement.flush.reset();
    if (error && !replacement.failed)
        replacement.failed = error;
    return true;
}

ReplacementTable& replacements()
{
    static ReplacementTable table;
    return table;
}

} // namespace dos
