// SPDX-License-Identifier: GPL-3.0-or-later
// ASCII letters in one case or the other, as DOS and Windows fold names: every other byte, those
// of UTF-8 included, is left as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
inline constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline void RaiseAscii(std::string& text)
{
    for (char& c : text)
        c = AsciiUpper(c);
}

inline std::string RaisedAscii(std::string_view text)
{
    std::string raised(text);
    RaiseAscii(raised);
    return raised;
}

// Whether two texts are the same but for the case of ASCII letters.
inline bool EqualFoldingAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

// A hash of the text as EqualFoldingAscii sees it: texts equal but for case hash alike (FNV-1a).
inline std::uint64_t HashFoldingAscii(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037u;
    for (char c : text)
        hash = (hash ^ std::uint8_t(AsciiUpper(c))) * 1099511628211u;
    return hash;
}
