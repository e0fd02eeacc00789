// SPDX-License-Identifier: GPL-3.0-or-later
// Names and DOS paths as text.
#include "platform/dos/posix/names.h"

#include "platform/ascii.h"

#include <algorithm>

namespace posix {

namespace {

// Length of the UTF-8 sequence at `text[i]`, or 0 when it is not a valid one (overlong forms,
// surrogates and code points above U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i, char32_t& codePoint)
{
    // Where char is signed, a byte from 0x80 up would be negative without the cast and pass for
    // ASCII in the test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or one from 0xF8 up cannot begin a sequence.
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end where the text stops
    // inside a character.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each further byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum catches overlong forms: C0 AF decodes to 0x2F, a slash, but two bytes must give
    // at least 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

// The second range is DEL and the C1 controls, which arrive as two bytes: C2 85 is 0x85.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// True when every character is valid UTF-8 and none is a control character.
bool isPrintableUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = utf8SequenceLength(text, i, c);
        if (length == 0 || isControl(c))
            return false;
        i += length;
    }
    return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// '*' and '?' over the whole name; '?' stands for one character, not one byte.
bool globMatch(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // Remembers the latest '*', which at first stands for nothing. An earlier one need not
            // be tried again, since it already left as much of the name as it could.
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?') {
            char32_t ignored = 0;
            const std::size_t length = utf8SequenceLength(name, n, ignored);
            ++p;
            // A byte that begins no valid sequence counts as one character, so the match always
            // moves on.
            n += length ? length : 1;
            continue;
        }
        if (p < pattern.size() && AsciiUpper(pattern[p]) == AsciiUpper(name[n])) {
            ++p, ++n;
            continue;
        }
        if (starP == std::string_view::npos)
            return false;
        // Lets the '*' take one byte more and tries again. "a*b" on "aXbb": 'b' fails on 'X', then
        // matches the first 'b' with one left over, then the last.
        p = starP + 1;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool isCarriableName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The folder of the versions of replaced files is the stand-in's own.
    if (EqualFoldingAscii(name, VersionsFolder))
        return false;
    // A '*' or '?' in a name would make a search for it a pattern that finds other files.
    if (name.find_first_of("\\/*?") != std::string_view::npos)
        return false;
    return isPrintableUtf8(name);
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    std::size_t length = std::min(text.size(), maxBytes);
    // The byte at the cut is the first one left out; while it is a continuation byte, the cut is
    // inside a character. "a" and C3 A9 cut at 2 goes back to 1.
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

std::vector<std::string> hostNamesOf(std::string_view path)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view name = path.substr(start, end - start);
        // ".." stays for the walk to step up from the directory it has reached: after a followed
        // link, striking out the name before it could lead elsewhere.
        if (!name.empty() && name != ".")
            names.emplace_back(name);
        start = end + 1;
    }
    return names;
}

bool hasWildcards(std::string_view pattern)
{
    for (char c : pattern)
        if (c == '*' || c == '?')
            return true;
    return false;
}

bool matchesWildcard(std::string_view pattern, std::string_view name)
{
    if (globMatch(pattern, name))
        return true;
    // "READ*.*" finds "readme" through "READ*". A name with a dot is left out here, so "a.b.*"
    // does not match "a.b".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return name.find('.') == std::string_view::npos && globMatch(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

bool parseDosPath(std::string_view text, DosPathParts& parts)
{
    // The components are views into `text`, so its characters must outlive `parts`.
    parts = {};
    if (text.empty() || !isPrintableUtf8(text))
        return false;
    if (text.size() >= 2 && text[1] == ':') {
        const char letter = AsciiUpper(text[0]);
        if (letter >= 'A' && letter <= 'Z') {
            parts.drive = letter - 'A';
            text.remove_prefix(2);
        }
    }
    // Looked at after the drive is taken off: "C:foo" is drive 2 and not absolute, and "C:" alone
    // has no components.
    parts.absolute = !text.empty() && isSeparator(text.front());
    parts.trailingSeparator = !text.empty() && isSeparator(text.back());
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        if (end > start)
            parts.components.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

} // namespace posix
