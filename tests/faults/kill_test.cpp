// A backup of 500 files killed with SIGKILL at twenty points of its run: every to-file is always
// its whole previous copy with its old stamp or a whole new copy with the source's stamp, a
// leftover of an interrupted copy lasts only until the next run, and a last run finishes the job.
#include "tests/backup/backup_fixture.h"
#include "tests/support/runner_process.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 500;
constexpr int kKillPoints = 20;
const char* const kPartialSuffix = ".tervane-partial";

struct Pair {
    std::string name; // as the run prints it and as the host holds it
    std::string source;
    std::string target;
    Stamp sourceStamp;
    std::string oldCopy;
    Stamp oldStamp;
    bool large = false;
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

    // The entries at which the runs are killed, spread over the script; most of them are files of
    // a few mebibytes, so that the kill lands while the file is being copied.
    static int KillEntry(int point) { return 12 + 24 * point; }
    static bool IsLarge(int entry) { return entry % 24 == 12 && (entry / 24) % 3 != 2; }

    std::string PairLine(int entry) const
    {
        return "C:\\SRC\\" + pairs_[entry].name + " -> D:\\BAK\\" + pairs_[entry].name;
    }
    // The partial file of an entry's to-file, when there is one: its name is the to-file's, a tag
    // of its own and the suffix.
    std::optional<std::string> PartialOf(int entry) const
    {
        for (const std::string& name : NamesIn(Backups()))
            if (IsPartialOf(name, pairs_[entry].name))
                return Backups() + "/" + name;
        return std::nullopt;
    }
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

    std::vector<Pair> pairs_;
    int checked_ = 0;

private:
    void LayOutFiles()
    {
        // Lengths around the transfer chunk of 32767 bytes, empty files among them.
        const std::size_t lengths[] = {0, 1, 517, 4096, 32767, 32768, 65534, 70000, 100000, 180000};
        std::vector<Entry> entries;
        for (int i = 0; i < kFiles; ++i) {
            Pair pair;
            char name[16];
            std::snprintf(name, sizeof name, "F%03d.DAT", i);
            pair.name = name;
            pair.source = DriveC() + "/SRC/" + pair.name;
            pair.target = Backups() + "/" + pair.name;
            pair.large = IsLarge(i);
            std::size_t length = pair.large ? (2u << 20) + std::size_t(i) * 4099 : lengths[i % 10] + std::size_t(i % 3);
            pair.sourceStamp = MakeStamp(2019 + i % 3, 1 + i % 12, 1 + i % 28, i % 24, (i * 7) % 60, (i * 2) % 60);
            pair.oldStamp = MakeStamp(2001 + i % 5, 1 + (i + 3) % 12, 1 + (i + 9) % 28, (i + 5) % 24, i % 60, 0);
            // Some previous copies are longer than the new ones, so a copy cut short shows too.
            pair.oldCopy = PatternBytes(i % 9 == 0 ? 200000 : 100 + std::size_t(i), 7000 + unsigned(i));
            WriteStampedFile(pair.source, PatternBytes(length, unsigned(i) + 1), pair.sourceStamp);
            WriteStampedFile(pair.target, pair.oldCopy, pair.oldStamp);
            entries.push_back({"C:\\SRC\\" + pair.name, "D:\\BAK\\" + pair.name});
            pairs_.push_back(std::move(pair));
        }
        WriteScriptFile("NIGHTLY.TVS", ScriptText(entries));
    }
};

TEST_F(KillTest, NoKillLeavesAPartialToFileOrLosesAPreviousCopy)
{
    int killedRuns = 0;
    int midCopy = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        const int entry = KillEntry(point);
        const Pair& pair = pairs_[entry];
        const std::string when = "kill point " + std::to_string(point + 1) + " at " + pair.name;
        SCOPED_TRACE(when);

        RunnerProcess run({"NIGHTLY"}, "", ErrPath());
        ASSERT_TRUE(run.Started());
        bool reached = false;
        // The line of the entry before is written once that one is done, as this one is shown.
        while (std::optional<std::string> line = run.ReadLine())
            if (line->starts_with(PairLine(entry - 1) + "  [")) {
                reached = true;
                break;
            }
        ASSERT_TRUE(reached) << "the run ended before it reached " << pair.name << ":\n" << run.Wait().out;
        // That line comes before this entry's copy; for a large file the kill waits until the copy
        // has begun to write, so that it lands in the middle of it.
        if (pair.large) {
            const auto written = [&] {
                std::error_code error;
                const std::optional<std::string> partial = PartialOf(entry);
                return partial && fs::file_size(*partial, error) > 0 && !error;
            };
            while (!run.Ended() && !written() && StampOf(pair.target) != pair.sourceStamp)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        run.Kill();
        RunnerOutcome outcome = run.Wait();
        if (outcome.exitCode == 128 + SIGKILL)
            ++killedRuns;
        else
            EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
        if (PartialOf(entry))
            ++midCopy;

        int copies = CheckToFiles(when);
        EXPECT_GE(copies, entry) << "every entry above the kill point was copied";
        CheckLeftovers(when, copies);
    }

    RunnerOutcome last = RunnerProcess({"NIGHTLY"}, OutPath(), ErrPath()).Wait();
    EXPECT_EQ(last.exitCode, 0) << last.err;
    EXPECT_TRUE(last.out.ends_with("\nTervane Backup: BACKUP Complete!\n")) << last.out.substr(last.out.size() > 200 ? last.out.size() - 200 : 0);
    EXPECT_EQ(last.err, "");
    EXPECT_EQ(CheckToFiles("after the last run"), kFiles);
    std::vector<std::string> names;
    for (const Pair& pair : pairs_)
        names.push_back(pair.name);
    EXPECT_EQ(NamesIn(Backups()), names) << "every leftover is gone";

    RunnerOutcome again = RunnerProcess({"NIGHTLY"}, OutPath(), ErrPath()).Wait();
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.ends_with("\nTervane Backup: All Files Up To Date - Nothing BACKED Up!\n"))
        << "every copy carries its source's stamp";

    std::cout << "kill points tried: " << kKillPoints << " (" << killedRuns << " killed a run, " << midCopy
              << " in the middle of a copy), to-files checked: " << checked_ << std::endl;
    RecordProperty("kill_points_tried", kKillPoints);
    RecordProperty("to_files_checked", checked_);
}

} // namespace
} // namespace testing_support
