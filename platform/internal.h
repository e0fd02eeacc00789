// Declarations shared between the two halves of the stand-in (the windowing side on Qt and the
// DOS and profile side on POSIX). Not for programs.
#pragma once

// DOS and profile side.
void DosResetState();       // forgets drives, current directories, caches and open searches
bool ProfileFlushAll();     // writes every profile with pending changes; true when all reached the disk
void ProfileDiscardAll();   // forgets every parsed profile and pending change
