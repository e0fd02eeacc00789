// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt view's message box: a QMessageBox modal to its owner, which gets no input until the box
// is answered. A Yes/No box has No as its escape button, so Escape and the close request answer
// No; it can give nothing but Yes or No. It is wide enough for the window manager to show its
// whole caption.
#include "platform/qt/qt_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace StandIn {

namespace {

QMessageBox::Icon iconFor(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// QMessageBox fixes its size as it is shown, from its text, allowing a caption too little room
// for the buttons and the frame of a window manager's title bar, which then cuts the caption
// short in its middle. The box is widened after that to what the caption needs.
class CaptionedBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        widen();
    }

    // QMessageBox sizes itself again when its layout asks, which would undo the widening.
    void resizeEvent(QResizeEvent* event) override
    {
        QMessageBox::resizeEvent(event);
        widen();
    }

private:
    void widen()
    {
        // A caption longer than the screen is wide is cut short all the same.
        int needed = messageBoxWidthFor(windowTitle());
        if (const QScreen* shownOn = screen())
            needed = std::min(needed, shownOn->availableGeometry().width());
        if (width() >= needed)
            return;
        const int height = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(needed) : this->height();
        setFixedSize(needed, std::max(height, this->height()));
    }
};

} // namespace

int messageBoxWidthFor(const QString& caption)
{
    // Window managers draw the caption in a font of their own, often bold, beside their buttons
    // and within their frame. Under openbox's usual theme the whole caption shows from 113 pixels
    // more than its width in this font for short captions, and 129 more for one of 281 pixels:
    // a tenth of the width for the bolder font, and 110 pixels for the buttons and the frame.
    const int captionWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption);
    return captionWidth + captionWidth / 10 + 110;
}

int showMessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT type)
{
    const bool yesNo = (type & 0x0F) == MB_YESNO;
    CaptionedBox box(iconFor(type), toQt(caption), toQt(text), yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                     owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
    box.setEscapeButton(yesNo ? QMessageBox::No : QMessageBox::Ok);
    if (owner)
        box.setWindowModality(Qt::WindowModal);
    const int clicked = box.exec();
    if (yesNo)
        return clicked == QMessageBox::Yes ? IDYES : IDNO;
    return IDOK;
}

} // namespace StandIn
