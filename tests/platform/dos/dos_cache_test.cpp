// SPDX-License-Identifier: GPL-3.0-or-later
// The cache of directory scans: every change to a directory's entries is seen, whether the
// kernel reports it or only the directory's times tell of it.
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/dircache.h"
#include "tests/support/fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <thread>

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using posix::Descriptor;
using posix::DirectoryCache;
using posix::DirectoryListing;

// A listing that follows names coming and going answers every look-up as a fresh scan of the same
// names would, through a long random series that keeps making and breaking names that differ only
// in case.
TEST(DirectoryListingTest, FollowsNamesComingAndGoing)
{
    const std::vector<std::string> pool = {"a", "A", "b", "B", "ab", "AB", "Ab", "aB", "c", "é", "É"};
    std::vector<std::string> present = {"a", "AB", "c"};
    DirectoryListing listing(present);
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        const std::string& name = pool[random() % pool.size()];
        const bool adding = random() % 2;
        const auto at = std::find(present.begin(), present.end(), name);
        if (adding) {
            listing.add(name);
            if (at == present.end())
                present.push_back(name);
        } else {
            listing.remove(name);
            if (at != present.end())
                present.erase(at);
        }
        for (const std::string& typed : pool) {
            const DirectoryListing fresh(present);
            std::string_view expectedName;
            std::string_view gotName;
            const DirectoryListing::Match expected = fresh.lookup(typed, expectedName);
            ASSERT_EQ(listing.lookup(typed, gotName), expected) << "step " << step << ", " << typed;
            if (expected == DirectoryListing::Match::Found) {
                ASSERT_EQ(gotName, expectedName) << "step " << step << ", " << typed;
            }
        }
        ASSERT_EQ(listing.names().size(), present.size());
    }
}

// A look-up in a listing: the names it was given, those then removed, and what a name typed finds.
struct LookupCase {
    std::string name;
    std::vector<std::string> names;
    std::vector<std::string> removed;
    std::string typed;
    DirectoryListing::Match match;
    std::string found; // for Found
};

std::vector<std::string> Numbered(const std::string& pattern, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, pattern.c_str(), i);
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> With(std::vector<std::string> names, const std::vector<std::string>& more)
{
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

class DirectoryListingLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DirectoryListingLookupTest, FindsTheExactNameElseTheOneThatDiffersInCaseOnly)
{
    const LookupCase& c = GetParam();
    DirectoryListing listing(c.names);
    for (const std::string& name : c.removed)
        listing.remove(name);
    std::string_view found;
    ASSERT_EQ(listing.lookup(c.typed, found), c.match);
    if (c.match == DirectoryListing::Match::Found) {
        EXPECT_EQ(found, c.found);
    }
    EXPECT_EQ(listing.size(), c.names.size() - c.removed.size());
}

