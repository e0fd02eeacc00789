// SPDX-License-Identifier: GPL-3.0-or-later
// The application state.
#include "shell/appstate.h"

AppState App;

void ResetAppState() { App = AppState{}; }
