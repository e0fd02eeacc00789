// SPDX-License-Identifier: GPL-3.0-or-later
// The message queue and the message loop: what the program gets from GetMessage, how messages
// reach window and dialog procedures, and the modal loops of DialogBox. With a view the loops wait
// for input through it; without one nothing but the program itself can queue a message, so a loop
// whose queue runs dry ends.
#include "platform/profile/store.h"
#include "platform/window/view_interface.h"

#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace StandIn {

namespace {

using MessageFilter = std::function<bool(const MSG&)>;

bool takeMessage(MSG& message, const MessageFilter& accept)
{
    std::deque<MSG>& queue = platform().queue;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (accept(*it)) {
            message = *it;
            queue.erase(it);
            return true;
        }
    }
    return false;
}

// What the commands done since the loop last waited have freed goes back to the system before it
// waits again. Without it a script of thousands of entries that Open parsed stays resident, free,
// through the run that follows, which allocates in other places: a megabyte of the dialog's peak.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    (void)malloc_trim(0); // gives whether there was anything to give back; either is well
#endif
}

bool belongsTo(HWND window, HWND dialog)
{
    const Window* top = dialogOf(window);
    return top && top->handle == dialog;
}

// The messages a loop takes: those of `dialog` and its controls, or, without a dialog, every one
// but the quit message, which only GetMessage takes.
MessageFilter messagesOf(HWND dialog)
{
    return [dialog](const MSG& message) {
        if (message.message == WM_QUIT)
            return false;
        return !dialog || belongsTo(message.hwnd, dialog);
    };
}

void dispatchAsTheLoopDoes(MSG& message)
{
    const Window* top = dialogOf(message.hwnd);
    if (top && IsDialogMessage(top->handle, message))
        return;
    TranslateMessage(message);
    DispatchMessage(message);
}

LRESULT defaultDialogProcedure(HWND dialog, UINT message)
{
    // A close request reaches a dialog procedure that leaves it alone as Cancel.
    if (message == WM_CLOSE)
        return callProcedure(dialog, WM_COMMAND, IDCANCEL, MAKELPARAM(WORD(GetDlgItem(dialog, IDCANCEL).id), BN_CLICKED));
    if (message == WM_VKEYTOITEM)
        return -1;
    return 0;
}

} // namespace

void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    platform().queue.push_back(MSG{window, message, wParam, lParam});
    if (View* shown = view())
        shown->wake();
}

void postNotification(const Window& control, WORD code)
{
    if (!acceptsInput(control))
        return;
    postMessage(control.parent, WM_COMMAND, WORD(control.id), MAKELPARAM(WORD(control.handle.id), code));
}

void postDialogCommand(const Window& dialog, int id)
{
    if (!acceptsInput(dialog))
        return;
    postMessage(dialog.handle, WM_COMMAND, WORD(id), MAKELPARAM(WORD(GetDlgItem(dialog.handle, id).id), BN_CLICKED));
}

LRESULT callProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = findWindow(handle);
    if (!window || !window->topLevel || window->remoteId)
        return 0;
    if (DLGPROC dialogProc = window->dialogProc) {
        // A dialog procedure's answer is its result; for WM_CTLCOLOR it carries the brush.
        if (const BOOL handled = dialogProc(handle, message, wParam, lParam))
            return handled;
        window = findWindow(handle);
        if (!window)
            return 0;
    }
    if (WNDPROC windowProc = window->windowProc)
        return windowProc(handle, message, wParam, lParam);
    return defaultDialogProcedure(handle, message);
}

void runModalLoop(HWND dialog, const std::function<bool()>& done)
{
    const MessageFilter accept = messagesOf(dialog);
    while (!done()) {
        MSG message;
        if (dialog && takeMessage(message, accept)) {
            dispatchAsTheLoopDoes(message);
            continue;
        }
        View* shown = view();
        if (!shown)
            return;
        shown->waitForInput();
    }
}

void drainMessages(HWND dialog)
{
    const MessageFilter accept = messagesOf(dialog);
    for (bool dispatched = true; dispatched;) {
        if (View* shown = view())
            shown->processPending();
        dispatched = false;
        MSG message;
        while (takeMessage(message, accept)) {
            dispatched = true;
            dispatchAsTheLoopDoes(message);
        }
    }
}

void forgetMessagesOf(HWND window)
{
    std::erase_if(platform().queue, [window](const MSG& message) { return message.hwnd == window || belongsTo(message.hwnd, window); });
}

} // namespace StandIn

using namespace StandIn;

BOOL GetMessage(MSG& message, HWND window, UINT filterMin, UINT filterMax)
{
    (void)ProfileFlushAll(); // a profile that cannot be written is reported by the flush itself
    const auto accept = [window, filterMin, filterMax](const MSG& candidate) {
        if ((filterMin || filterMax) && (candidate.message < filterMin || candidate.message > filterMax))
            return false;
        return candidate.message == WM_QUIT || !window || candidate.hwnd == window || belongsTo(candidate.hwnd, window);
    };
    for (bool released = false;;) {
        if (takeMessage(message, accept))
            return message.message == WM_QUIT ? FALSE : TRUE;
        View* shown = view();
        if (!shown) {
            warn("GetMessage: no message is queued, and without a view none can come; the loop ends");
            message = MSG{HWND(), WM_QUIT, 0, 0};
            return FALSE;
        }
        if (!std::exchange(released, true))
            releaseFreedMemory();
        shown->waitForInput();
    }
}

BOOL PeekMessage(MSG& message, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    if (View* shown = view())
        shown->processPending();
    std::deque<MSG>& queue = platform().queue;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        const MSG& candidate = *it;
        if (candidate.message == WM_QUIT || ((filterMin || filterMax) && (candidate.message < filterMin || candidate.message > filterMax))
            || (window && candidate.hwnd != window && !belongsTo(candidate.hwnd, window)))
            continue;
        message = candidate;
        if (remove & PM_REMOVE)
            queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL IsDialogMessage(HWND dialog, MSG& message)
{
    const Window* window = findWindow(dialog);
    if (!window || !window->topLevel || message.message == WM_QUIT || !belongsTo(message.hwnd, dialog))
        return FALSE;
    DispatchMessage(message);
    return TRUE;
}

BOOL TranslateMessage(const MSG&)
{
    // The keyboard is the view's: there are no key messages to translate.
    return FALSE;
}

LRESULT DispatchMessage(const MSG& message)
{
    if (message.message == WM_QUIT)
        return 0;
    return callProcedure(message.hwnd, message.message, message.wParam, message.lParam);
}

void PostQuitMessage(int exitCode) { postMessage(HWND(), WM_QUIT, WPARAM(exitCode), 0); }

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !findWindow(window))
        return FALSE;
    postMessage(window, message, wParam, lParam);
    return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return callProcedure(window, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return message == WM_VKEYTOITEM ? -1 : 0;
}

void PumpMessages()
{
    const std::vector<HWND>& modal = platform().modalDialogs;
    drainMessages(modal.empty() ? HWND() : modal.back());
    (void)ProfileFlushAll(); // as in GetMessage
    releaseFreedMemory();
}

bool QuitMessagePosted(int& exitCode)
{
    for (const MSG& message : platform().queue) {
        if (message.message == WM_QUIT) {
            exitCode = int(message.wParam);
            return true;
        }
    }
    return false;
}
