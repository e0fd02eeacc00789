// SPDX-License-Identifier: GPL-3.0-or-later
// Text helpers of the window services: comparison without regard to the case of a to z, cutting
// at a byte count, and mnemonics.
#include "platform/window/state.h"

#include "platform/ascii.h"
#include "platform/dos/host.h"

#include <algorithm>

namespace StandIn {

namespace {

// Compares, cuts and cleans texts byte by byte for the window services. The equality and prefix
// tests both rest on compareNoCase, which folds each pair of bytes here first. The result is
// unsigned so that bytes from 0x80 up sort after ASCII whether or not char is signed.
unsigned char folded(char c) { return static_cast<unsigned char>(AsciiLower(c)); }

} // namespace

int compareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = folded(a[i]);
        const unsigned char y = folded(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With the common part equal the shorter text comes first: "Row" before "rows".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && compareNoCase(a, b) == 0; }

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && compareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

std::string truncated(std::string_view text, int maxCount)
{
    // The count includes a terminating null, so 5 leaves room for 4 bytes and 1 for none.
    if (maxCount <= 1)
        return {};
    return std::string(dos_host::utf8Prefix(text, std::size_t(maxCount - 1)));
}

std::string withoutMnemonic(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The byte after "&" is kept whatever it is: "&File" gives "File", "A && B" gives "A & B",
        // and a last lone "&" is dropped.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        else if (text[i] == '&')
            continue;
        plain += text[i];
    }
    return plain;
}

} // namespace StandIn
