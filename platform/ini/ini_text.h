// SPDX-License-Identifier: GPL-3.0-or-later
// The text of an INI file, parsed, edited and written back: the DOS side reads its settings file
// with it, and the profile functions above it keep their profiles (INI files) in it. Sections
// and keys are found without regard to the case of a-z; blanks around a key and its value do not
// count on reading. Every line that is neither a section header nor the first key of its name in
// its section is kept as it is. Written text has CR LF line ends; LF alone is read too. No file
// system here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ini {

class IniText {
public:
    IniText();
    ~IniText();
    IniText(IniText&&) noexcept;
    IniText& operator=(IniText&&) noexcept;

    static IniText parse(std::string_view bytes);

    // The value of the first key of that name in the first section of that name.
    std::optional<std::string_view> value(std::string_view section, std::string_view key) const;
    // The keys of the first section of that name with their values, in file order.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // Replaces the key's line, or adds the key after the last key of its section, or adds the
    // section at the end of the file after a blank line. Gives whether the text changed.
    bool setValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes the first key of that name from the first section of that name. Gives whether the
    // text changed.
    bool removeKey(std::string_view section, std::string_view key);
    // Removes every section of that name, its header and all its lines. Gives whether the text
    // changed.
    bool removeSection(std::string_view section);

    std::string serialize() const;

    // What a section name, a key and a value may hold so that the written line reads back as the
    // same section, key and value.
    static bool isWritableSection(std::string_view section);
    static bool isWritableKey(std::string_view key);
    static bool isWritableValue(std::string_view value);

private:
    struct Line;
    struct Section;

public:
    // Names found without regard to the case of a-z, without folding them first.
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

private:
    Section* findSection(std::string_view name) const;
    void indexSection(Section& section);

    std::unique_ptr<const std::string> bytes_;       // what the text was parsed from
    std::vector<std::unique_ptr<Section>> sections_; // the first holds the lines before any header
    std::unordered_map<std::string, Section*, FoldedHash, FoldedEqual> byName_;
};

} // namespace ini
