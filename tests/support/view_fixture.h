// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of drawing and input stand on: a fixture that starts the stand-in with the Qt
// view, input through the view's widgets as real Qt events (QTest), as a user makes it, and what
// the view shows. For tests only: neither program links it.
#pragma once

#include "platform/hooks.h"
#include "platform/qt/qt_view.h"
#include "tests/support/fixture.h"

#include <QWidget>

#include <string>
#include <vector>

namespace testing_support {

// PlatformTest with the Qt view attached on the offscreen platform.
class ViewTest : public PlatformTest {
protected:
    HINSTANCE Start(const ResourceTable& resources, std::string& error) override;
    // The widget behind a window, for looking at what Qt shows.
    static QWidget* WidgetOf(HWND window);
};

} // namespace testing_support

// Driving controls through real input events. UserClick and its kin in hooks.h do what these
// come to once the view has turned the events into an action.
void QtClick(HWND control);                      // a button, a radio button
void QtDoubleClickRow(HWND list, int row);       // a list box row
void QtClickRow(HWND list, int row);             // a single click on a list box row
void QtChooseItem(HWND combo, int index);        // opens the drop-down, clicks the item
void QtChooseItemByKey(HWND combo, bool down);   // arrow key on the closed combo box
void QtType(HWND control, const std::string& text);
void QtKey(HWND window, const std::string& key); // "Enter", "Escape", "Tab", "Alt+E", "F4"...
void QtClose(HWND window);                       // the close box

// Saves an image of the window, as it is drawn, to a PNG file.
bool SaveWindowImage(HWND window, const std::string& pngPath);

// Pixel geometry of a control relative to its dialog's client area, and its accessible name as
// the accessibility tree gives it.
RECT ControlGeometry(HWND control);
std::string AccessibleName(HWND control);
// The controls that Tab visits, in order.
std::vector<HWND> TabOrder(HWND dialog);

using StandIn::HelpView;
HelpView CurrentHelp();
