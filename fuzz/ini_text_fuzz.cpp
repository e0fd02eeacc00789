// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the INI text: any bytes parse; what is written reads back as the same text;
// a key set reads back, and a section removed is gone, before and after writing. The input's first
// bytes choose the section, key and value of the edits; the rest is the file.
#include "platform/ini/ini_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Takes a field of the input up to the next '|', or the whole rest.
std::string_view field(std::string_view& input)
{
    const std::size_t bar = input.find('|');
    const std::string_view taken = input.substr(0, bar);
    input.remove_prefix(bar == std::string_view::npos ? input.size() : bar + 1);
    return taken;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view section = field(input);
    const std::string_view key = field(input);
    const std::string_view value = field(input);
    using ini::IniText;

    IniText text = IniText::parse(input);
    const std::string written = text.serialize();
    require(IniText::parse(written).serialize() == written);

    if (IniText::isWritableSection(section) && IniText::isWritableKey(key) && IniText::isWritableValue(value)) {
        text.setValue(section, key, value);
        require(text.value(section, key) == trimmed(value));
        const IniText reread = IniText::parse(text.serialize());
        require(reread.value(section, key) == trimmed(value));
        require(reread.serialize() == text.serialize());

        text.removeSection(section);
        require(!text.value(section, key));
        require(!IniText::parse(text.serialize()).value(section, key));
    }
    return 0;
}
