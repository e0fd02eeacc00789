// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's icon at one size of the desktop's icon theme as a PNG file:
//   write-icon SIZE FILE.png
// It is the image the window shows at that size: the hand-drawn one where there is one (16, where
// the drawing would blur), else the scalable drawing on a transparent ground.
#include "platform/qt/icon_image.h"
#include "resources/resources.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (argc != 3 || size < 1 || size > 1024) {
        std::fprintf(stderr, "usage: write-icon SIZE FILE.png   (SIZE from 1 to 1024)\n");
        return 2;
    }
    // XPM images need the GUI application's image readers.
    QGuiApplication application(argc, argv);
    const QImage image = StandIn::iconAtSize(TervaneIcon(), size);
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "write-icon: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
