// SPDX-License-Identifier: GPL-3.0-or-later
// The status line of a top-level window, under its client area.
#pragma once

#include "platform/window/state.h"

class QWidget;

namespace StandIn {

// Shows, changes or takes away the status line of the window's widget; the widget grows by the
// line's height while it shows, so that the client area keeps its size.
void showStatusLine(QWidget* topLevel, const Window& window);
// The height the status line adds to the widget, 0 when it shows none.
int statusLineHeight(const QWidget* topLevel);
// Keeps the status line along the bottom of the widget as it grows or shrinks.
void placeStatusLine(QWidget* topLevel);

} // namespace StandIn
