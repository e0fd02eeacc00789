// SPDX-License-Identifier: GPL-3.0-or-later
// The table of DOS handles: a handle is the descriptor of its open file, which the table holds
// until the file is closed. The files opened for reading are the table's own; a replacement is an
// open file too, but the table of replacements holds it (replacement_table.h), and a look-up by
// handle asks both.
#pragma once

#include "platform/dos.h"
#include "platform/dos/open_files.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/places.h"

#include <string>

namespace dos {

// The open file that a handle stands for, one opened for reading or a replacement; null for none.
OpenFile* openFileOf(DosHandle handle);

// Keeps `fd`, a regular file opened for reading at `place`, as a DOS handle; its failures name
// `dosPath`.
DosError keepOpenForReading(posix::Descriptor fd, posix::Place place, const std::string& dosPath, DosHandle& handle);
// Closes every open file, abandoning replacements. Part of a reset of the DOS side.
void closeOpenFiles();

} // namespace dos
