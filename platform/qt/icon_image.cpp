// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/icon_image.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace StandIn {

namespace {

QImage pixelsOf(const IconImage& icon)
{
    QImage pixels(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            const COLORREF colour = icon.palette[icon.pixels[std::size_t(y * icon.width + x)]];
            pixels.setPixel(x, y, qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
        }
    }
    return pixels;
}

} // namespace

QImage iconAtSize(const IconImage& icon, int size)
{
    for (const char* const* xpm : icon.drawn) {
        const QImage drawn(xpm);
        if (drawn.width() == size && drawn.height() == size)
            return drawn.convertToFormat(QImage::Format_ARGB32);
    }
    if (!icon.scalable.empty()) {
        QSvgRenderer renderer(QByteArray(icon.scalable.data(), qsizetype(icon.scalable.size())));
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    return pixelsOf(icon).scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QIcon windowIconOf(const IconImage& icon)
{
    if (icon.scalable.empty() && icon.drawn.empty())
        return QIcon(QPixmap::fromImage(pixelsOf(icon)));
    QIcon shown;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        shown.addPixmap(QPixmap::fromImage(iconAtSize(icon, size)));
    return shown;
}

} // namespace StandIn
