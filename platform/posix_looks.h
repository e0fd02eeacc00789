// Looks at files: what the existence test and the stamp search see of one file, fresh or fetched
// ahead. A look ahead (DosLookAhead) resolves and stats a list of paths on a few threads at once,
// so that a run over thousands of entries that are all up to date does not wait for one stat after
// another. A look fetched ahead holds until the stand-in itself changes that file: a file the run
// has written, or one that was missing when something has been made since, is looked at afresh.
#pragma once

#include "platform/posix_names.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace posix {

struct Look {
    int error = 0;    // of the resolution, or DOS_FILE_NOT_FOUND when there is nothing to stat
    std::string name; // the host name; empty at a drive's root
    struct stat info {};
};

// The look at `dosPath` (taken apart in `parts`): the one fetched ahead when it still holds,
// else a fresh one. Gives look.error.
int lookAt(std::string_view dosPath, const DosPathParts& parts, Look& look);

// The stand-in has made, replaced, emptied or removed the file at `hostPath`; `before` is the file
// that was there, if one was.
void changedFile(const std::string& hostPath, const struct stat* before);

// Forgets what was fetched ahead: the current position changed, or the DOS side is reset.
void endLookAhead();

} // namespace posix
