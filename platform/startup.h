// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of a program built on the stand-in, with a window system or without one. PlatformMain
// and PlatformStartWithView belong to the Qt view (platform/qt/), PlatformStartHeadless to the
// window services' state (platform/window/).
#pragma once

#include "platform/user.h"

#include <string>

using WinMainProc = int (*)(HINSTANCE instance, HINSTANCE previous, const std::string& commandLine, int showState);

// Creates the toolkit's application from the program name alone (nothing on the command line has
// any effect), sets up drives and the Windows directory, learns whether a copy of the program
// already runs for this user on this display, and gives what `winMain` gives. When the Windows
// directory cannot be made or lies on no drive it says so in a message box and gives 1. Without a
// display to show a window on it says so in one line on stderr, naming the cause and ending with
// `withoutDisplay` where given (what to do instead), and ends the process with 1.
int PlatformMain(int argc, char** argv, const ResourceTable& resources, WinMainProc winMain,
                 const char* withoutDisplay = nullptr);

// For a program without a display (the headless runner, tests): the same set-up without a view,
// without the toolkit and without the running-copy check; a view attached before stays. Gives the
// instance handle, or the null handle after writing the reason into `error`. Called again, it
// takes the new resources and sets up the drives and the Windows directory again.
HINSTANCE PlatformStartHeadless(const char* programName, const ResourceTable& resources, std::string& error);

// For tests of drawing and input: PlatformStartHeadless with the Qt view attached, on the
// offscreen platform when no Qt application exists yet.
HINSTANCE PlatformStartWithView(const char* programName, const ResourceTable& resources, std::string& error);
