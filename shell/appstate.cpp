// The application state.
#include "shell/appstate.h"

AppState App;

void ResetAppState() { App = AppState{}; }
