// SPDX-License-Identifier: GPL-3.0-or-later
// What a step of the host side met where it failed, as the host side passes it on: the errno of a
// host call, or a refusal of the host side's own that no host call made (a link that may not be
// followed, a name that a folder does not hold). It is a type of its own because a DOS code and
// an errno are both small numbers that mean different things (2 is a missing file to DOS and
// ENOENT to the host, 5 is a refusal to DOS and EIO to the host): a helper that gives an errno
// cannot have its result taken for a DOS code, nor the other way round.
#pragma once

#include "platform/dos.h"

#include <cerrno>

namespace posix {

struct [[nodiscard]] HostError {
    int number = 0;                    // the errno; 0 where no host call failed
    DosCause refusal = DosCause::None; // what the host side refused where no host call failed

    // What the host call that has just failed left in errno. Read at once, before anything else
    // can change it.
    static HostError last() { return {errno}; }
    // A refusal of the host side's own, which carries no errno: none was given.
    static HostError refused(DosCause why) { return {0, why}; }

    explicit operator bool() const { return number != 0 || refusal != DosCause::None; }
    friend bool operator==(HostError, HostError) = default;
};

// What the step that failed was doing, which decides the DOS error that what it met stands for.
enum class Step {
    Reach, // reaching, opening, making or removing a file or folder by its name
    List,  // listing a folder on the way of a DOS path
    Read,  // reading an open file
    Write, // writing, syncing, renaming or closing a file written to
    Stamp, // giving a file its time
};

// The DOS error that what a step met stands for; DOS_OK where it met nothing.
DosError dosErrorOf(HostError error, Step step);

} // namespace posix
