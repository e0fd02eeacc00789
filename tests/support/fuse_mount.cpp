// A FUSE mount for tests.
#include "tests/support/fuse_mount.h"

#include <cstdlib>
#include <sys/vfs.h>
#include <utility>

namespace testing_support {

namespace {

constexpr long FuseMagic = 0x65735546;
const char* const Options = "-o attr_timeout=30,entry_timeout=30";

} // namespace

FuseMount::FuseMount(std::string store, std::string mountPoint)
    : store_(std::move(store)), mountPoint_(std::move(mountPoint))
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
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0)
        return false;
    const std::string command = std::string("bindfs ") + Options + " " + store_ + " " + mountPoint_ + " >/dev/null 2>&1";
    struct statfs system {};
    mounted_ = std::system(command.c_str()) == 0 && statfs(mountPoint_.c_str(), &system) == 0
        && system.f_type == FuseMagic;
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
    (void)std::system(command.c_str());
    mounted_ = false;
}

} // namespace testing_support
