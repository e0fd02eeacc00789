// SPDX-License-Identifier: GPL-3.0-or-later
// The directory searches of the DOS face, as a reset of the DOS side ends them.
#pragma once

namespace dos {

// Ends every search still open: they find nothing more.
void forgetSearches();

} // namespace dos
