// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/icon_image.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <map>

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

namespace {

// The sizes a desktop shows a window's icon at.
constexpr int WindowIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// A window's icon at the sizes a desktop shows it at, each drawn the first time it is asked for and
// kept for the windows after: where nothing asks for a window's icon (Qt on Wayland, the offscreen
// platform) the images of every size, a third of a megabyte with the drawing code they touch, are
// never made. It answers as an icon of those images would: the smallest size as large as asked
// for, else the largest, made smaller to fit. A size once drawn is never drawn again, so that a box
// made when memory has run out finds the icon of its window ready.
class DrawnWhenAsked final : public QIconEngine {
public:
    explicit DrawnWhenAsked(const IconImage& icon) : icon_(icon) {}

    QIconEngine* clone() const override { return new DrawnWhenAsked(*this); }
    bool isNull() override { return false; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int size : WindowIconSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QSize actualSize(const QSize& asked, QIcon::Mode, QIcon::State) override
    {
        QSize size(drawnSize(asked), drawnSize(asked));
        if (size.width() > asked.width() || size.height() > asked.height())
            size.scale(asked, Qt::KeepAspectRatio);
        return size;
    }

    QPixmap pixmap(const QSize& asked, QIcon::Mode mode, QIcon::State state) override
    {
        const int drawn = drawnSize(asked);
        auto found = drawn_.find(drawn);
        if (found == drawn_.end())
            found = drawn_.emplace(drawn, QPixmap::fromImage(iconAtSize(icon_, drawn))).first;
        QPixmap shown = found->second;
        const QSize size = actualSize(asked, mode, state);
        if (shown.size() != size)
            shown = shown.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            // The style's look of a disabled, active or selected icon, as Qt gives an icon of images.
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            shown = QApplication::style()->generatedIconPixmap(mode, shown, &option);
        }
        return shown;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

private:
    static int drawnSize(const QSize& asked)
    {
        const int area = asked.width() * asked.height();
        for (int size : WindowIconSizes)
            if (size * size >= area)
                return size;
        return WindowIconSizes[std::size(WindowIconSizes) - 1];
    }

    const IconImage icon_;
    std::map<int, QPixmap> drawn_; // by size
};

} // namespace

QIcon windowIconOf(const IconImage& icon)
{
    if (icon.scalable.empty() && icon.drawn.empty())
        return QIcon(QPixmap::fromImage(pixelsOf(icon)));
    return QIcon(new DrawnWhenAsked(icon));
}

} // namespace StandIn
