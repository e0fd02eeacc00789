// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of a static text.
#pragma once

#include "platform/qt/control.h"

namespace StandIn {

// A label of plain text, wrapped within the template's rectangle; it never has the focus.
class StaticControl final : public QtControl {
public:
    QWidget* make(const Window& control, QWidget* parent) override;
    bool takesFocus() const override { return false; }
    void showText(QWidget* widget, const Window& control) override;
    void showColours(QWidget* widget, const Colours& colours) override;
};

} // namespace StandIn
