// SPDX-License-Identifier: GPL-3.0-or-later
// A FUSE mount for tests.
#include "tests/support/fuse_mount.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace testing_support {

namespace {

constexpr long FuseMagic = 0x65735546;
const char* const Options = "-o attr_timeout=30,entry_timeout=30";

} // namespace

FuseMount::FuseMount(std::string store, std::string mountPoint, Kind kind)
    : store_(std::move(store)), mountPoint_(std::move(mountPoint)), kind_(kind)
{
}

FuseMount::~FuseMount()
{
    if (mounted_)
        Unmount();
}

bool FuseMount::Mount()
{
    Unmount();
    const char* const needs = kind_ == Kind::Bindfs ? "command -v bindfs" : "/usr/bin/python3 -c 'import fusepy'";
    if (access("/dev/fuse", R_OK | W_OK) != 0 || std::system((std::string(needs) + " >/dev/null 2>&1").c_str()) != 0)
        return false;
    const std::string daemon = kind_ == Kind::Bindfs
        ? std::string("bindfs ") + Options
        : std::string("/usr/bin/python3 ") + TERVANE_SOURCE_DIR + "/tests/support/linkless_drive.py"
            + (kind_ == Kind::FolderSyncFails     ? " --folder-sync-fails"
                   : kind_ == Kind::FileSyncFailsOnce ? " --file-sync-fails-once"
                   : kind_ == Kind::FoldsCase         ? " --fold-case"
                                                      : "");
    const std::string command = daemon + " " + store_ + " " + mountPoint_ + " >/dev/null 2>&1";
    // A mount point let go of lazily may take a moment on a busy machine before it takes another.
    for (int attempt = 0; attempt < 10 && !mounted_; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        struct statfs system {};
        mounted_ = std::system(command.c_str()) == 0 && statfs(mountPoint_.c_str(), &system) == 0
            && system.f_type == FuseMagic;
    }
    return mounted_;
}

bool FuseMount::EndDaemon()
{
    const std::string command = std::string("pkill -f -x 'bindfs ") + Options + " " + store_ + " " + mountPoint_ + "'";
    return std::system(command.c_str()) == 0;
}

void FuseMount::Unmount()
{
    const std::string command =
        "fusermount3 -u -z " + mountPoint_ + " 2>/dev/null || umount -l " + mountPoint_ + " 2>/dev/null";
    // Nothing is left to do where neither could let the mount go: the test's folder goes with it.
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "fuse_mount: %s was not let go\n", mountPoint_.c_str());
    mounted_ = false;
}

} // namespace testing_support
