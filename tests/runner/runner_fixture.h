// tervane-run's tests: each has a home of its own with C: and D: mapped, and runs the built
// program with its output into files.
#pragma once

#include "tests/support/fixture.h"
#include "tests/support/runner_process.h"
#include "tests/support/script_text.h"

#include <optional>
#include <string>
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

} // namespace testing_support
