// SPDX-License-Identifier: GPL-3.0-or-later
// A backup of 2000 files over older copies, killed with SIGKILL at twenty random moments of its
// run: every to-file is always its whole previous copy with its old stamp or a whole new copy with
// the source's stamp, every version kept of a replaced copy is that whole copy, a leftover of an
// interrupted copy lasts only until the next run, and the next run finishes the job.
#include "tests/backup/backup_fixture.h"
#include "tests/support/runner_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr int kKillPoints = 20;
const char* const kPartialSuffix = ".tervane-partial";

struct Pair {
    std::string name; // as the run prints it and as the host holds it
    std::string source;
    std::string target;
    Stamp sourceStamp;
    std::string oldCopy;
    Stamp oldStamp;
};

// The runs are the built runner's; the backup fixture gives them their drive D: and UTC.
class KillTest : public BackupTest {
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        LayOutFiles();
    }

    std::string Backups() const { return DriveD() + "/BAK"; }
    std::string ErrPath() const { return Root() + "/run.err"; }
    std::string OutPath() const { return Root() + "/run.out"; }

    static bool IsPartialOf(const std::string& name, const std::string& toName)
    {
        return name.starts_with("." + toName + ".") && name.ends_with(kPartialSuffix);
    }

    // Checks every to-file; gives how many hold the new copy. The copies are always the first
    // entries of the script, since a run goes over them in order.
    int CheckToFiles(const std::string& when)
    {
        int copies = 0;
        bool previousSeen = false;
        for (const Pair& pair : pairs_) {
            ++checked_;
            std::error_code error;
            std::uintmax_t size = fs::file_size(pair.target, error);
            if (error) {
                ADD_FAILURE() << when << ": " << pair.name << " has lost its previous copy";
                continue;
            }
            Stamp stamp = StampOf(pair.target);
            if (size == pair.oldCopy.size() && ReadFile(pair.target) == pair.oldCopy) {
                EXPECT_EQ(stamp, pair.oldStamp) << when << ": the previous copy of " << pair.name;
                previousSeen = true;
                continue;
            }
            if (FirstDifference(pair.source, pair.target) != -1) {
                ADD_FAILURE() << when << ": " << pair.name << " is neither its previous copy nor a whole new one ("
                              << size << " bytes)";
                continue;
            }
            EXPECT_EQ(stamp, pair.sourceStamp) << when << ": the new copy of " << pair.name;
            EXPECT_FALSE(previousSeen) << when << ": " << pair.name << " was copied before an entry above it";
            ++copies;
        }
        return copies;
    }

    // Anything beside the to-files is a leftover of an interrupted copy, and only of a to-file
    // that still holds its previous copy.
    void CheckLeftovers(const std::string& when, int copies)
    {
        std::map<std::string, int> entryOf;
        for (int i = 0; i < kFiles; ++i)
            entryOf[pairs_[i].name] = i;
        for (const std::string& name : NamesIn(Backups())) {
            if (entryOf.count(name))
                continue;
            // ".F123.DAT.1a2b3c4d.tervane-partial" is a leftover of F123.DAT.
            const std::size_t end = name.find(".DAT.");
            auto found = end == std::string::npos ? entryOf.end() : entryOf.find(name.substr(1, end + 3));
            if (found == entryOf.end() || !IsPartialOf(name, found->first))
                ADD_FAILURE() << when << ": a stray file " << name;
            else
                EXPECT_GE(found->second, copies) << when << ": " << name << " beside a finished copy";
        }
    }

    // Every version is whole: the previous copy that a run replaced, with its stamp.
    void CheckVersions(const std::string& when)
    {
        std::map<std::string, const Pair*> pairOf;
        for (const Pair& pair : pairs_)
            pairOf[pair.name] = &pair;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(Backups() + "/.tervane-versions", ignored)) {
            ++versionsChecked_;
            const std::string name = entry.path().filename().string();
            // "F123.DAT.2027-01-02T094700" or "F123.DAT.2027-01-02T094700-2"
            const auto found = pairOf.find(name.substr(0, name.find(".DAT.") + 4));
            if (found == pairOf.end()) {
                ADD_FAILURE() << when << ": a stray version " << name;
                continue;
            }
            EXPECT_TRUE(ReadFile(entry.path().string()) == found->second->oldCopy)
                << when << ": the version " << name << " is not the whole previous copy";
            EXPECT_EQ(StampOf(entry.path().string()), found->second->oldStamp) << when << ": " << name;
        }
    }

    // Puts every to-file back to its previous copy and stamp.
    void ResetToFiles()
    {
        for (const Pair& pair : pairs_)
            WriteStampedFile(pair.target, pair.oldCopy, pair.oldStamp);
    }

    std::vector<Pair> pairs_;
    int checked_ = 0;
    int versionsChecked_ = 0;

