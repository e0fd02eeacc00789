// SPDX-License-Identifier: GPL-3.0-or-later
// The table of DOS handles, as the rest of the DOS face takes it.
#pragma once

#include "platform/dos.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/places.h"

#include <string>

namespace dos {

// Keeps `fd`, a regular file opened for reading at `place`, as a DOS handle; its failures name
// `dosPath`.
DosError keepOpenForReading(posix::Descriptor fd, posix::Place place, const std::string& dosPath, DosHandle& handle);
// Closes every open file, abandoning replacements. Part of a reset of the DOS side.
void closeOpenFiles();

} // namespace dos
