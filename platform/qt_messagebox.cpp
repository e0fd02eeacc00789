// MessageBox on QMessageBox: modal to its owner, which gets no input until the box is answered.
// A Yes/No box has No as its escape button, so Escape and the close request answer No; it can
// give nothing but Yes or No.
#include "platform/qt_private.h"

#include <QMessageBox>

using namespace StandIn;

namespace {

QMessageBox::Icon iconFor(UINT type)
{
    // Only the second hex digit picks the icon, so the button bits don't matter: MB_YESNO |
    // MB_ICONQUESTION is 0x24, which masks to 0x20.
    switch (type & 0xF0) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type)
{
    const bool yesNo = (type & 0x0F) == MB_YESNO;
    // The answer given when no box can be shown or the handler's answer does not fit.
    const int refusal = yesNo ? IDNO : IDOK;
    PlatformState& state = platform();
    Window* ownerWindow = dialogOf(owner);
    // A window of the running copy has no widget here, so it counts as no owner.
    const HWND ownerHandle = ownerWindow && !ownerWindow->remoteId ? ownerWindow->handle : HWND();

    if (state.modalHandler) {
        ShownModal shown;
        shown.kind = ShownModal::Kind::MessageBox;
        shown.owner = owner;
        shown.caption = std::string(caption);
        shown.text = std::string(text);
        shown.flags = type;
        // The call runs on a copy, so a handler that replaces state.modalHandler does not destroy
        // itself midway.
        ModalHandler handler = state.modalHandler;
        const int answer = handler(shown).result;
        if (yesNo ? answer == IDYES || answer == IDNO : answer == IDOK)
            return answer;
        qWarning("MessageBox: the answer %d does not fit the box \"%.*s\"; it gives %d", answer, int(text.size()),
                 text.data(), refusal);
        return refusal;
    }
    if (!requireApplication("MessageBox"))
        return refusal;

    QWidget* ownerWidget = ownerHandle ? findWindow(ownerHandle)->widget.data() : nullptr;
    QMessageBox box(iconFor(type), toQt(caption), toQt(text), yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    ownerWidget);
    // Otherwise Qt would guess the format, and text that looks like HTML would lose its tags.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
    box.setEscapeButton(yesNo ? QMessageBox::No : QMessageBox::Ok);
    // Without an owner the modality stays unset, and exec() then blocks the whole application.
    if (ownerWidget)
        box.setWindowModality(Qt::WindowModal);
    if (Window* waiting = findWindow(ownerHandle))
        ++waiting->modalWaits;
    showPendingTexts();
    const int clicked = box.exec();
    // The event loop in exec() may have changed the window table, so the handle is looked up
    // afresh.
    if (Window* waiting = findWindow(ownerHandle))
        --waiting->modalWaits;
    if (yesNo)
        return clicked == QMessageBox::Yes ? IDYES : IDNO;
    return IDOK;
}