using Match = DirectoryListing::Match;
const std::vector<std::string> Many = Numbered("file-%05d.dat", 6000);
const std::vector<std::string> ManyRemoved = Numbered("file-%05d.dat", 5000);

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryListingLookupTest,
    ::testing::Values(
        LookupCase{"OneNameInAnotherCase", {"readme.txt"}, {}, "README.TXT", Match::Found, "readme.txt"},
        LookupCase{"TheExactNameAmongTwins", {"readme", "README", "Readme"}, {}, "Readme", Match::Found, "Readme"},
        LookupCase{"TwinsAndNoExactName", {"readme", "Readme"}, {}, "README", Match::Ambiguous, ""},
        LookupCase{"ATwinGoneLeavesTheOther", {"readme", "Readme"}, {"Readme"}, "README", Match::Found, "readme"},
        LookupCase{"TheExactNameGoneLeavesItsTwin", {"readme", "README"}, {"README"}, "README", Match::Found, "readme"},
        LookupCase{"ANameThatOnlyBeginsAlike", {"abcd", "ab"}, {}, "ABC", Match::Missing, ""},
        LookupCase{"ANameGone", {"notes.txt", "other.txt"}, {"notes.txt"}, "NOTES.TXT", Match::Missing, ""},
        LookupCase{"LettersBeyondAsciiKeepTheirCase", {"\xc3\xa9t\xc3\xa9"}, {}, "\xc3\x89T\xc3\x89", Match::Missing, ""},
        LookupCase{"LettersBeyondAsciiMatchThemselves", {"\xc3\xa9t\xc3\xa9"}, {}, "\xc3\xa9T\xc3\xa9", Match::Found, "\xc3\xa9t\xc3\xa9"},
        LookupCase{"AmongThousands", With(Many, {"FILE-01234.DAT"}), {}, "File-01234.dat", Match::Ambiguous, ""},
        LookupCase{"AmongThousandsTheExactOne", With(Many, {"FILE-01234.DAT"}), {}, "FILE-01234.DAT", Match::Found, "FILE-01234.DAT"},
        LookupCase{"AfterMostAreRemoved", Many, ManyRemoved, "FILE-05555.DAT", Match::Found, "file-05555.dat"},
        LookupCase{"AfterMostAreRemovedTheRemovedOne", Many, ManyRemoved, "FILE-04999.DAT", Match::Missing, ""}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

class DirectoryCacheTest : public ::testing::TestWithParam<DirectoryCache::Checking> {
protected:
    // Whether the cache finds `name` in the directory, as a resolution would ask it.
    bool Finds(DirectoryCache& cache, const std::string& name)
    {
        cache.sync();
        const DirectoryListing* listing = cache.listing(dir_.path());
        std::string_view hostName;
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

TEST_P(DirectoryCacheTest, ADirectoryBelowThatIsReplacedIsScannedAnew)
{
    DirectoryCache cache(GetParam());
    WriteFile(In("sub/old.txt"), "old");
    EXPECT_TRUE(Finds(cache, "SUB"));
    const DirectoryListing* below = cache.listing(In("sub"));
    std::string_view hostName;
    ASSERT_TRUE(below && below->lookup("OLD.TXT", hostName) == DirectoryListing::Match::Found);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    fs::rename(In("sub"), In("gone"));
    WriteFile(In("sub/new.txt"), "new");
    EXPECT_TRUE(Finds(cache, "GONE"));
    below = cache.listing(In("sub"));
    ASSERT_TRUE(below);
    EXPECT_EQ(below->lookup("OLD.TXT", hostName), DirectoryListing::Match::Missing);
    EXPECT_EQ(below->lookup("NEW.TXT", hostName), DirectoryListing::Match::Found);
}

// A link pointed elsewhere leads to the other directory's scan: below a scanned directory, where a
// watch sees the link change, and as the first directory of a path, where no watch covers it.
TEST_P(DirectoryCacheTest, ALinkPointedElsewhereLeadsToTheOtherScan)
{
    DirectoryCache cache(GetParam());
    WriteFile(In("a/in-a.txt"), "a");
    WriteFile(In("b/in-b.txt"), "b");
    fs::create_directory_symlink("a", In("below"));
    fs::create_directory_symlink(In("a"), dir_.path() + ".first");
    const auto finds = [&](const std::string& directory, const std::string& name) {
        cache.sync();
        const DirectoryListing* listing = cache.listing(directory);
        std::string_view hostName;
        return listing && listing->lookup(name, hostName) == DirectoryListing::Match::Found;
    };
    EXPECT_TRUE(Finds(cache, "BELOW"));
    EXPECT_TRUE(finds(In("below"), "IN-A.TXT"));
    EXPECT_TRUE(finds(dir_.path() + ".first", "IN-A.TXT"));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));

    fs::remove(In("below"));
    fs::create_directory_symlink("b", In("below"));
    fs::remove(dir_.path() + ".first");
    fs::create_directory_symlink(In("b"), dir_.path() + ".first");

    EXPECT_TRUE(Finds(cache, "BELOW"));
    EXPECT_TRUE(finds(In("below"), "IN-B.TXT"));
    EXPECT_FALSE(finds(In("below"), "IN-A.TXT"));
    EXPECT_TRUE(finds(dir_.path() + ".first", "IN-B.TXT"));
    EXPECT_FALSE(finds(dir_.path() + ".first", "IN-A.TXT"));
    fs::remove(dir_.path() + ".first");
}

// The stand-in's own changes are taken into the listing, and a change another program made in
// the meantime is seen all the same, though the directory's times then tell of both at once.
TEST_P(DirectoryCacheTest, FollowsItsOwnChangesAndStillSeesAnotherProgramsMadeMeanwhile)
{
    DirectoryCache cache(GetParam());
    WriteFile(In("kept.txt"), "1");
    EXPECT_TRUE(Finds(cache, "KEPT.TXT"));
    WriteFile(In("theirs.txt"), "another program's");
    fs::remove(In("kept.txt"));
    WriteFile(In("made.txt"), "the stand-in's");
    const Descriptor directory(open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    cache.changedNames(dir_.path(), directory.get(), {"made.txt"});
    EXPECT_TRUE(Finds(cache, "MADE.TXT"));
    fs::rename(In("made.txt"), In("moved.txt"));
    cache.changedNames(dir_.path(), directory.get(), {"made.txt", "moved.txt"});
    EXPECT_FALSE(Finds(cache, "MADE.TXT"));
    EXPECT_TRUE(Finds(cache, "MOVED.TXT"));
    // The other program's changes show once the stand-in has left the directory alone a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((!Finds(cache, "THEIRS.TXT") || Finds(cache, "KEPT.TXT")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Finds(cache, "THEIRS.TXT"));
    EXPECT_FALSE(Finds(cache, "KEPT.TXT"));
    EXPECT_TRUE(Finds(cache, "MOVED.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Checking, DirectoryCacheTest,
                         ::testing::Values(DirectoryCache::Checking::NotifyWherePossible, DirectoryCache::Checking::TimesOnly),
                         [](const auto& info) {
                             return info.param == DirectoryCache::Checking::TimesOnly ? std::string("TimesOnly")
                                                                                       : std::string("Notified");
                         });

} // namespace
} // namespace testing_support
