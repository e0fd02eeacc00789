// ASCII letters in one case or the other, as DOS and Windows fold names: every other byte, those
// of UTF-8 included, is left as it is.
#pragma once

#include <string>

inline constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
inline constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline void RaiseAscii(std::string& text)
{
    for (char& c : text)
        c = AsciiUpper(c);
}
