// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of a list's rows, kept end to end in a few blocks of bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace StandIn {

// The texts of the rows of a list box or of a combo box's list, in their order. A row is a place
// in one of a few large blocks of bytes, so that thousands of rows cost their bytes and twelve
// more each, not a string and an allocation each; the blocks never move. A removed row's bytes
// stay where they lie until the removed bytes outweigh the rows'; then the texts are packed
// anew. It neither sorts nor searches: the list messages do.
class RowTexts {
public:
    std::size_t size() const { return places_.size(); }
    bool empty() const { return places_.empty(); }
    // The text of a row that exists; it stays valid until the rows change.
    std::string_view operator[](std::size_t row) const;
    // Puts a row before row `row` (size(): at the end).
    void insert(std::size_t row, std::string_view text);
    void erase(std::size_t row);

private:
    struct Place {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };

    Place store(std::string_view text);
    void pack();

    std::vector<Place> places_;
    std::vector<Block> blocks_;
    std::size_t stored_ = 0;  // the bytes of the rows there are
    std::size_t removed_ = 0; // and of those removed since the texts were last packed
};

} // namespace StandIn
