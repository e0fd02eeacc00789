// The Qt view's message box: a QMessageBox modal to its owner, which gets no input until the box
// is answered. A Yes/No box has No as its escape button, so Escape and the close request answer
// No; it can give nothing but Yes or No.
#include "platform/qt/view.h"

#include <QMessageBox>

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

} // namespace

int showMessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT type)
{
    const bool yesNo = (type & 0x0F) == MB_YESNO;
    QMessageBox box(iconFor(type), toQt(caption), toQt(text), yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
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
