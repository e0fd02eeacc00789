// Writes the program's icon at one size of the desktop's icon theme as a PNG file:
//   write-icon SIZE FILE.png
// Every size is drawn from the one 32 x 32 design and keeps its 16 colours, so that no size is
// blurred: a larger size repeats each pixel (by 2, 4 or 8 times, and for 48 by turns twice and
// once), and 16 gives each 2 x 2 block its most frequent colour, the darkest of a tie, so that
// outlines survive.
#include "resources/resources.h"

#include <QImage>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

int luminance(COLORREF c)
{
    return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c);
}

BYTE sourceIndex(const IconImage& icon, int x, int y)
{
    return icon.pixels[std::size_t(y * icon.width + x)];
}

// The palette index for pixel (x, y) of the icon drawn size x size.
BYTE scaledIndex(const IconImage& icon, int size, int x, int y)
{
    if (size >= icon.width)
        return sourceIndex(icon, x * icon.width / size, y * icon.height / size);
    const int block = icon.width / size;
    std::array<int, 256> votes {};
    for (int dy = 0; dy < block; ++dy)
        for (int dx = 0; dx < block; ++dx)
            ++votes[sourceIndex(icon, x * block + dx, y * block + dy)];
    int best = -1;
    for (int index = 0; index < int(icon.palette.size()); ++index) {
        if (votes[std::size_t(index)] == 0)
            continue;
        if (best < 0 || votes[std::size_t(index)] > votes[std::size_t(best)]
            || (votes[std::size_t(index)] == votes[std::size_t(best)]
                && luminance(icon.palette[std::size_t(index)]) < luminance(icon.palette[std::size_t(best)])))
            best = index;
    }
    return BYTE(best);
}

} // namespace

int main(int argc, char** argv)
{
    const IconImage& icon = TervaneIcon();
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    // Smaller sizes must be whole fractions of the design, or a block would straddle pixels.
    const bool fits = size >= icon.width ? size <= 8 * icon.width : size > 0 && icon.width % size == 0;
    if (argc != 3 || !fits) {
        std::fprintf(stderr, "usage: write-icon SIZE FILE.png   (SIZE up to %d, or a divisor of %d)\n",
                     8 * icon.width, icon.width);
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            COLORREF c = icon.palette[scaledIndex(icon, size, x, y)];
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "write-icon: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
