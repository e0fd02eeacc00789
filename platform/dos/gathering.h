// SPDX-License-Identifier: GPL-3.0-or-later
// Writing replacements: what is written is gathered into whole, aligned blocks before it goes to
// the file; zeros beyond all that has been written are left as holes; the file a replacement
// replaces is read beside it, for as long as every byte is the same; and write-back to the disk
// is started as the writing goes, so that the commit has little left to wait for.
#pragma once

#include "platform/dos/posix/host_error.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <sys/types.h>

namespace dos {

struct Replacement;

// The bytes written to a replacement and not yet handed to its file: those of the replacement
// written last, within one block. The room is taken once, when it is first wanted; where it cannot
// be had, writes go to the file as they come. The table of replacements holds the one there is.
class Gathering {
public:
    // Writes `count` bytes at the replacement's position. The write that brings the file to the
    // length of the file copied into it hands everything to the file at once, so that a full disk
    // is that write's failure. Gives 0 or what failed.
    posix::HostError write(Replacement& replacement, const char* bytes, std::size_t count);
    // Hands what is gathered for the replacement to its file. A failure is the replacement's for
    // good: it is never committed. Gives 0 or what failed.
    posix::HostError send(Replacement& replacement);
    // Hands the replacement's last bytes to its file, and gives one that ends in a hole its full
    // length. Done before its time is set, as any change of length stamps the file with the present
    // time; a truncate to the length it has already would too, so it is done once. Gives 0 or what
    // failed.
    posix::HostError finish(Replacement& replacement);
    // Forgets what is gathered for a replacement that goes. Allocates nothing.
    void forget(const Replacement& replacement);

private:
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    bool ready();
    off_t end() const { return from_ + off_t(size_); }

    std::unique_ptr<char, Free> room_;
    Replacement* owner_ = nullptr;
    off_t from_ = 0;
    std::size_t size_ = 0;
};

// Starts writing all that was written to the replacement out to the disk, where enough has come
// since the last start to be worth it, without waiting for it (DosStartWriteBack).
void startEarlyWriteBack(Replacement& replacement);

} // namespace dos
