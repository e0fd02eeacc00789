// SPDX-License-Identifier: GPL-3.0-or-later
// The tests of the DOS and profile side: the common fixture (its own home, XDG directories,
// working directory and drive map, C: a temporary directory) with a way to try settings files
// that the DOS side refuses, and helpers for files that must not block.
#pragma once

#include "platform/dos.h"
#include "platform/profile/store.h"
#include "platform/kernel.h"
#include "platform/startup.h"
#include "tests/support/fixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {

class DosTest : public PlatformTest {
protected:
    std::string SettingsFile() const { return Home() + "/.config/tervane/platform.ini"; }

    // Writes the settings file exactly as given and sets the DOS side up from it alone; gives
    // what DosInitialize gives, the reason when it fails.
    std::string InitializeWith(const std::string& settings)
    {
        WriteFile(SettingsFile(), settings);
        ProfileDiscardAll();
        return DosInitialize();
    }
};

// Runs `call` and tells whether it returned within a few seconds. A call that blocks is left
// to `unblock`, which must make it return.
inline bool ReturnsPromptly(const std::function<void()>& call, const std::function<void()>& unblock)
{
    std::packaged_task<void()> task(call);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool prompt = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!prompt)
        unblock();
    runner.join();
    return prompt;
}

inline mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

} // namespace testing_support
