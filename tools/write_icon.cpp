// Writes the program's icon as a PNG file, for the desktop's icon theme:   write-icon FILE.png
#include "resources/resources.h"

#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write-icon FILE.png\n");
        return 2;
    }
    const IconImage& icon = TervaneIcon();
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            COLORREF c = icon.palette[icon.pixels[std::size_t(y * icon.width + x)]];
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "write-icon: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
