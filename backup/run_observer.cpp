// SPDX-License-Identifier: GPL-3.0-or-later
// The observer of the runs.
#include "backup/run_observer.h"

namespace {

RunObserver* observer = nullptr;

} // namespace

void SetRunObserver(RunObserver* newObserver) { observer = newObserver; }

RunObserver& Observer()
{
    static RunObserver nobody;
    return observer ? *observer : nobody;
}
