// SPDX-License-Identifier: GPL-3.0-or-later
// Writing replacements: gathering, holes, the comparison with the file replaced, write-back.
#include "platform/dos/gathering.h"

#include "platform/dos/posix/files.h"
#include "platform/dos/replacement_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dos {

namespace {

// Write-back of a replacement is started every this many bytes, and the range before it waited
// for, so that the final sync has little left to do and a full disk shows while writing.
constexpr off_t WriteBackStep = 8 << 20;

// Writes to a replacement are gathered into blocks of this size, each handed to the file whole at
// an offset that is a multiple of it. A copy writes in passes of 32767 bytes, each of which would
// end inside a page; whole, aligned blocks the page cache takes in large pieces, in half the time
// (1 GiB here: 0.27 s of writing instead of 0.60 s).
constexpr std::size_t GatherBlock = 1 << 20;

// DosStartWriteBack starts the write-back of at least this many bytes; less is left to the flush
// of the commit. Starting it costs the thread of the DOS calls a submission to the disk, which on
// thousands of small files took more of the run than the commit's threads then spent on it: 2000
// files of 16 KiB took 0.27 s instead of 0.34 s, 9999 of 1 KiB in 100 folders 1.55 s instead of
// 1.7 s.
constexpr off_t EarlyWriteBack = 1 << 20;

// Gives the errno of a write-back that failed, or 0. The wait takes the error off the file, so
// the final fsync would no longer report it: it must be reported here. `end` is where the last
// write ended.
posix::HostError startWriteBack(Replacement& file, off_t end)
{
    if (!file.writeBack || end - file.startedUpTo < WriteBackStep)
        return {};
    if (sync_file_range(file.handle, file.startedUpTo, end - file.startedUpTo, SYNC_FILE_RANGE_WRITE) != 0) {
        file.writeBack = false; // the final fsync does all of it
        return {};
    }
    if (file.startedUpTo > file.waitedUpTo
        && sync_file_range(file.handle, file.waitedUpTo, file.startedUpTo - file.waitedUpTo,
                           SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
        return posix::HostError::last();
    file.waitedUpTo = file.startedUpTo;
    file.startedUpTo = end;
    return {};
}

bool allZero(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return count > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0;
}

// Compares the bytes about to be written at `at` with those of the file the replacement replaces,
// where every byte before them was the same; the first that differs, or a write out of order,
// ends the comparison.
void compareWithOld(Replacement& file, const char* bytes, std::size_t count, off_t at)
{
    if (!file.old) {
        file.sameAsOld = false; // a write after the writing was done
        return;
    }
    static char theirs[1 << 16];
    bool same = at == file.comparedTo;
    for (std::size_t done = 0; same && done < count;) {
        const std::size_t piece = std::min(count - done, sizeof theirs);
        std::size_t got = 0;
        while (got < piece) {
            const ssize_t n = pread(file.old.get(), theirs + got, piece - got, at + off_t(done + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        same = got == piece && std::memcmp(theirs, bytes + done, piece) == 0;
        done += piece;
    }
    if (same)
        file.comparedTo += off_t(count);
    else
        file.old.reset();
}

// Hands `count` bytes at offset `at` to a replacement's file. A replacement is a new file: pages of
// zeros beyond all that has been written need no writing, for what is never written reads as
// zeros. Gives 0 or what failed.
posix::HostError putBytes(Replacement& file, const char* bytes, std::size_t count, off_t at)
{
    compareWithOld(file, bytes, count, at);
    constexpr off_t Page = 4096;
    const off_t writtenTo = file.writtenTo;
    // Where the page of the byte at `index` ends, within the bytes, and whether it may be skipped.
    const auto pageEnd = [&](std::size_t index) {
        return std::min(count, std::size_t(((at + off_t(index)) / Page + 1) * Page - at));
    };
    const auto skipped = [&](std::size_t index) {
        return at + off_t(index) >= writtenTo && allZero(bytes + index, pageEnd(index) - index);
    };
    for (std::size_t start = 0, end = 0; start < count; start = end) {
        const bool zeros = skipped(start);
        for (end = pageEnd(start); end < count && skipped(end) == zeros;)
            end = pageEnd(end);
        const off_t from = at + off_t(start), to = at + off_t(end);
        if (zeros) {
            file.skippedTo = std::max(file.skippedTo, to);
            continue;
        }
        std::size_t written = 0;
        const posix::HostError error = posix::writeAll(file.handle, bytes + start, end - start, written, from);
        file.writtenTo = std::max(file.writtenTo, from + off_t(written));
        if (error)
            return error;
        if (const posix::HostError failed = startWriteBack(file, to))
            return failed;
    }
    return {};
}

} // namespace

bool Gathering::ready()
{
    if (!room_)
        room_.reset(static_cast<char*>(std::aligned_alloc(4096, GatherBlock)));
    return room_ != nullptr;
}

posix::HostError Gathering::send(Replacement& replacement)
{
    if (owner_ != &replacement)
        return {};
    owner_ = nullptr;
    const posix::HostError error = putBytes(replacement, room_.get(), size_, from_);
    size_ = 0;
    if (error && !replacement.failed)
        replacement.failed = error;
    return error;
}

void Gathering::forget(const Replacement& replacement)
{
    if (owner_ == &replacement) {
        owner_ = nullptr;
        size_ = 0;
    }
}

posix::HostError Gathering::write(Replacement& replacement, const char* bytes, std::size_t count)
{
    const off_t at = replacement.position;
    const bool large = count >= GatherBlock;
    if (owner_ && (owner_ != &replacement || end() != at || large)) {
        Replacement& owner = *owner_;
        if (const posix::HostError error = send(owner); error && &owner == &replacement)
            return error;
    }
    if (large || !ready())
        return putBytes(replacement, bytes, count, at);
    for (std::size_t taken = 0; taken < count;) {
        if (!owner_) {
            owner_ = &replacement;
            from_ = at + off_t(taken);
        }
        const off_t blockEnd = (from_ / off_t(GatherBlock) + 1) * off_t(GatherBlock);
        const std::size_t piece = std::min(count - taken, std::size_t(blockEnd - end()));
        std::memcpy(room_.get() + size_, bytes + taken, piece);
        size_ += piece;
        taken += piece;
        // Sending leaves nothing gathered.
        if (end() == blockEnd || end() >= replacement.copiedLength)
            if (const posix::HostError error = send(replacement))
                return error;
    }
    return {};
}

posix::HostError Gathering::finish(Replacement& replacement)
{
    if (const posix::HostError error = send(replacement))
        return error;
    if (replacement.old) {
        replacement.sameAsOld = replacement.comparedTo == replacement.copiedLength
            && std::max(replacement.writtenTo, replacement.skippedTo) == replacement.copiedLength;
        replacement.old.reset();
    }
    if (replacement.skippedTo <= replacement.writtenTo)
        return {};
    if (ftruncate(replacement.handle, replacement.skippedTo) != 0)
        return posix::HostError::last();
    replacement.writtenTo = replacement.skippedTo;
    return {};
}

void startEarlyWriteBack(Replacement& replacement)
{
    // A failure here is not kept: the commit's own sync reports whatever went wrong.
    if (!replacements().gathering().send(replacement) && replacement.writeBack
        && replacement.writtenTo - replacement.startedUpTo >= EarlyWriteBack
        && sync_file_range(replacement.handle, replacement.startedUpTo, replacement.writtenTo - replacement.startedUpTo,
                           SYNC_FILE_RANGE_WRITE)
            == 0)
        replacement.startedUpTo = replacement.writtenTo;
    replacements().flushAhead(replacement);
}

} // namespace dos
