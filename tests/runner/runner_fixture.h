// tervane-run's tests: each has a home of its own with C: and D: mapped, and runs the built
// program with its output into files.
#pragma once

#include "tests/backup/files.h"
#include "tests/support/fixture.h"
#include "tests/support/runner_process.h"
#include "tests/support/script_text.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {

class RunnerTest : public PlatformTest {
protected:
    void SetUp() override
    {
        tz_.emplace("UTC");
        PlatformTest::SetUp();
        MakeDirs(DriveD());
        MapDrive('D', DriveD());
    }

    void TearDown() override
    {
        PlatformTest::TearDown();
        tz_.reset();
    }

    std::string DriveD() const { return Root() + "/d"; }

    std::string OutPath() const { return Root() + "/run.out"; }
    std::string ErrPath() const { return Root() + "/run.err"; }

    // Runs tervane-run with its output into files.
    // Runs tervane-run with its output into files, under the shell's ulimit options `limits`
    // where given.
    RunnerOutcome RunTool(const std::vector<std::string>& args, const std::string& limits = {})
    {
        return RunnerProcess(args, OutPath(), ErrPath(), limits).Wait();
    }

    void Script(const std::string& name, const std::vector<Entry>& entries)
    {
        WriteScriptFile(name + ".TVS", ScriptText(entries, EmptyLists::Written));
    }

private:
    std::optional<TzGuard> tz_;
};

// Data that shows where a copy stopped: every mebibyte carries its number.
inline void WriteLargeFile(const std::string& hostPath, std::size_t mebibytes)
{
    std::string block = PatternBytes(1 << 20, 11);
    int fd = open(hostPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (std::size_t i = 0; i < mebibytes; ++i) {
        std::memcpy(block.data(), &i, sizeof i);
        ASSERT_EQ(write(fd, block.data(), block.size()), ssize_t(block.size()));
    }
    close(fd);
}

// The partial files beside a to-file, by their names.
inline std::vector<std::string> PartialsIn(const std::string& directory)
{
    std::vector<std::string> partials;
    for (const std::string& name : NamesIn(directory))
        if (name.ends_with(".tervane-partial"))
            partials.push_back(name);
    return partials;
}

// Waits until a partial file other than those in `known` has bytes in it; gives its name.
inline std::optional<std::string> AwaitCopyInProgress(const std::string& directory, RunnerProcess& run,
                                               const std::vector<std::string>& known = {})
{
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until && !run.Ended();) {
        for (const std::string& name : PartialsIn(directory)) {
            std::error_code ignored;
            if (std::find(known.begin(), known.end(), name) == known.end()
                && std::filesystem::file_size(directory + "/" + name, ignored) > 0 && !ignored)
                return name;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
}

} // namespace testing_support
