// SPDX-License-Identifier: GPL-3.0-or-later
// The errno of a host call, as the POSIX side passes it on. It is a type of its own because a DOS
// code and an errno are both small numbers that mean different things (2 is a missing file to
// DOS and ENOENT to the host, 5 is a refusal to DOS and EIO to the host): a helper that gives an
// errno cannot have its result taken for a DOS code, nor the other way round.
#pragma once

#include <cerrno>

namespace posix {

struct [[nodiscard]] HostError {
    int number = 0; // the errno; 0 where nothing failed

    // What the host call that has just failed left in errno. Read at once, before anything else
    // can change it.
    static HostError last() { return {errno}; }

    explicit operator bool() const { return number != 0; }
    friend bool operator==(HostError, HostError) = default;
};

} // namespace posix
