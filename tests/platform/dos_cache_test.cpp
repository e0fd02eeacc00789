// The cache of directory scans: every change to a directory's entries is seen, whether the
// kernel reports it or only the directory's times tell of it.
#include "platform/posix_dircache.h"
#include "tests/support/fixture.h"

#include <filesystem>
#include <thread>

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using posix::DirectoryCache;
using posix::DirectoryListing;

class DirectoryCacheTest : public ::testing::TestWithParam<DirectoryCache::Checking> {
protected:
    // Whether the cache finds `name` in the directory, as a resolution would ask it.
    bool Finds(DirectoryCache& cache, const std::string& name)
    {
        cache.sync();
        const DirectoryListing* listing = cache.listing(dir_.path());
        const std::string* hostName = nullptr;
        return listing && listing->lookup(name, hostName) == DirectoryListing::Match::Found;
    }

    std::string In(const std::string& name) const { return dir_.path() + "/" + name; }

    TempDir dir_;
};

TEST_P(DirectoryCacheTest, SeesEveryChangeToTheEntries)
{
    DirectoryCache cache(GetParam());
    WriteFile(In("first.txt"), "1");
    EXPECT_TRUE(Finds(cache, "FIRST.TXT"));
    // Right after the scan, within the same tick of the file system's clock.
    WriteFile(In("second.txt"), "2");
    EXPECT_TRUE(Finds(cache, "SECOND.TXT"));
    // Later, once the scan can be trusted by its times.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(Finds(cache, "SECOND.TXT"));
    fs::rename(In("second.txt"), In("third.txt"));
    EXPECT_FALSE(Finds(cache, "SECOND.TXT"));
    EXPECT_TRUE(Finds(cache, "THIRD.TXT"));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    fs::remove(In("third.txt"));
    EXPECT_FALSE(Finds(cache, "THIRD.TXT"));
    // A rewrite of a file leaves the scan as it is, and it is still right.
    WriteFile(In("first.txt"), "again");
    EXPECT_TRUE(Finds(cache, "FIRST.TXT"));
}

TEST_P(DirectoryCacheTest, ADirectoryReplacedIsScannedAnew)
{
    DirectoryCache cache(GetParam());
    WriteFile(In("old.txt"), "old");
    EXPECT_TRUE(Finds(cache, "OLD.TXT"));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const std::string kept = dir_.path() + ".kept";
    fs::rename(dir_.path(), kept);
    WriteFile(In("new.txt"), "new");
    EXPECT_FALSE(Finds(cache, "OLD.TXT"));
    EXPECT_TRUE(Finds(cache, "NEW.TXT"));
    fs::remove_all(kept);
}

INSTANTIATE_TEST_SUITE_P(Checking, DirectoryCacheTest,
                         ::testing::Values(DirectoryCache::Checking::NotifyWherePossible, DirectoryCache::Checking::TimesOnly),
                         [](const auto& info) {
                             return info.param == DirectoryCache::Checking::TimesOnly ? std::string("TimesOnly")
                                                                                       : std::string("Notified");
                         });

} // namespace
} // namespace testing_support
