// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up of a program on the window services' state without a view: the headless runner's,
// and that of the behaviour tests.
#include "platform/dos.h"
#include "platform/startup.h"
#include "platform/window/state.h"

HINSTANCE PlatformStartHeadless(const char*, const ResourceTable& resources, std::string& error)
{
    StandIn::platform().resources = resources;
    StandIn::resetResources();
    error = DosInitialize();
    if (!error.empty())
        return {};
    return HINSTANCE(1);
}
