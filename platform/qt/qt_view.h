// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt view of the window services' state: one widget per window and control, bound to the
// state and told of each change, with the message box, the help window, the running copy and the
// start-up that belong to a screen. What the qt/*.cpp files share, and what the tests of drawing
// and input look at.
#pragma once

#include "platform/dos.h"
#include "platform/window/view_interface.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace StandIn {

class RowModel;

class QtView final : public View {
public:
    void windowCreated(const Window& window) override;
    void controlsCreated(const Window& dialog) override;
    void windowDestroyed(const Window& window) override;
    void windowChanged(const Window& window, Change change) override;
    void rowsChanging(const Window& control, const RowEdit& edit) override;
    void rowsChanged(const Window& control, const RowEdit& edit) override;
    void focusChanged(const Window& control, bool first) override;
    void activate(const Window& topLevel, bool raise) override;
    void raise(const Window& window) override;
    void cursorChanged(bool wait) override;
    BaseUnits measureFont(const std::string& fontName, int pointSize) override;
    int messageBox(const Window* owner, std::string_view text, std::string_view caption, UINT type) override;
    BOOL winHelp(const Window* owner, std::string_view helpFile, UINT command) override;
    void waitForInput() override;
    void processPending() override;
    void wake() override;
    void reset() override;

    QWidget* widgetOf(HWND handle) const;
    // Gives the widgets what their kinds put off showing, such as the texts set in edit boxes
    // since they were last drawn. Called before each turn of an event loop and before anything
    // looks at the widgets.
    void showPendingTexts();
    // Whether the view is applying a change of the state to its widgets: what the widgets signal
    // meanwhile is no input of the user's.
    bool applying() const { return applying_ > 0; }
    // Tells the state what the user did with a control, then brings the widget back to what the
    // state made of it where the two differ (the state refused the input, or changed it).
    template <class Input>
    void report(HWND control, Input input);

private:
    class Applying;

    QWidget* makeControl(const Window& control, QWidget* parent);
    void showReported(HWND control);
    RowModel* rowsOf(const Window& control) const;
    void showState(const Window& topLevel);
    void showWaitCursorNow();

    QHash<std::uint32_t, QPointer<QWidget>> widgets_;
    QHash<std::uint32_t, QIcon> icons_;
    int applying_ = 0;
    HWND reporting_; // the control whose input the view is telling the state of
    bool waitShown_ = false;  // what the window system has been given
    bool arrowPending_ = false;
};

QtView& qtView();

// The window behind a widget of the view, or null.
Window* windowOfWidget(const QWidget* widget);
// The offscreen platform has no stacking order, and says so for every raise.
void raiseWindow(QWidget* widget);

QString toQt(std::string_view text);
std::string fromQt(const QString& text);

// The size the user last gave a resizable window of this class (window_size.cpp): what the view's
// own settings file holds, each length of it taken only from `least` to `most`, else `least`; and
// kept there for the next start.
QSize rememberedSize(const std::string& className, QSize least, QSize most);
void rememberSize(const std::string& className, QSize size);

// The message box (messagebox.cpp).
int showMessageBox(QWidget* owner, std::string_view text, std::string_view caption, UINT type);
// The least width of a message box whose window manager is to show the whole caption.
int messageBoxWidthFor(const QString& caption);

// The help window (help.cpp), placed beside the owner's window when it opens.
BOOL showHelp(QWidget* owner, std::string_view helpFile, UINT command);
// Where a window of the frame size `wanted` goes beside the frame `owner` on the screen area
// `available`: to its right, else its left, each at full size; else, made smaller, on the side
// with the most room; over the owner only when no side has room for a usable window.
QRect placeBeside(const QRect& owner, const QSize& wanted, const QRect& available);
void closeHelp();
// What the help window shows: whether it is open, the document (a host path, empty when the
// document was not found), and its text.
struct HelpView {
    bool visible = false;
    std::string document;
    std::string text;
};
HelpView currentHelp();

// Memory has run out (platform_main.cpp): the copies not yet in place are removed, the user is told,
// and the process ends with 1. Called where program code that ran for the view, or the program
// itself, could not go on. The box is shown only where the failure met no Qt frame on its way
// (`clean`: a DOS call found the memory short); Qt is not built to be unwound, and a box made
// after a failure inside it may find its widgets half made. Otherwise stderr alone says it.
[[noreturn]] void endForWantOfMemory(bool clean);

template <class Input>
void QtView::report(HWND control, Input input)
{
    const HWND outer = reporting_;
    reporting_ = control;
    try {
        input();
    } catch (const DosMemoryShort&) {
        endForWantOfMemory(true); // never through Qt's frames, which are not built for it
    } catch (const std::bad_alloc&) {
        endForWantOfMemory(false);
    }
    reporting_ = outer;
    showReported(control);
}

// The accessibility of the widgets beyond Qt's own (accessible.cpp).
void installAccessibleFactory();

// The running copy (instance.cpp).
// In a second copy: asks the first one; 0 when nothing answers.
std::uint32_t remoteFindWindow(std::string_view className, std::string_view title);
bool remoteShowWindow(std::uint32_t remoteId, int showState);
bool remoteSetFocus(std::uint32_t remoteId);
// Whether a copy of the program already runs; when none does, this one starts serving the next.
// Unknown, with the reason in `problem`, when there is no private place for the socket.
enum class CopyCheck { NoneRuns, OneRuns, Unknown };
CopyCheck detectRunningCopy(const QString& programName, std::string& problem);
// Whether the process at the other end of a local socket runs as this process's user.
bool peerIsThisUser(qintptr descriptor);
void stopRunningCopyService();

} // namespace StandIn
