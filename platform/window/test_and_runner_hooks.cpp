// SPDX-License-Identifier: GPL-3.0-or-later
// The hooks for tests and the headless runner: scripted answers to modal boxes, the text observer,
// the dialog's base units and the reset between tests.
#include "platform/dos.h"
#include "platform/hooks.h"
#include "platform/profile/store.h"
#include "platform/window/brushes.h"
#include "platform/window/view_interface.h"

using namespace StandIn;

void SetModalHandler(ModalHandler handler) { platform().modalHandler = std::move(handler); }

void SetTextObserver(TextObserver observer) { platform().textObserver = std::move(observer); }

bool FlushProfiles() { return ProfileFlushAll(); }

POINT DialogBaseUnits(HWND dialog)
{
    const Window* window = findWindow(dialog);
    if (!window || !window->topLevel || window->remoteId)
        return {};
    return POINT{window->units.x, window->units.y};
}

void ResetPlatformForTest()
{
    PlatformState& state = platform();
    state.modalHandler = nullptr;
    state.textObserver = nullptr;
    if (View* shown = view())
        shown->reset();
    destroyAllWindows();
    attachView(nullptr);
    attachRunningCopy(nullptr);
    state.queue.clear();
    state.classes.clear();
    state.waitCursor = false;
    state.desktop = PlatformState::DefaultDesktop;
    resetResources();
    resetGdi();
    ProfileDiscardAll();
    DosResetState();
    (void)DosInitialize(); // a failure shows again, with its reason, when the next start calls it
}
