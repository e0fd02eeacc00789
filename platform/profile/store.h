// SPDX-License-Identifier: GPL-3.0-or-later
// What the profile functions (the profile side of KERNEL, declared in platform/kernel.h) offer the
// window services' state above them: the flushes of the message loop and the reset between tests.
// Not for programs.
#pragma once

// Writes every profile with pending changes; true when all reached the disk.
bool ProfileFlushAll();
// Forgets every parsed profile and pending change.
void ProfileDiscardAll();
