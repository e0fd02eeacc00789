// SPDX-License-Identifier: GPL-3.0-or-later
// Parsing and editing of INI text, with hash indexes over sections and keys so that a save of
// thousands of keys stays linear.
#include "platform/ini/ini_text.h"

#include "platform/ascii.h"

#include <algorithm>
#include <deque>

namespace ini {

namespace {

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A plain loop: find_first_of with a set of characters searches the set once per character.
bool holdsLineBreak(std::string_view text)
{
    for (char c : text)
        if (c == '\r' || c == '\n')
            return true;
    return false;
}

} // namespace

// A line as it stands in the file: a view into the file's bytes, or into its section's own texts
// once it has changed. A key line knows where its value lies; several other lines in a row are
// kept as one, joined by '\n', so that a damaged file of millions of blank lines costs one string
// and not millions.
struct IniText::Line {
    std::string_view text;
    std::uint32_t valueStart = 0;
    std::uint32_t valueLength = 0;
    bool isKey = false;
    std::uint32_t keyStart = 0; // for a key line: where the key lies
    std::uint32_t keyLength = 0;

    std::string_view value() const { return std::string_view(text).substr(valueStart, valueLength); }
    std::string_view key() const { return std::string_view(text).substr(keyStart, keyLength); }
};

namespace {

// The key lines of a section by their names, without regard to case: an open-addressed table of
// line numbers, the names being the lines' own, so that a section of thousands of keys costs no
// allocation for each.
class KeyIndex {
public:
    static constexpr std::size_t None = std::size_t(-1);

    std::size_t size() const { return count_; }

    // Makes room for `count` keys at once.
    template <class Lines>
    void reserve(std::size_t count, const Lines& lines)
    {
        if (count * 2 > slots_.size())
            rehash(count * 2, lines);
    }

    // The line of the key of that name, or None.
    template <class Lines>
    std::size_t find(std::string_view key, const Lines& lines) const
    {
        if (slots_.empty())
            return None;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = IniText::FoldedHash()(key) & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = slots_[at];
            if (slot == 0)
                return None;
            if (EqualFoldingAscii(lines[slot - 1].key(), key))
                return slot - 1;
        }
    }

    // Indexes the line `line`, whose key is `key`; false when a key of that name is there already.
    template <class Lines>
    bool insert(std::string_view key, std::size_t line, const Lines& lines)
    {
        if ((count_ + 1) * 2 > slots_.size())
            rehash(std::max<std::size_t>(16, slots_.size() * 2), lines);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = IniText::FoldedHash()(key) & mask;; at = (at + 1) & mask) {
            std::uint32_t& slot = slots_[at];
            if (slot == 0) {
                slot = std::uint32_t(line + 1);
                ++count_;
                return true;
            }
            if (EqualFoldingAscii(lines[slot - 1].key(), key))
                return false;
        }
    }

    // Indexes every key line of `lines` anew, after lines came or went before some of them.
    template <class Lines>
    void rebuild(const Lines& lines)
    {
        std::fill(slots_.begin(), slots_.end(), 0);
        count_ = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].isKey)
                insert(lines[i].key(), i, lines);
    }

private:
    template <class Lines>
    void rehash(std::size_t atLeast, const Lines& lines)
    {
        std::size_t size = 16;
        while (size < atLeast)
            size *= 2;
        std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(size, 0);
        count_ = 0;
        for (std::uint32_t slot : old)
            if (slot != 0)
                insert(lines[slot - 1].key(), slot - 1, lines);
    }

    std::vector<std::uint32_t> slots_; // a line number + 1; 0 for an empty slot
    std::size_t count_ = 0;
};

} // namespace

struct IniText::Section {
    std::string header; // the header line as it stands; empty for the lines before any header
    std::string folded; // the name folded to upper case
    std::vector<Line> lines;
    KeyIndex keys; // the first occurrence of each key
    std::ptrdiff_t lastKey = -1;
    // The texts of lines that are not the file's own (written, or joined), where their views lie;
    // a deque, so that adding one moves none of the others.
    std::deque<std::string> texts;

    std::string_view own(std::string text)
    {
        texts.push_back(std::move(text));
        return texts.back();
    }

