// SPDX-License-Identifier: GPL-3.0-or-later
// A FUSE mount for tests: bindfs over a folder, with the attributes the kernel is told kept for
// half a minute, as network file systems keep them, so that anything that trusts the kernel's
// cache shows.
#pragma once

#include "tests/support/fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace testing_support {

class FuseMount {
public:
    // bindfs, or a drive that has no hard links (tests/support/linkless_drive.py), also one whose
    // folders cannot be synced.
    enum class Kind { Bindfs, NoHardLinks, FolderSyncFails, FileSyncFailsOnce, FoldsCase };
    FuseMount(std::string store, std::string mountPoint, Kind kind = Kind::Bindfs);
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    // Mounts the store (after what is left of a mount whose daemon ended); false where FUSE
    // cannot be mounted here. Why, for a test to skip with.
    bool Mount();
    static const char* WhyNot() { return "bindfs or FUSE is not available here (no /dev/fuse, or no right to mount)"; }
    // Ends the daemon, as a mount goes away; the mount point is left unusable until Mount.
    bool EndDaemon();
    void Unmount();

private:
    std::string store_;
    std::string mountPoint_;
    Kind kind_;
    bool mounted_ = false;
};

// A test fixture `Base` (one of PlatformTest's) with drive E: a FUSE mount of Store() at Mount();
// the test is skipped where FUSE cannot be mounted.
template <typename Base>
class FuseDriveTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        MakeDirs(Store());
        MakeDirs(Mount());
        if (!mount_.Mount())
            GTEST_SKIP() << FuseMount::WhyNot();
        this->MapDrive('E', Mount());
    }

    void TearDown() override
    {
        mount_.Unmount();
        Base::TearDown();
    }

    std::string Store() const { return this->Root() + "/store"; }
    std::string Mount() const { return this->Root() + "/mount"; }

    FuseMount mount_{Store(), Mount()};
};

} // namespace testing_support
