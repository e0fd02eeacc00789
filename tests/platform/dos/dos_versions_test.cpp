// SPDX-License-Identifier: GPL-3.0-or-later
// The folder of versions on the host side: only its owner's regular files are versions, and every
// look and removal goes through its descriptor, so that a folder swapped for a link never sends one
// elsewhere.
#include "platform/dos/posix/places.h"
#include "platform/dos/posix/version_folders.h"
#include "tests/support/dos_fixture.h"

#include <filesystem>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

class DosVersionsTest : public DosTest {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        WriteFile(Folder() + "/a.txt", "the file");
        MakeDirs(Versions());
        fs::permissions(Versions(), fs::perms::owner_all, fs::perm_options::replace);
        WriteFile(Versions() + "/" + Kept, "kept");
        ASSERT_FALSE(posix::reachPlace(Folder() + "/a.txt", place_));
    }

    std::string Folder() const { return Root() + "/d"; }
    std::string Versions() const { return Folder() + "/.tervane-versions"; }
    static constexpr const char* Kept = "a.txt.2027-01-02T084700Z.1";

    posix::Place place_;
};

// Swapped for a link to another folder after it was opened (between a run's listing and its
// removal), the folder of versions still takes the removal itself; opened as a link, it is refused.
TEST_F(DosVersionsTest, AFolderSwappedForALinkSendsNoRemovalElsewhere)
{
    const std::string elsewhere = Root() + "/elsewhere";
    WriteFile(elsewhere + "/" + Kept, "another folder's");

    posix::VersionFolder folder;
    ASSERT_FALSE(posix::VersionFolder::open(place_, false, folder));
    const std::vector<posix::Version> versions = folder.list();
    ASSERT_EQ(versions.size(), 1u);
    fs::rename(Versions(), Folder() + "/moved");
    fs::create_directory_symlink(elsewhere, Versions());

    EXPECT_TRUE(folder.remove(versions[0]));
    EXPECT_EQ(ReadFile(elsewhere + "/" + Kept), "another folder's");
    EXPECT_FALSE(Exists(Folder() + "/moved/" + Kept));

    posix::VersionFolder linked;
    EXPECT_TRUE(posix::VersionFolder::open(place_, false, linked)) << "a link is no folder of versions";
    posix::pruneVersions({Folder()}, 4102444800); // in 2100, when every version is too old
    EXPECT_EQ(ReadFile(elsewhere + "/" + Kept), "another folder's");
}

// In the folder, links, folders and files of another user are no versions, whatever their names.
TEST_F(DosVersionsTest, OnlyTheOwnersRegularFilesAreVersions)
{
    const std::string elsewhere = Root() + "/elsewhere/a.txt";
    WriteFile(elsewhere, "another folder's");
    fs::create_symlink(elsewhere, Versions() + "/a.txt.2027-01-02T084700Z.2");
    MakeDirs(Versions() + "/a.txt.2027-01-02T084700Z.3");
    if (geteuid() == 0) {
        WriteFile(Versions() + "/a.txt.2027-01-02T084700Z.4", "planted");
        ASSERT_EQ(chown((Versions() + "/a.txt.2027-01-02T084700Z.4").c_str(), 4242, 4242), 0);
    }

    posix::VersionFolder folder;
    ASSERT_FALSE(posix::VersionFolder::open(place_, false, folder));
    const std::vector<posix::Version> versions = folder.list("a.txt");
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].name, Kept);
}

} // namespace
} // namespace testing_support