    // `text` lies in the file's bytes, or in a string that outlives the section.
    void addOther(std::string_view text)
    {
        if (!lines.empty() && !lines.back().isKey && std::ptrdiff_t(lines.size()) - 1 > lastKey) {
            Line& last = lines.back();
            // A run of joined lines is the section's last own text, and grows in place.
            if (texts.empty() || last.text.data() != texts.back().data())
                own(std::string(last.text));
            texts.back().append("\n").append(text);
            last.text = texts.back();
        } else {
            lines.push_back({text, 0, 0, false});
        }
    }

    // Adds a key line; a key already present makes it an other line, never read.
    void addKey(std::string_view text, std::string_view key, std::size_t valueStart, std::size_t valueLength)
    {
        // The line is indexed before it is added: the index reads only the lines before it.
        if (!keys.insert(key, lines.size(), lines)) {
            addOther(text);
            return;
        }
        lines.push_back({text, std::uint32_t(valueStart), std::uint32_t(valueLength), true,
                         std::uint32_t(key.data() - text.data()), std::uint32_t(key.size())});
        lastKey = std::ptrdiff_t(lines.size()) - 1;
    }

    bool endsWithBlankLine() const
    {
        if (lines.empty())
            return header.empty();
        const Line& last = lines.back();
        if (last.isKey)
            return false;
        const std::size_t cut = last.text.rfind('\n');
        return trimBlanks(cut == std::string_view::npos ? last.text : last.text.substr(cut + 1)).empty();
    }
};

IniText::IniText() { sections_.push_back(std::make_unique<Section>()); }
IniText::~IniText() = default;
IniText::IniText(IniText&&) noexcept = default;
IniText& IniText::operator=(IniText&&) noexcept = default;

// Splits a key line into key and value; false when it is no key line.
static bool splitKeyLine(std::string_view line, std::string_view& key, std::size_t& valueStart, std::size_t& valueLength)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = trimBlanks(line.substr(0, equals));
    if (key.empty() || key.front() == ';' || key.front() == '[')
        return false;
    std::string_view rest = line.substr(equals + 1);
    std::string_view value = trimBlanks(rest);
    valueStart = equals + 1 + std::size_t(value.data() - rest.data());
    valueLength = value.size();
    return true;
}

// The number of lines up to the next section header, for a section to make room for them at once.
static std::size_t linesOfSection(std::string_view bytes)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < bytes.size(); ++count) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::size_t first = bytes.find_first_not_of(" \t", at);
        if (first < end && bytes[first] == '[')
            break;
        at = end + 1;
    }
    return count;
}

IniText IniText::parse(std::string_view given)
{
    IniText text;
    // The lines are views into the text's own copy of the bytes.
    text.bytes_ = std::make_unique<const std::string>(given);
    std::string_view bytes = *text.bytes_;
    Section* section = text.sections_.front().get();
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view trimmed = trimBlanks(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            auto next = std::make_unique<Section>();
            next->header = std::string(line);
            std::string_view name = trimmed.substr(1);
            name = trimBlanks(name.substr(0, name.find(']')));
            next->folded = RaisedAscii(name);
            section = next.get();
            text.sections_.push_back(std::move(next));
            text.indexSection(*section);
            const std::size_t room = linesOfSection(bytes);
            section->lines.reserve(room);
            section->keys.reserve(room, section->lines);
            continue;
        }
        std::string_view key;
        std::size_t valueStart = 0, valueLength = 0;
        // Lines longer than a value can say where it lies are kept, but are no keys.
        if (line.size() < UINT32_MAX && section != text.sections_.front().get()
            && splitKeyLine(line, key, valueStart, valueLength))
            section->addKey(line, key, valueStart, valueLength);
        else
            section->addOther(line);
    }
    return text;
}

