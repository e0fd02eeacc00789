// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of a list's rows in blocks of bytes: where a new text goes, and the packing after
// removals.
#include "platform/window/row_texts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace StandIn {

namespace {

// A new block is as large as the texts there are, within these bounds (or as large as the text
// that needs it): a combo box of three names takes a few hundred bytes, a list of thousands of
// paths a few blocks of 64 KiB.
constexpr std::size_t SmallestBlock = 256;
constexpr std::size_t LargestBlock = 64 << 10;
// Removed bytes below this are never worth packing the texts for.
constexpr std::size_t PackingWorthIt = 4 << 10;

} // namespace

std::string_view RowTexts::operator[](std::size_t row) const
{
    const Place& place = places_[row];
    if (place.length == 0)
        return {};
    return {blocks_[place.block].bytes.get() + place.offset, place.length};
}

RowTexts::Place RowTexts::store(std::string_view text)
{
    // A list box of Windows holds far less; a longer text is kept up to the length a place can carry.
    text = text.substr(0, std::numeric_limits<std::uint32_t>::max());
    if (text.empty())
        return {0, 0, 0};
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < text.size()) {
        const std::size_t size = std::max(text.size(), std::clamp(stored_, SmallestBlock, LargestBlock));
        blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0});
    }
    Block& block = blocks_.back();
    std::memcpy(block.bytes.get() + block.used, text.data(), text.size());
    const Place place{std::uint32_t(blocks_.size() - 1), std::uint32_t(block.used), std::uint32_t(text.size())};
    block.used += text.size();
    stored_ += text.size();
    return place;
}

void RowTexts::insert(std::size_t row, std::string_view text)
{
    const Place place = store(text);
    places_.insert(places_.begin() + std::ptrdiff_t(row), place);
}

void RowTexts::erase(std::size_t row)
{
    removed_ += places_[row].length;
    stored_ -= places_[row].length;
    places_.erase(places_.begin() + std::ptrdiff_t(row));
    if (removed_ >= PackingWorthIt && removed_ > stored_)
        pack();
}


// The rows' texts end to end in one block of their size, in row order.
void RowTexts::pack()
{
    std::vector<Block> old = std::exchange(blocks_, {});
    std::vector<Place> places = std::exchange(places_, {});
    stored_ = removed_ = 0;
    std::size_t bytes = 0;
    for (const Place& place : places)
        bytes += place.length;
    if (bytes > 0)
        blocks_.push_back({std::make_unique_for_overwrite<char[]>(bytes), bytes, 0});
    places_.reserve(places.size());
    for (const Place& place : places)
        places_.push_back(store(place.length == 0 ? std::string_view()
                                                  : std::string_view(old[place.block].bytes.get() + place.offset,
                                                                     place.length)));
}

} // namespace StandIn
