// SPDX-License-Identifier: GPL-3.0-or-later
// Flushing many files to the disk at once, on threads of their own.
#pragma once

#include "platform/dos/posix/host_error.h"

#include <vector>

namespace posix {

// Flushes every descriptor to the disk, all at once: a journalling file system then writes one
// commit for many files, where one flush after another would wait for a commit each. Gives each
// one's result. Where fewer threads can be had, those started and this one flush the rest.
std::vector<HostError> flushTogether(const std::vector<int>& fds);

} // namespace posix
