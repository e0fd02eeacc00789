// SPDX-License-Identifier: GPL-3.0-or-later
// MessageBox and WinHelp: the modal hook answers a box when one is set, else the view shows it.
// Without either a box is refused with its safe answer and said on stderr, and help cannot show.
#include "platform/window/view_interface.h"

using namespace StandIn;

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type)
{
    const bool yesNo = (type & 0x0F) == MB_YESNO;
    const int refusal = yesNo ? IDNO : IDOK;
    PlatformState& state = platform();

    if (state.modalHandler) {
        ShownModal shown;
        shown.kind = ShownModal::Kind::MessageBox;
        shown.owner = owner;
        shown.caption = std::string(caption);
        shown.text = std::string(text);
        shown.flags = type;
        ModalHandler handler = state.modalHandler;
        const int answer = handler(shown).result;
        if (yesNo ? answer == IDYES || answer == IDNO : answer == IDOK)
            return answer;
        warn("MessageBox: the answer %d does not fit the box \"%.*s\"; it gives %d", answer, int(text.size()), text.data(),
             refusal);
        return refusal;
    }
    View* shown = view();
    if (!shown) {
        warn("MessageBox: no view and no modal hook to show \"%.*s: %.*s\"; it gives %d", int(caption.size()),
             caption.data(), int(text.size()), text.data(), refusal);
        return refusal;
    }

    Window* ownerWindow = dialogOf(owner);
    if (ownerWindow && ownerWindow->remoteId)
        ownerWindow = nullptr;
    const HWND ownerHandle = ownerWindow ? ownerWindow->handle : HWND();
    if (ownerWindow)
        ++ownerWindow->modalWaits;
    const int answer = shown->messageBox(ownerWindow, text, caption, type);
    if (Window* waiting = findWindow(ownerHandle))
        --waiting->modalWaits;
    return answer;
}

BOOL WinHelp(HWND owner, std::string_view helpFile, UINT command, DWORD)
{
    // Without a view there is no help window to show; closing it is done already.
    View* shown = view();
    if (!shown)
        return command == HELP_QUIT ? TRUE : FALSE;
    const Window* ownerWindow = dialogOf(owner);
    if (ownerWindow && ownerWindow->remoteId)
        ownerWindow = nullptr;
    return shown->winHelp(ownerWindow, helpFile, command);
}