std::size_t IniText::FoldedHash::operator()(std::string_view text) const noexcept
{
    std::size_t hash = 14695981039346656037ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(AsciiUpper(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool IniText::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    return EqualFoldingAscii(a, b);
}

void IniText::indexSection(Section& section) { byName_.emplace(section.folded, &section); }

IniText::Section* IniText::findSection(std::string_view name) const
{
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

std::optional<std::string_view> IniText::value(std::string_view section, std::string_view key) const
{
    const Section* found = findSection(trimBlanks(section));
    if (!found)
        return std::nullopt;
    const std::size_t line = found->keys.find(trimBlanks(key), found->lines);
    if (line == KeyIndex::None)
        return std::nullopt;
    return found->lines[line].value();
}

std::vector<std::pair<std::string, std::string>> IniText::entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> result;
    const Section* found = findSection(trimBlanks(section));
    if (!found)
        return result;
    result.reserve(found->keys.size());
    for (const Line& line : found->lines)
        if (line.isKey)
            result.emplace_back(std::string(line.key()), std::string(line.value()));
    return result;
}

bool IniText::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append("=").append(value);
    // The value read back is the one the line gives when it is read from the file: without blanks.
    std::string_view lineKey;
    std::size_t valueStart = 0, valueLength = 0;
    splitKeyLine(line, lineKey, valueStart, valueLength);
    const std::uint32_t keyStart = std::uint32_t(lineKey.data() - line.data());
    const std::uint32_t keyLength = std::uint32_t(lineKey.size());

    const std::string foldedSection = RaisedAscii(trimBlanks(section));
    Section* target = findSection(foldedSection);
    if (!target) {
        Section& last = *sections_.back();
        const bool fileEmpty = sections_.size() == 1 && last.lines.empty();
        if (!fileEmpty && !last.endsWithBlankLine())
            last.lines.push_back({std::string_view(), 0, 0, false});
        auto added = std::make_unique<Section>();
        added->header = "[" + std::string(section) + "]";
        added->folded = foldedSection;
        target = added.get();
        sections_.push_back(std::move(added));
        indexSection(*target);
    }
    if (const std::size_t found = target->keys.find(lineKey, target->lines); found != KeyIndex::None) {
        Line& existing = target->lines[found];
        if (existing.text == line)
            return false;
        existing = {target->own(std::move(line)), std::uint32_t(valueStart), std::uint32_t(valueLength), true, keyStart,
                    keyLength};
        return true;
    }
    // The new line goes after the last key; only other lines follow it, so no key moves.
    const std::size_t at = std::size_t(target->lastKey + 1);
    target->lines.insert(target->lines.begin() + std::ptrdiff_t(at),
                         {target->own(std::move(line)), std::uint32_t(valueStart), std::uint32_t(valueLength), true,
                          keyStart, keyLength});
    target->lastKey = std::ptrdiff_t(at);
    target->keys.insert(target->lines[at].key(), at, target->lines);
    return true;
}

bool IniText::removeKey(std::string_view section, std::string_view key)
{
    Section* found = findSection(trimBlanks(section));
    if (!found)
        return false;
    const std::size_t removed = found->keys.find(trimBlanks(key), found->lines);
    if (removed == KeyIndex::None)
        return false;
    found->lines.erase(found->lines.begin() + std::ptrdiff_t(removed));
    found->keys.rebuild(found->lines);
    found->lastKey = -1;
    for (std::size_t i = 0; i < found->lines.size(); ++i)
        if (found->lines[i].isKey)
            found->lastKey = std::ptrdiff_t(i);
    return true;
}

bool IniText::removeSection(std::string_view section)
{
    const std::string folded = RaisedAscii(trimBlanks(section));
    if (!byName_.erase(folded))
        return false;
    std::erase_if(sections_, [&](const std::unique_ptr<Section>& s) { return !s->header.empty() && s->folded == folded; });
    return true;
}

std::string IniText::serialize() const
{
    std::size_t size = 0;
    for (const auto& section : sections_) {
        size += section->header.size() + 2;
        for (const Line& line : section->lines)
            size += line.text.size() + 2;
    }
    std::string out;
    out.reserve(size);
    const auto appendLines = [&out](std::string_view text) {
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
            out.append(text.substr(start, end - start)).append("\r\n");
        out.append(text.substr(start)).append("\r\n");
    };
    for (const auto& section : sections_) {
        if (!section->header.empty())
            out.append(section->header).append("\r\n");
        for (const Line& line : section->lines)
            appendLines(line.text);
    }
    return out;
}

bool IniText::isWritableSection(std::string_view section)
{
    return !holdsLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool IniText::isWritableKey(std::string_view key)
{
    const std::string_view trimmed = trimBlanks(key);
    return !trimmed.empty() && !holdsLineBreak(key) && key.find('=') == std::string_view::npos
        && trimmed.front() != '[' && trimmed.front() != ';';
}

bool IniText::isWritableValue(std::string_view value) { return !holdsLineBreak(value); }

} // namespace ini
