// SPDX-License-Identifier: GPL-3.0-or-later
// The output of tervane-run.
#include "runner/output.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Takes the cursor to the start of its row and erases the row; erased before it is written, since
// an erasure after a row written to its last column would take that character too.
constexpr const char* START_OVER = "\r\x1b[K";

bool Continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The width of the terminal `file` is, or 0 when it is none or does not tell.
std::size_t Columns(std::FILE* file)
{
    const int fd = fileno(file);
    winsize size{};
    if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

// The line `lead  figures` cut to fewer than `columns` characters, so that the cursor stays on
// its line: the lead loses its start first, as the end of a path names its file; the figures lose
// their end, the least of them, only once the lead is gone.
std::string Fitted(const std::string& lead, const std::string& figures, std::size_t columns)
{
    const std::string whole = lead + "  " + figures;
    if (columns == 0 || whole.size() < columns)
        return whole;
    const std::string cut = "...";
    const std::size_t room = columns - 1, tail = 2 + figures.size();
    if (cut.size() + tail < room) {
        std::size_t from = lead.size() - (room - tail - cut.size());
        while (from < lead.size() && Continues(lead[from]))
            ++from; // never half a character
        return cut + lead.substr(from) + "  " + figures;
    }
    return figures.substr(0, room); // the figures are ASCII
}

// What of `text`, written from the start of a row, stands on its last row: a line begun that is
// wider than the terminal has wrapped, and a carriage return goes back to that row's start only.
std::string LastRow(const std::string& text, std::size_t columns)
{
    std::size_t characters = 0;
    for (char byte : text)
        characters += !Continues(byte);
    if (columns == 0 || characters <= columns)
        return text;
    std::size_t above = (characters - 1) / columns * columns; // the characters on the rows above
    std::size_t from = 0;
    for (; from < text.size() && (above > 0 || Continues(text[from])); ++from)
        if (!Continues(text[from]))
            --above;
    return text.substr(from);
}

} // namespace

void RunnerOutput::line(const std::string& text)
{
    settle();
    if (lost)
        return;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    begun_.clear();
    written();
}

void RunnerOutput::begin(const std::string& text)
{
    settle();
    if (lost)
        return;
    std::fwrite(text.data(), 1, text.size(), out);
    begun_ += text;
    written();
}

void RunnerOutput::draw(const std::string& lead, const std::string& figures)
{
    if (lost || !lineByLine)
        return;
    const std::string shown = Fitted(lead, figures, Columns(out));
    std::fputs(START_OVER, out);
    std::fwrite(shown.data(), 1, shown.size(), out);
    drawn_ = true;
    written();
}

void RunnerOutput::settle()
{
    if (!drawn_)
        return;
    drawn_ = false;
    if (lost)
        return;
    const std::string row = LastRow(begun_, Columns(out));
    std::fputs(START_OVER, out);
    std::fwrite(row.data(), 1, row.size(), out);
    written();
}

void RunnerOutput::written()
{
    if (lineByLine)
        std::fflush(out);
    lost = std::ferror(out) != 0;
}

void RunnerOutput::error(const std::string& text)
{
    flush();
    std::fprintf(err, "tervane-run: %s\n", text.c_str());
}

void RunnerOutput::failure(const std::string& text)
{
    line(text);
    if (errApart)
        error(text);
}

void RunnerOutput::flush()
{
    settle();
    if (!lost)
        std::fflush(out);
}

RunnerOutput& Output()
{
    static RunnerOutput output;
    return output;
}
