// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a picture of an X window, or of the whole screen, as the display server shows it:
//   x-screenshot FILE.png [WINDOW-ID]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: x-screenshot FILE.png [WINDOW-ID]\n");
        return 2;
    }
    int fakeArgc = 1;
    QGuiApplication app(fakeArgc, argv);
    WId window = argc > 2 ? WId(std::strtoull(argv[2], nullptr, 0)) : 0;
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "x-screenshot: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
