// SPDX-License-Identifier: GPL-3.0-or-later
// A program's icon as Qt images: at any size from its scalable drawing and hand-drawn images,
// or blown up from its 16-colour pixels when it has neither.
#pragma once

#include "platform/user.h"

#include <QIcon>
#include <QImage>

namespace StandIn {

// The icon at size x size: the hand-drawn image of that size if there is one, else the scalable
// drawing on a transparent ground, else the pixels, each repeated as often as the size needs.
QImage iconAtSize(const IconImage& icon, int size);

// The icon at the sizes a desktop shows a window's icon at, each drawn when it is asked for.
QIcon windowIconOf(const IconImage& icon);

} // namespace StandIn
