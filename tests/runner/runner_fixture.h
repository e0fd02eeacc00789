// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <regex>
#include <sstream>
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

// The output of a run with what differs from one run to the next put as <when> and <taken>: the
// local date and time that its first line tells, and the time that its totals say it took.
inline std::string Timeless(const std::string& out)
{
    static const std::regex first(R"(((Running|Checking|Verifying) .* on )\d{4}-\d\d-\d\d at \d\d:\d\d:\d\d [+-]\d{4})");
    static const std::regex totals(R"((Totals: .* copied in ).*)");
    std::istringstream lines(out);
    std::string timeless, line;
    for (bool firstLine = true; std::getline(lines, line); firstLine = false) {
        if (firstLine)
            line = std::regex_replace(line, first, "$1<when>");
        timeless += std::regex_replace(line, totals, "$1<taken>");
        if (!lines.eof())
            timeless += '\n';
    }
    return timeless;
}

// The first line of a run of the script `name`, or of a check ("Checking") or a verify
// ("Verifying"), as Timeless puts it.
inline std::string Began(const std::string& name, bool restore = false, const std::string& doing = "Running")
{
    return doing + " " + name + (restore ? " (restore)" : " (backup)") + " on <when>\n";
}

// The totals line of a run, as Timeless puts it.
inline std::string Totals(int copied, int upToDate, int notCopied, long long bytes)
{
    return "Totals: " + std::to_string(copied) + (copied == 1 ? " file" : " files") + " copied, " + std::to_string(upToDate)
        + " up to date, " + std::to_string(notCopied) + " not copied, " + std::to_string(bytes)
        + (bytes == 1 ? " byte" : " bytes") + " copied in <taken>\n";
}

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
