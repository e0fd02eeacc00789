// What the DOS and profile side offers the window services' state layer above it: the reset
// between tests and the flushes of the message loop. Not for programs.
#pragma once

// DOS and profile side.
void DosResetState();       // forgets drives, current directories, caches and open searches
bool ProfileFlushAll();     // writes every profile with pending changes; true when all reached the disk
void ProfileDiscardAll();   // forgets every parsed profile and pending change
