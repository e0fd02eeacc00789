// SPDX-License-Identifier: GPL-3.0-or-later
// A save that the disk itself refuses: the Windows directory on a file system that is full or
// read-only, or a script file that may not grow as large as the save makes it. The save says so,
// the entries stay on screen and unsaved, the script file is as it was, and a save once the disk
// takes it again writes every entry. (A Windows directory that is no directory, a read-only script
// file and a value that cannot be written are the scripts tests' SaveFailureTest.)
#include "tests/backup/files.h"
#include "tests/support/script_fixture.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

enum class Refusal { FileSizeLimit, FullDisk, ReadOnlyFileSystem };

struct RefusalCase {
    const char* name;
    Refusal refusal;
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

const std::vector<Entry> kStored = {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}};
const char* const kFailure = "WEEKLY could not be saved: the script file in the Windows directory could not be "
                             "written. Nothing has been changed.";

class SaveFaultTest : public ScriptTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // A file system of its own for the Windows directory: only root may mount one, so elsewhere
        // these cases cannot be made and are skipped. The file size limit holds for everyone.
        if (GetParam().refusal != Refusal::FileSizeLimit) {
            tmpfs_.emplace(WindowsDir(), "64k");
            if (!tmpfs_->Mounted())
                GTEST_SKIP() << "a small tmpfs can be mounted only by root";
        }
    }

    void TearDown() override
    {
        Allow();
        ScriptTest::TearDown();
        tmpfs_.reset();
    }

    void Refuse()
    {
        switch (GetParam().refusal) {
        case Refusal::FileSizeLimit:
            // The kernel holds every process, root's too, to its file size limit.
            limit_.emplace(4096);
            break;
        case Refusal::FullDisk: {
            int fd = open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            std::string block(4096, 'f');
            while (write(fd, block.data(), block.size()) > 0) {
            }
            close(fd);
            break;
        }
        case Refusal::ReadOnlyFileSystem:
            ASSERT_EQ(mount(nullptr, WindowsDir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
            break;
        }
        refused_ = true;
    }

    void Allow()
    {
        if (!refused_)
            return;
        refused_ = false;
        switch (GetParam().refusal) {
        case Refusal::FileSizeLimit:
            limit_.reset();
            break;
        case Refusal::FullDisk:
            fs::remove(Filler());
            break;
        case Refusal::ReadOnlyFileSystem:
            EXPECT_EQ(mount(nullptr, WindowsDir().c_str(), nullptr, MS_REMOUNT, nullptr), 0);
            break;
        }
    }

private:
    std::string Filler() const { return WindowsDir() + "/FILLER"; }

    std::optional<TmpfsMount> tmpfs_;
    bool refused_ = false;
    std::optional<FileSizeLimit> limit_;
};

TEST_P(SaveFaultTest, IsReportedAndLosesNothing)
{
    const std::string stored = ScriptText(kStored) + "\r\n[NOTES]\r\nKept=yes\r\n";
    WriteScriptFile("WEEKLY.TVS", stored);
    StartDialog();
    OpenStored("WEEKLY");
    // Enough entries that the new file is larger than the old one and than the size limit.
    std::vector<Entry> added;
    for (int i = 0; i < 200; ++i)
        added.push_back({"C:\\DATA\\FILE" + std::to_string(i) + ".TXT", "D:\\BAK\\FILE" + std::to_string(i) + ".TXT"});
    AddRows(added);
    SetText(IDC_SOURCEFILE, "C:\\X.TXT");
    SetText(IDC_TARGETPATH, "D:\\");
    ScriptState before = State();

    Refuse();
    Answer(IDOK);
    Click(IDC_SAVE);
    Allow();

    ExpectLastBox(kFailure, MB_ICONSTOP);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(State(), before) << "the entries are still there, and still unsaved";
    PumpMessages(); // nothing of the failed save is written later either
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), stored);
    EXPECT_EQ(NamesIn(WindowsDir()), std::vector<std::string>{"WEEKLY.TVS"}) << "no leftover beside the script";

    // Once the disk takes it, the same entries are saved; other sections are kept.
    Click(IDC_SAVE);
    EXPECT_EQ(Shown().size(), 1u) << Shown().back().text;
    ExpectFlags(1, 0);
    Sections sections = ParseSections(ScriptFile("WEEKLY.TVS"));
    EXPECT_TRUE(std::count(sections.begin(), sections.end(), Sections::value_type{"[NOTES]", {"Kept=yes"}}) == 1);
    Click(IDC_OPEN);
    EXPECT_EQ(Rows(IDC_SOURCELIST), before.sources);
    EXPECT_EQ(Rows(IDC_TARGETLIST), before.targets);
}

INSTANTIATE_TEST_SUITE_P(Refusals, SaveFaultTest,
                         ::testing::Values(RefusalCase{"FileSizeLimit", Refusal::FileSizeLimit},
                                           RefusalCase{"FullDisk", Refusal::FullDisk},
                                           RefusalCase{"ReadOnlyFileSystem", Refusal::ReadOnlyFileSystem}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace testing_support
