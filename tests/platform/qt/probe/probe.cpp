// SPDX-License-Identifier: GPL-3.0-or-later
// A small program on the stand-in, run as a process of its own by the start-up tests. What it does
// comes from PROBE_MODE, never from its command line:
//   describe  prints what Qt made of its start-up;
//   copy      is the first copy (a minimised window that reports when it is restored) or, when a
//             copy runs already, the second one, which hands that window the focus.
// With PROBE_ANSWER_BOXES set, each message box is printed and answered OK.
#include "platform/hooks.h"
#include "platform/startup.h"

#include <QApplication>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const DialogTemplate ProbeTemplate{WS_OVERLAPPEDWINDOW, 0, 0, 100, 40, "", "probeclass", "Probe Window", 8, "Arial", {}};

std::string mode()
{
    const char* value = std::getenv("PROBE_MODE");
    return value ? value : "";
}

int Describe(const std::string& commandLine, int showState)
{
    std::printf("style=%s\n", qPrintable(QApplication::style()->name()));
    std::printf("direction=%s\n", QGuiApplication::layoutDirection() == Qt::RightToLeft ? "rtl" : "ltr");
    std::printf("platform=%s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("arguments=%lld\n", static_cast<long long>(QCoreApplication::arguments().size()));
    std::printf("stylesheet=%s\n", qPrintable(qApp->styleSheet()));
    std::printf("commandline=%s\n", commandLine.c_str());
    std::printf("show=%d\n", showState);
    return 0;
}

int FirstCopy(HINSTANCE instance)
{
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = DefWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "probeclass";
    RegisterClass(windowClass);
    HWND window = CreateDialog(instance, "probe", HWND(), nullptr);
    ShowWindow(window, SW_SHOWMINIMIZED);
    std::printf("first ready\n");
    std::fflush(stdout);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [window] {
        if (!IsIconic(window) && IsWindowVisible(window)) {
            std::printf("first restored\n");
            PostQuitMessage(0);
        }
    });
    watch.start(20);
    QTimer::singleShot(20000, [] { PostQuitMessage(3); });
    MSG message;
    while (GetMessage(message, HWND(), 0, 0))
        DispatchMessage(message);
    return int(message.wParam);
}

int SecondCopy()
{
    HWND window = FindWindow("PROBECLASS", "probe window");
    const BOOL shown = ShowWindow(window, SW_SHOWNORMAL);
    SetFocus(window);
    std::printf("second found=%d shown=%d\n", window ? 1 : 0, shown);
    return 0;
}

int ProbeMain(HINSTANCE instance, HINSTANCE previous, const std::string& commandLine, int showState)
{
    if (mode() == "describe")
        return Describe(commandLine, showState);
    if (mode() == "copy")
        return previous ? SecondCopy() : FirstCopy(instance);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("PROBE_ANSWER_BOXES")) {
        SetModalHandler([](const ShownModal& box) {
            std::printf("box: %s | %s\n", box.caption.c_str(), box.text.c_str());
            return ModalAnswer{IDOK, {}};
        });
    }
    ResourceTable resources;
    resources.dialogs = {{"PROBE", &ProbeTemplate}};
    return PlatformMain(argc, argv, resources, ProbeMain);
}
