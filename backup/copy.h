// SPDX-License-Identifier: GPL-3.0-or-later
// The copy of one open file into a replacement of another: what a run's copy and the putting back
// of a version both do.
#pragma once

#include "platform/dos.h"

#include <cstdint>
#include <span>
#include <string_view>

// What a copy tells and asks as it goes: when it starts, before and after each pass. A pass that
// gives false stops the copy; whatever stopped it has been told already.
class CopyPasses {
public:
    virtual ~CopyPasses() = default;
    virtual void started(std::int64_t length) { (void)length; }
    virtual bool beforePass(std::int64_t copied, std::int64_t length) { return (void)copied, (void)length, true; }
    virtual bool afterPass(std::int64_t copied, std::int64_t length) { return (void)copied, (void)length, true; }
};

// Why a copy was not made: its words for the box (none where the copy was stopped, which has been
// told), the result its caller gives, and the cause.
struct CopyFailure {
    const char* text = nullptr;
    int result = 0;
    DosErrorInfo cause;
};

// Copies the open file `from` into a new replacement of `toPath` in passes of the buffer's size,
// and gives the replacement the from-file's time; `length` is the from-file's, once known. Gives
// the replacement, whole and not yet in place, or false with `failure` and nothing left behind.
// Closes `from` either way.
bool CopyIntoReplacement(DosHandle from, std::string_view fromPath, std::string_view toPath, std::span<BYTE> buffer,
                         CopyPasses& passes, DosHandle& to, std::int64_t& length, CopyFailure& failure);