private:
    void LayOutFiles()
    {
        // Small files around the transfer chunk of 32767 bytes, empty ones among them, and now and
        // then one of a mebibyte that takes a while to copy.
        const std::size_t lengths[] = {0, 1, 517, 4096, 16384, 16384, 32767, 32768, 40000, 65534};
        std::vector<Entry> entries;
        for (int i = 0; i < kFiles; ++i) {
            Pair pair;
            char name[16];
            std::snprintf(name, sizeof name, "F%03d.DAT", i);
            pair.name = name;
            pair.source = DriveC() + "/SRC/" + pair.name;
            pair.target = Backups() + "/" + pair.name;
            std::size_t length = i % 250 == 125 ? (1u << 20) + std::size_t(i) : lengths[i % 10] + std::size_t(i % 3);
            pair.sourceStamp = MakeStamp(2019 + i % 3, 1 + i % 12, 1 + i % 28, i % 24, (i * 7) % 60, (i * 2) % 60);
            pair.oldStamp = MakeStamp(2001 + i % 5, 1 + (i + 3) % 12, 1 + (i + 9) % 28, (i + 5) % 24, i % 60, 0);
            // Some previous copies are longer than the new ones, so a copy cut short shows too.
            pair.oldCopy = PatternBytes(i % 9 == 0 ? 50000 : 100 + std::size_t(i), 7000 + unsigned(i));
            WriteStampedFile(pair.source, PatternBytes(length, unsigned(i) + 1), pair.sourceStamp);
            entries.push_back({"C:\\SRC\\" + pair.name, "D:\\BAK\\" + pair.name});
            pairs_.push_back(std::move(pair));
        }
        WriteScriptFile("NIGHTLY.TVS", ScriptText(entries));
    }
};

TEST_F(KillTest, NoKillLeavesAPartialToFileOrLosesAPreviousCopy)
{
    std::vector<std::string> names;
    for (const Pair& pair : pairs_)
        names.push_back(pair.name);
    std::sort(names.begin(), names.end());
    // Runs to the end; the to-files are then all new copies and nothing else is left. Gives the
    // time the run took.
    const auto completes = [&](const std::string& when, const char* outcome) {
        const auto started = std::chrono::steady_clock::now();
        RunnerOutcome run = RunnerProcess({"NIGHTLY"}, OutPath(), ErrPath()).Wait();
        const auto runTime = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.exitCode, 0) << when << ": " << run.err;
        // The totals follow the outcome.
        EXPECT_TRUE(run.out.substr(0, run.out.rfind("Totals: ")).ends_with(outcome)) << when << ": " << run.out.substr(run.out.size() > 200 ? run.out.size() - 200 : 0);
        EXPECT_EQ(run.err, "") << when;
        EXPECT_EQ(CheckToFiles(when), kFiles);
        std::vector<std::string> extra;
        for (const std::string& name : NamesIn(Backups()))
            if (!std::binary_search(names.begin(), names.end(), name))
                extra.push_back(name);
        EXPECT_EQ(extra, std::vector<std::string>{}) << when << ": every leftover is gone";
        return runTime;
    };

    // A whole run first, to spread the kills over the time a run takes.
    ResetToFiles();
    const auto runTime = completes("the first run", "\nTervane Backup: BACKUP Complete!\n");

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count());
    int killedMidway = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        ResetToFiles();
        const std::chrono::microseconds delay(moment(random));
        const std::string when = "kill " + std::to_string(point + 1) + " after " + std::to_string(delay.count())
                               + " us (seed " + std::to_string(seed) + ")";
        SCOPED_TRACE(when);

        RunnerProcess run({"NIGHTLY"}, OutPath(), ErrPath());
        ASSERT_TRUE(run.Started());
        std::this_thread::sleep_for(delay);
        run.Kill();
        RunnerOutcome outcome = run.Wait();
        if (outcome.exitCode != 128 + SIGKILL) {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
        }

        const int copies = CheckToFiles(when);
        CheckLeftovers(when, copies);
        CheckVersions(when);
        if (copies > 0 && copies < kFiles)
            ++killedMidway;
        completes(when + ", the next run", copies == kFiles ? "\nTervane Backup: All Files Up To Date - Nothing BACKED Up!\n"
                                                             : "\nTervane Backup: BACKUP Complete!\n");
    }

    std::cout << "kills: " << kKillPoints << " over a run of "
              << std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count() << " ms (" << killedMidway
              << " with part of the files copied; seed " << seed << "), to-files checked: " << checked_
              << ", versions checked: " << versionsChecked_ << std::endl;
    EXPECT_GT(versionsChecked_, 0) << "the runs replaced older copies, which they keep as versions";
    RecordProperty("kill_points_tried", kKillPoints);
    RecordProperty("to_files_checked", checked_);
}

} // namespace
} // namespace testing_support
