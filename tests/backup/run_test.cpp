// SPDX-License-Identifier: GPL-3.0-or-later
// The OK command: which pairs are copied, the outcome and its order of boxes, and the closing.
#include "tests/backup/backup_fixture.h"

#include "backup/run_observer.h"

#include <chrono>
#include <functional>
#include <thread>
#include <sys/inotify.h>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

struct Box {
    std::string text;
    std::string caption = "Tervane Backup";
    UINT flags = MB_ICONINFORMATION;
};

class RunTest : public BackupTest {
protected:
    void ExpectShown(const std::vector<Box>& boxes)
    {
        ASSERT_EQ(Shown().size(), boxes.size()) << ::testing::PrintToString(ShownTexts());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            SCOPED_TRACE(boxes[i].text);
            EXPECT_EQ(Shown()[i].text, boxes[i].text);
            EXPECT_EQ(Shown()[i].caption, boxes[i].caption);
            EXPECT_EQ(Shown()[i].flags, boxes[i].flags);
            EXPECT_EQ(Shown()[i].owner, Dialog());
        }
    }

    void Run(const std::vector<Box>& boxes)
    {
        for (std::size_t i = 0; i < boxes.size(); ++i)
            Answer(IDOK);
        Click(IDC_RUN);
        ExpectShown(boxes);
    }

    // The stored script EDITED of C:\A.TXT, opened, with C:\B.TXT added to D:\ and not saved;
    // gives the stored file's text.
    std::string OpenEditedScript()
    {
        OpenScript("EDITED", {{"C:\\A.TXT", "D:\\A.TXT"}});
        std::string stored = ScriptFile("EDITED.TVS");
        SetText(IDC_SOURCEFILE, "C:\\B.TXT");
        SetText(IDC_TARGETPATH, "D:\\");
        Click(IDC_ADD);
        EXPECT_EQ(ScriptModified, 1);
        return stored;
    }

    // What a run leaves once it reached the entries.
    void ExpectClosed()
    {
        EXPECT_TRUE(Rows(IDC_SOURCELIST).empty());
        EXPECT_TRUE(Rows(IDC_TARGETLIST).empty());
        EXPECT_EQ(Text(IDC_SOURCEFILE), "");
        EXPECT_EQ(Text(IDC_TARGETPATH), "");
        EXPECT_EQ(ScriptOpen, 0);
        EXPECT_EQ(ScriptModified, 0);
    }
};

TEST_F(RunTest, NoScriptOpenShowsOnlyItsMessage)
{
    SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
    std::vector<std::string> browser = Rows(IDC_BROWSER);
    SetText(IDC_SOURCEFILE, "C:\\A.TXT");

    Run({{"Script Not Open!"}});

    EXPECT_EQ(CurrentCursor(), IDC_ARROW);
    EXPECT_EQ(Text(IDC_SOURCEFILE), "C:\\A.TXT");
    EXPECT_EQ(Rows(IDC_BROWSER), browser);
    EXPECT_EQ(CopyBuffer, nullptr);
}

TEST_F(RunTest, EmptyScriptShowsNoScriptEntriesAndStaysOpen)
{
    OpenScript("EMPTY", {});
    SetText(IDC_SOURCEFILE, "C:\\A.TXT");
    SetText(IDC_TARGETPATH, "D:\\");

    Run({{"No Script Entries"}});

    EXPECT_EQ(CurrentCursor(), IDC_ARROW);
    EXPECT_EQ(CopyBuffer, nullptr);
    EXPECT_EQ(ScriptOpen, 1);
    EXPECT_EQ(Text(IDC_SOURCEFILE), "C:\\A.TXT");
    Click(IDC_ADD);
    EXPECT_EQ(Rows(IDC_TARGETLIST), std::vector<std::string>{"D:\\A.TXT"});
}

TEST_F(RunTest, PairsAreCopiedExactlyWhenTheirStampsDiffer)
{
    struct Case {
        const char* name;
        bool restore;
        Stamp source;
        std::optional<Stamp> target; // none: the target file is missing
        bool copied;
    };
    const Case cases[] = {
        {"target missing", false, OLD, std::nullopt, true},
        {"only the time word differs", false, OLD, Stamp{OLD.date, WORD(OLD.time + 1)}, true},
        {"only the date word differs", false, OLD, Stamp{WORD(OLD.date + 1), OLD.time}, true},
        {"a target newer than its source is overwritten by Back Up", false, OLD, NEW, true},
        {"a source newer than its target is overwritten by Restore", true, NEW, OLD, true},
        {"equal stamps, Back Up", false, OLD, OLD, false},
        {"equal stamps, Restore", true, OLD, OLD, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = "K" + std::to_string(++n);
        std::string source = DriveC() + "/" + dir + "/A.TXT";
        std::string target = DriveD() + "/" + dir + "/A.TXT";
        WriteStampedFile(source, "source " + dir, c.source);
        MakeDirs(DriveD() + "/" + dir);
        if (c.target)
            WriteStampedFile(target, "target of " + dir + " with other bytes", *c.target);
        std::string before = c.target ? ReadFile(target) : "";
        OpenScript(dir, {{"C:\\" + dir + "\\A.TXT", "D:\\" + dir + "\\A.TXT"}});
        Direction(c.restore);

        const char* outcome = c.copied ? (c.restore ? "RESTORE Complete!" : "BACKUP Complete!")
                                       : (c.restore ? "All Files Up To Date - Nothing RESTORED!"
                                                    : "All Files Up To Date - Nothing BACKED Up!");
        Run({{outcome}});

        if (!c.copied) {
            EXPECT_EQ(ReadFile(target), before);
            EXPECT_EQ(StampOf(target), *c.target);
        } else if (c.restore) {
            EXPECT_EQ(ReadFile(source), before);
            EXPECT_EQ(StampOf(source), *c.target);
        } else {
            EXPECT_EQ(ReadFile(target), "source " + dir);
            EXPECT_EQ(StampOf(target), c.source);
        }
        ExpectClosed();
        ClearShown();
    }
}

// Times that the stamp words cannot tell apart, before 1980 and after 2107, where each reads as
// that limit. Regression: a source dated 1975 and later changed and dated 1976 was up to date for
// ever.
TEST_F(RunTest, ChangesOutsideTheYearsOfTheStampsAreCopied)
{
    struct Case {
        const char* name;
        std::int64_t first;  // the source's time at the first run
        std::int64_t second; // and after it changed
    };
    const Case cases[] = {
        {"1975, then 1976", 170000000, 200000000},
        {"2150, then 2160", 5680000000, 5995000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = DriveC() + "/OLDTIME.TXT";
        const std::string target = DriveD() + "/OLDTIME.TXT";
        fs::remove(target);
        const auto date = [&](std::int64_t seconds) {
            const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
        };
        WriteFile(source, "first");
        date(c.first);
        struct stat info {};
        ASSERT_EQ(stat(source.c_str(), &info), 0);
        if (info.st_mtime != c.first) {
            ADD_FAILURE() << "the file system cannot keep the time " << c.first;
            continue;
        }
        const auto run = [&](const char* outcome) {
            ClearShown();
            OpenScript("OLDTIME", {{"C:\\OLDTIME.TXT", "D:\\OLDTIME.TXT"}});
            Run({{outcome}});
        };

        run("BACKUP Complete!");
        EXPECT_EQ(ReadFile(target), "first");
        run("All Files Up To Date - Nothing BACKED Up!");

        WriteFile(source, "second");
        date(c.second);
        run("BACKUP Complete!");
        EXPECT_EQ(ReadFile(target), "second");
        run("All Files Up To Date - Nothing BACKED Up!");
    }
}

// A directory reached through a link is scanned as the directory the link leads to now.
// Regression: after the link was pointed elsewhere, the names of the directory it used to lead to
// were served, and a run made a second file beside the one it should have replaced.
TEST_F(RunTest, ALinkPointedElsewhereLeadsToItsNewDirectory)
{
    WriteStampedFile(DriveC() + "/JUNE.TXT", "june, first", OLD);
    MakeDirs(DriveD() + "/dirA");
    WriteStampedFile(DriveD() + "/dirB/june.txt", "june, old copy", OLD);
    SetStamp(DriveD() + "/dirB/june.txt", MakeStamp(1999, 1, 1, 0, 0, 0));
    fs::create_directory_symlink("dirA", DriveD() + "/cur");
    const std::vector<Entry> entries = {{"C:\\JUNE.TXT", "D:\\CUR\\JUNE.TXT"}};

    OpenScript("LINKED", entries);
    Run({{"BACKUP Complete!"}});
    EXPECT_EQ(NamesIn(DriveD() + "/dirA"), std::vector<std::string>{"JUNE.TXT"});

    fs::remove(DriveD() + "/cur");
    fs::create_directory_symlink("dirB", DriveD() + "/cur");
    WriteStampedFile(DriveC() + "/JUNE.TXT", "june, second", NEW);
    ClearShown();
    OpenScript("LINKED", entries);
    Run({{"BACKUP Complete!"}});

    EXPECT_EQ(NamesIn(DriveD() + "/dirB"), std::vector<std::string>{"june.txt"});
    EXPECT_EQ(ReadFile(DriveD() + "/dirB/june.txt"), "june, second");
    EXPECT_EQ(ReadFile(DriveD() + "/dirA/JUNE.TXT"), "june, first");
}

TEST_F(RunTest, UpToDatePairsAreNeverOpened)
{
    std::vector<Entry> entries;
    std::vector<std::string> files;
    for (const char* name : {"A.TXT", "B.TXT"}) {
        files.push_back(DriveC() + "/" + name);
        files.push_back(DriveD() + "/" + name);
        WriteStampedFile(files[files.size() - 2], name, OLD);
        WriteStampedFile(files.back(), name, OLD);
        entries.push_back({std::string("C:\\") + name, std::string("D:\\") + name});
    }
    OpenScript("SAME", entries);
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    for (const std::string& file : files)
        ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);

    Run({{"All Files Up To Date - Nothing BACKED Up!"}});

    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a file of an up-to-date pair was opened";
    close(watch);
}

TEST_F(RunTest, EditBoxesShowEachPairAsItIsProcessed)
{
    WriteStampedFile(DriveC() + "/A.TXT", "a", OLD);
    WriteStampedFile(DriveC() + "/B.TXT", "b", NEW);
    WriteStampedFile(DriveD() + "/B.TXT", "b", NEW);
    OpenScript("SHOW", {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}});
    std::vector<std::pair<int, std::string>> seen;
    SetTextObserver([&seen](HWND, int id, const std::string& text) { seen.push_back({id, text}); });

    Run({{"BACKUP Complete!"}});
    SetTextObserver(nullptr);

    std::vector<std::pair<int, std::string>> expected = {
        {IDC_TARGETPATH, "Accessing Drive..."},
        {IDC_SOURCEFILE, "C:\\A.TXT"}, {IDC_TARGETPATH, "D:\\A.TXT"},
        {IDC_SOURCEFILE, "C:\\B.TXT"}, {IDC_TARGETPATH, "D:\\B.TXT"},
        {IDC_SOURCEFILE, ""}, {IDC_TARGETPATH, ""},
    };
    EXPECT_EQ(seen, expected);
}

// What a program that follows the run is told, in order, beside the dialog's boxes.
class RecordingObserver : public RunObserver {
public:
    std::vector<std::string> events;

    void pairShown(const std::string& source, const std::string& target) override
    {
        events.push_back("shown " + source + " " + target);
    }
    void pairUpToDate() override { events.push_back("up to date"); }
    void entryBegun(const std::string& source, const std::string& target) override
    {
        events.push_back("entry " + source + " " + target);
    }
    void entryEnded() override { events.push_back("entry ended"); }
    void fileLeftOut(const std::string& path, const std::string& why) override
    {
        events.push_back("left out " + path + " (" + why + ")");
    }
    void copyStarted(const std::string& from, const std::string& to, std::int64_t length) override
    {
        events.push_back("started " + from + " " + to + " " + std::to_string(length));
    }
    void bytesCopied(std::int64_t copied, std::int64_t length) override
    {
        events.push_back("bytes " + std::to_string(copied) + "/" + std::to_string(length));
    }
    void copyWaiting(int copy) override { events.push_back("waiting " + std::to_string(copy)); }
    void copyInPlace(int copy) override { events.push_back("in place " + std::to_string(copy)); }
    void pairFailed(const DosErrorInfo& cause) override { events.push_back("failed " + DosErrorText(cause)); }
    void fromFileMissing(const DosErrorInfo& cause) override { events.push_back("missing " + DosErrorText(cause)); }
    void outcome(RunOutcome outcome, const std::string& text) override
    {
        events.push_back("outcome " + std::to_string(int(outcome)) + " " + text);
    }
};

TEST_F(RunTest, TheRunTellsItsObserverEachStepAndHowItEnded)
{
    WriteStampedFile(DriveC() + "/A.TXT", "a", OLD);
    WriteStampedFile(DriveD() + "/A.TXT", "a", OLD);
    WriteStampedFile(DriveC() + "/B.TXT", std::string(40000, 'b'), NEW);
    MakeDirs(DriveC() + "/SUB");
    MakeDirs(DriveC() + "/TREE/Inner");
    WriteStampedFile(DriveC() + "/TREE/Inner/c.txt", "c", NEW);
    ASSERT_EQ(symlink("/etc", (DriveC() + "/TREE/out").c_str()), 0);
    struct Case {
        const char* name;
        std::vector<Entry> pairs;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"an up-to-date pair and a copy of two passes",
         {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}},
         {"shown C:\\A.TXT D:\\A.TXT", "up to date", "shown C:\\B.TXT D:\\B.TXT",
          "started C:\\B.TXT D:\\B.TXT 40000", "bytes 32767/40000", "bytes 40000/40000", "waiting 1", "in place 1",
          "outcome 0 BACKUP Complete!"}},
        {"nothing to copy", {{"C:\\A.TXT", "D:\\A.TXT"}},
         {"shown C:\\A.TXT D:\\A.TXT", "up to date", "outcome 1 All Files Up To Date - Nothing BACKED Up!"}},
        {"a missing from-file stops the run before its pair is shown",
         {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\NONE.TXT", "D:\\NONE.TXT"}},
         {"shown C:\\A.TXT D:\\A.TXT", "up to date", "missing C:\\NONE.TXT is " + DriveC() + "/NONE.TXT: No such file or directory",
          "outcome 2 C:\\NONE.TXT Doesn't Exist - Aborting BACKUP!"}},
        {"a folder named as a file", {{"C:\\SUB", "D:\\X.TXT"}},
         {"shown C:\\SUB D:\\X.TXT", "failed C:\\SUB is " + DriveC() + "/SUB, a folder, not a file",
          "outcome 2 C:\\SUB Is Not A File - Aborting BACKUP!"}},
        {"a folder entry: each of its files a pair, its link left out",
         {{"C:\\TREE\\", "D:\\T\\"}},
         {"entry C:\\TREE\\ D:\\T\\", "shown C:\\TREE\\Inner\\c.txt D:\\T\\Inner\\c.txt",
          "started C:\\TREE\\Inner\\c.txt D:\\T\\Inner\\c.txt 1", "bytes 1/1", "waiting 1",
          "left out C:\\TREE\\out (a symbolic link, which is never followed)", "entry ended", "in place 1",
          "outcome 0 BACKUP Complete!\n\n1 link or special file was left out (only regular files are copied): "
          "C:\\TREE\\out (a symbolic link, which is never followed)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(DriveD() + "/B.TXT");
        OpenScript("SEEN", c.pairs);
        RecordingObserver observer;
        AddRunObserver(&observer);
        Answer(IDOK);
        Click(IDC_RUN);
        RemoveRunObserver(&observer);
        EXPECT_EQ(observer.events, c.events);
        ClearShown();
    }
}

// Acts in the middle of a run, as a person at the dialog would, when the run begins a copy.
class ActingObserver : public RunObserver {
public:
    std::function<void(const std::string& from)> onCopy;
    void copyStarted(const std::string& from, const std::string&, std::int64_t) override { onCopy(from); }
};

// A file of a tree is judged as the run reaches it: one that another program rewrites while the
// run copies an earlier file is copied as it is then, though the walk had looked at it before.
TEST_F(RunTest, AFileOfATreeChangedDuringTheRunIsJudgedAsItIsWhenReached)
{
    MakeDirs(DriveC() + "/TREE");
    MakeDirs(DriveD() + "/TREE");
    // Enough files that the walk's lookers take the folder; the first is to be copied.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "/TREE/F" + std::to_string(100 + i) + ".TXT";
        WriteStampedFile(DriveC() + name, "file " + std::to_string(i), NEW);
        WriteStampedFile(DriveD() + name, i == 0 ? "an older copy" : "file " + std::to_string(i), i == 0 ? OLD : NEW);
    }
    constexpr Stamp LATER = MakeStamp(2021, 1, 2, 3, 4, 6);
    ActingObserver other;
    bool rewritten = false;
    other.onCopy = [&](const std::string&) {
        if (!std::exchange(rewritten, true))
            WriteStampedFile(DriveC() + "/TREE/F139.TXT", "rewritten meanwhile", LATER);
    };
    OpenScript("TREE", {{"C:\\TREE\\", "D:\\TREE\\"}});
    AddRunObserver(&other);
    Answer(IDOK);
    Click(IDC_RUN);
    RemoveRunObserver(&other);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"BACKUP Complete!"});
    EXPECT_EQ(ReadFile(DriveD() + "/TREE/F100.TXT"), "file 0");
    EXPECT_EQ(ReadFile(DriveD() + "/TREE/F139.TXT"), "rewritten meanwhile");
    EXPECT_EQ(StampOf(DriveD() + "/TREE/F139.TXT"), LATER);
}

TEST_F(RunTest, CancelDuringARunAsksAndYesStopsItWithTheCopiesInPlaceKept)
{
    enum How { CancelButton, EscapeKey, CloseBox };
    struct Case {
        const char* name;
        How how;
        int answer;
        std::vector<Box> boxes;
        const char* second; // what D:\B.TXT holds afterwards
    };
    const Box question{"Stop the backup?", "Tervane Backup", MB_YESNO | MB_ICONQUESTION};
    const Case cases[] = {
        {"Cancel, No: the run goes on", CancelButton, IDNO, {question, {"BACKUP Complete!"}}, "b"},
        {"Cancel, Yes: stopped, the copy under way given up", CancelButton, IDYES,
         {question, {"BACKUP Stopped - 1 File Copied!"}}, "the old B"},
        {"Escape, Yes", EscapeKey, IDYES, {question, {"BACKUP Stopped - 1 File Copied!"}}, "the old B"},
        {"the close box, Yes: the program stays", CloseBox, IDYES, {question, {"BACKUP Stopped - 1 File Copied!"}},
         "the old B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteStampedFile(DriveC() + "/A.TXT", "a", NEW);
        WriteStampedFile(DriveC() + "/B.TXT", "b", NEW);
        fs::remove(DriveD() + "/A.TXT");
        WriteStampedFile(DriveD() + "/B.TXT", "the old B", OLD);
        OpenScript("STOP", {{"C:\\A.TXT", "D:\\A.TXT"}, {"C:\\B.TXT", "D:\\B.TXT"}});
        ActingObserver person;
        person.onCopy = [&](const std::string& from) {
            if (from != "C:\\B.TXT")
                return;
            // The copy of A has waited long enough to go in place; then Save (which must wait
            // for the run) and Cancel are clicked.
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Dialog(), IDC_SAVE)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Dialog(), IDC_EXIT)));
            PostMessage(Dialog(), WM_COMMAND, IDC_SAVE, LPARAM(GetDlgItem(Dialog(), IDC_SAVE).id));
            if (c.how == CloseBox)
                PostMessage(Dialog(), WM_CLOSE, 0, 0);
            else
                PostMessage(Dialog(), WM_COMMAND, c.how == EscapeKey ? int(IDCANCEL) : int(IDC_EXIT), 0);
        };
        AddRunObserver(&person);
        Answer(c.answer);
        Answer(IDOK);
        Click(IDC_RUN);
        RemoveRunObserver(&person);
        ExpectShown(c.boxes);
        EXPECT_EQ(ReadFile(DriveD() + "/A.TXT"), "a");
        EXPECT_EQ(ReadFile(DriveD() + "/B.TXT"), c.second);
        for (const std::string& left : NamesIn(DriveD()))
            EXPECT_NE(left.front(), '.') << "a partial copy is left: " << left;
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Dialog(), IDC_SAVE)));
        EXPECT_TRUE(IsWindow(Dialog()));
        ExpectClosed();
        ClearShown();
    }
}

TEST_F(RunTest, StopsAtTheFirstFailureAndReportsOnlyIt)
{
    // Each spoils the second of three entries; `source` and `target` are that entry's files.
    struct Case {
        const char* name;
        bool restore;
        void (*spoil)(const std::string& source, const std::string& target);
        std::vector<Box> boxes; // with K for the case's directory, and {C} and {D} for the drives' host folders
    };
    const Case cases[] = {
        {"the source of a backup is missing", false, [](const std::string& s, const std::string&) { fs::remove(s); },
         {{"C:\\K\\B.TXT Doesn't Exist - Aborting BACKUP!"}}},
        {"the target of a restore is missing", true, [](const std::string&, const std::string& t) { fs::remove(t); },
         {{"D:\\K\\B\\B.TXT Doesn't Exist - Aborting RESTORE!"}}},
        {"the target directory of a backup is missing", false,
         [](const std::string&, const std::string& t) { fs::remove_all(fs::path(t).parent_path()); },
         {{"Unable to open target file\n\nD:\\K\\B\\B.TXT: the folder {D}/K/B does not exist", "Copy File", MB_ICONSTOP},
          {"D:\\K\\B\\B.TXT - Error in Path Statement!"}}},
        {"the source of a restore is read-only", true,
         [](const std::string& s, const std::string&) { fs::permissions(s, fs::perms::owner_read); },
         {{"Unable to open target file\n\nC:\\K\\B.TXT is {C}/K/B.TXT, which is read-only", "Copy File", MB_ICONSTOP},
          {"C:\\K\\B.TXT - Error in Path Statement!"}}},
        // Regression: a folder read as the stamp 0, 0, and the run went on past it.
        {"the target of a restore is a folder", true,
         [](const std::string&, const std::string& t) {
             fs::remove(t);
             fs::create_directory(t);
         },
         {{"D:\\K\\B\\B.TXT Is Not A File - Aborting RESTORE!"}}},
        {"the source of a backup is a folder", false,
         [](const std::string& s, const std::string&) {
             fs::remove(s);
             fs::create_directory(s);
         },
         {{"C:\\K\\B.TXT Is Not A File - Aborting BACKUP!"}}},
        {"the target of a backup is a folder", false,
         [](const std::string&, const std::string& t) {
             fs::remove(t);
             fs::create_directory(t);
         },
         {{"D:\\K\\B\\B.TXT Is Not A File - Aborting BACKUP!"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = "K" + std::to_string(++n);
        std::string sources = DriveC() + "/" + dir;
        // Each target has a directory of its own: D:\K1\A\A.TXT.
        auto target = [&](char letter) {
            return DriveD() + "/" + dir + "/" + letter + "/" + letter + ".TXT";
        };
        // Every pair differs in its stamps, so each entry would be copied.
        std::vector<Entry> entries;
        for (char letter : {'A', 'B', 'C'}) {
            std::string name = std::string(1, letter) + ".TXT";
            WriteStampedFile(sources + "/" + name, "source " + name, c.restore ? OLD : NEW);
            WriteStampedFile(target(letter), "target " + name, c.restore ? NEW : OLD);
            entries.push_back({"C:\\" + dir + "\\" + name, "D:\\" + dir + "\\" + letter + "\\" + name});
        }
        c.spoil(sources + "/B.TXT", target('B'));
        OpenScript(dir, entries);
        Direction(c.restore);
        std::vector<Box> boxes = c.boxes;
        for (Box& box : boxes) {
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"\\K\\", "\\" + dir + "\\"},
                                           {"/K/", "/" + dir + "/"}, {"{C}", DriveC()}, {"{D}", DriveD()}})
                for (std::size_t at; (at = box.text.find(from)) != std::string::npos;)
                    box.text.replace(at, from.size(), to);
        }

        Run(boxes);

        // The first entry was copied; the third was not touched.
        if (c.restore) {
            EXPECT_EQ(ReadFile(sources + "/A.TXT"), "target A.TXT");
            EXPECT_EQ(ReadFile(sources + "/C.TXT"), "source C.TXT");
        } else {
            EXPECT_EQ(ReadFile(target('A')), "source A.TXT");
            EXPECT_EQ(ReadFile(target('C')), "target C.TXT");
        }
        std::string failingTo = c.restore ? sources + "/B.TXT" : target('B');
        if (fs::is_regular_file(failingTo)) {
            EXPECT_EQ(ReadFile(failingTo), c.restore ? "source B.TXT" : "target B.TXT")
                << "the failing entry is untouched";
        }
        ExpectClosed();
        ClearShown();
    }
}

// The copies of a run are put in place in groups; an entry that reads or writes a file that an
// earlier one is still to replace sees that copy in place. Before the run, B and C look up to date,
// and so do E and TWICE: a look at them before the copies are in place would skip them.
TEST_F(RunTest, ALaterEntrySeesTheCopiesOfEarlierOnes)
{
    const Stamp other = MakeStamp(2010, 1, 1, 0, 0, 0);
    for (bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "backup");
        WriteStampedFile(DriveC() + "/A.TXT", "the newest", NEW);
        WriteStampedFile(DriveD() + "/B.TXT", "older", OLD);
        WriteStampedFile(DriveD() + "/C.TXT", "older too", OLD);
        WriteStampedFile(DriveC() + "/E.TXT", "the other one", other);
        WriteStampedFile(DriveD() + "/TWICE.TXT", "the other one, copied before", other);
        // A chain A to B to C, and one to-file named by two entries; a restore copies the other way.
        std::vector<Entry> entries = {{"C:\\A.TXT", "D:\\B.TXT"},
                                      {"D:\\B.TXT", "D:\\C.TXT"},
                                      {"C:\\A.TXT", "D:\\TWICE.TXT"},
                                      {"C:\\E.TXT", "D:\\TWICE.TXT"}};
        if (restore)
            for (Entry& entry : entries)
                std::swap(entry.source, entry.target);
        OpenScript(restore ? "CHAINR" : "CHAIN", entries);
        Direction(restore);

        Run({{restore ? "RESTORE Complete!" : "BACKUP Complete!"}});

        EXPECT_EQ(ReadFile(DriveD() + "/C.TXT"), "the newest");
        EXPECT_EQ(StampOf(DriveD() + "/C.TXT"), NEW);
        EXPECT_EQ(ReadFile(DriveD() + "/TWICE.TXT"), "the other one");
        EXPECT_EQ(StampOf(DriveD() + "/TWICE.TXT"), other);
        ClearShown();
    }
}

// A script written by hand may hold * or ?, which a search takes as wildcards: such a pair was
// judged on the stamps of whatever file the search found, and could be called up to date.
TEST_F(RunTest, APathWithWildcardsNamesNoFile)
{
    WriteStampedFile(DriveC() + "/AB.TXT", "found by the search", NEW);
    WriteStampedFile(DriveD() + "/AB.TXT", "a copy of it", NEW);
    MakeDirs(DriveC() + "/FOLDER");
    struct Case {
        const char* name;
        Entry entry;
        bool folderFirst; // a search has met a folder just before the run
        std::vector<std::string> boxes; // how each box starts
    };
    const Case cases[] = {
        {"in a folder of the from path", {"C:\\F?LDER\\AB.TXT", "D:\\AB.TXT"}, false,
         {"C:\\F?LDER\\AB.TXT Doesn't Exist - Aborting BACKUP!"}},
        {"in the to path", {"C:\\AB.TXT", "D:\\A*.TXT"}, false,
         {"Unable to open target file\n\nD:\\A*.TXT", "D:\\A*.TXT - Error in Path Statement!"}},
        // Regression: the to path was judged by what an earlier call had met, and called a folder.
        {"in the to path, after a search met a folder", {"C:\\AB.TXT", "D:\\A*.TXT"}, true,
         {"Unable to open target file\n\nD:\\A*.TXT", "D:\\A*.TXT - Error in Path Statement!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenScript("WILD", {c.entry});
        if (c.folderFirst) {
            WORD time = 0, date = 0;
            DosFileTime exact;
            GetFileStamp("C:\\FOLDER", time, date, exact);
            ASSERT_EQ(DosGetExtendedError().cause, DosCause::NotAFile);
        }
        for (std::size_t i = 0; i < c.boxes.size(); ++i)
            Answer(IDOK);
        Click(IDC_RUN);
        ASSERT_EQ(Shown().size(), c.boxes.size()) << ::testing::PrintToString(ShownTexts());
        for (std::size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_TRUE(Shown()[i].text.starts_with(c.boxes[i])) << Shown()[i].text;
        EXPECT_EQ(ReadFile(DriveD() + "/AB.TXT"), "a copy of it");
        ClearShown();
    }
}

// A waiting copy outdated while a later pair is copied is decided again in the middle of that
// copy. The later copy used to take the pair shown then as its own: when its to-file changed
// too, the run decided the earlier pair once more, left the later one uncopied and said
// Complete.
TEST_F(RunTest, APairDecidedAgainDuringAnotherCopyLeavesThatCopyItsOwnPair)
{
    WriteStampedFile(DriveC() + "/K.TXT", "new K", NEW);
    WriteStampedFile(DriveC() + "/N.TXT", "new N", NEW);
    OpenScript("TWO", {{"C:\\K.TXT", "D:\\K.TXT"}, {"C:\\N.TXT", "D:\\N.TXT"}});
    int shownK = 0;
    std::string shownDuringN;
    SetTextObserver([&](HWND, int id, const std::string& text) {
        if (id != IDC_TARGETPATH)
            return;
        if (text == "D:\\N.TXT" && shownDuringN.empty()) {
            // K's copy waits; its from-file changes, and the group is due before N's copy goes on.
            WriteStampedFile(DriveC() + "/K.TXT", "K written again", MakeStamp(2021, 1, 1, 0, 0, 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            shownDuringN = text;
        } else if (text == "D:\\K.TXT" && ++shownK == 2) {
            WriteStampedFile(DriveD() + "/N.TXT", "another program's N", OLD); // N's to-file changes too
        }
    });
    Run({{"BACKUP Complete!"}});
    SetTextObserver(nullptr);

    EXPECT_EQ(shownK, 2);
    EXPECT_EQ(ReadFile(DriveD() + "/K.TXT"), "K written again");
    EXPECT_EQ(ReadFile(DriveD() + "/N.TXT"), "new N");
    EXPECT_EQ(StampOf(DriveD() + "/N.TXT"), NEW);
}

// A copy that cannot be put in place while later ones wait: the run stops at its pair, as it
// would have had each copy been put in place at once, and the later copies are given up.
TEST_F(RunTest, ACopyThatCannotBePutInPlaceStopsTheRunAtItsPair)
{
    std::vector<Entry> entries;
    for (char letter : std::string("123456")) {
        const std::string name = std::string(1, letter) + ".TXT";
        WriteStampedFile(DriveC() + "/G/" + name, "new " + name, NEW);
        WriteStampedFile(DriveD() + "/G/" + name, "old " + name, OLD);
        entries.push_back({"C:\\G\\" + name, "D:\\G\\" + name});
    }
    OpenScript("GROUP", entries);
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::vector<Box> boxes;
    };
    const std::string third = DriveD() + "/G/3.TXT";
    const Case cases[] = {
        // The third copy's own file is taken away: it cannot be put in place.
        {"the copy is taken away",
         [&] {
             for (const std::string& name : NamesIn(DriveD() + "/G"))
                 if (name.starts_with(".3.TXT."))
                     fs::remove(DriveD() + "/G/" + name);
         },
         {{"Copying stopped: the copy could not be stored in place of the target. The target file was left as it "
           "was.\n\nD:\\G\\3.TXT is ",
           "Copy File", MB_ICONSTOP},
          {"D:\\G\\3.TXT - Error in Path Statement!"}}},
        // The third to-file becomes a folder: the pair is decided again, and a folder is no file.
        {"the to-file becomes a folder",
         [&] {
             fs::remove(third);
             WriteFile(third + "/INSIDE.TXT", "in the way");
         },
         {{"D:\\G\\3.TXT Is Not A File - Aborting BACKUP!"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(third);
        for (char letter : std::string("123456")) {
            const std::string name = std::string(1, letter) + ".TXT";
            WriteStampedFile(DriveD() + "/G/" + name, "old " + name, OLD);
        }
        OpenScript("GROUP", entries);
        std::vector<std::string> shown;
        SetTextObserver([&](HWND, int id, const std::string& text) {
            shown.push_back(text);
            if (id == IDC_TARGETPATH && text == "D:\\G\\5.TXT")
                c.spoil();
        });
        for (std::size_t i = 0; i < c.boxes.size(); ++i)
            Answer(IDOK);
        Click(IDC_RUN);
        SetTextObserver(nullptr);

        ASSERT_EQ(Shown().size(), c.boxes.size()) << ::testing::PrintToString(ShownTexts());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            // The cause names the host file that was missing, whatever its name.
            EXPECT_TRUE(Shown()[i].text.starts_with(c.boxes[i].text)) << Shown()[i].text;
            EXPECT_EQ(Shown()[i].caption, c.boxes[i].caption);
        }
        // The boxes show the pair the run stopped at, then are emptied as the script closes.
        ASSERT_GE(shown.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end() - 2),
                  (std::vector<std::string>{"C:\\G\\3.TXT", "D:\\G\\3.TXT"}));
        for (char letter : std::string("1245")) {
            const std::string name = std::string(1, letter) + ".TXT";
            const bool inPlace = letter < '3';
            EXPECT_EQ(ReadFile(DriveD() + "/G/" + name), (inPlace ? "new " : "old ") + name);
            EXPECT_EQ(StampOf(DriveD() + "/G/" + name), inPlace ? NEW : OLD);
        }
        EXPECT_EQ(ReadFile(DriveD() + "/G/6.TXT"), "old 6.TXT") << "never reached";
        EXPECT_EQ(NamesIn(DriveD() + "/G"),
                  (std::vector<std::string>{"1.TXT", "2.TXT", "3.TXT", "4.TXT", "5.TXT", "6.TXT"}))
            << "no copy is left beside its to-file";
        ExpectClosed();
        ClearShown();
    }
}

// A file replaced without keeping a version of it is told in the outcome box, in a paragraph of
// its own after the outcome, with why; nothing a run replaces is lost without a word.
TEST_F(RunTest, AFileReplacedWithoutAVersionIsToldInTheOutcome)
{
    WriteFile(DriveD() + "/.tervane-versions", "a file where the folder of versions would go");
    WriteStampedFile(DriveC() + "/A.TXT", "new", NEW);
    WriteStampedFile(DriveD() + "/A.TXT", "old", OLD);
    OpenScript("NOTKEPT", {{"C:\\A.TXT", "D:\\A.TXT"}});

    Run({{"BACKUP Complete!\n\n1 file was replaced without keeping a version: D:\\A.TXT (" + DriveD()
          + "/.tervane-versions: Not a directory)."}});
    EXPECT_EQ(ReadFile(DriveD() + "/A.TXT"), "new");
}

// A low limit of open files costs no version in the window either: the copies that wait to go in
// place leave room for what putting them in place needs.
TEST_F(RunTest, ALowLimitOfOpenFilesKeepsEveryVersion)
{
    std::vector<Entry> entries;
    for (int folder = 0; folder < 30; ++folder) {
        for (int file = 0; file < 5; ++file) {
            const std::string host = "F" + std::to_string(folder) + "/" + std::to_string(file) + ".TXT";
            WriteStampedFile(DriveC() + "/" + host, "new " + host, NEW);
            WriteStampedFile(DriveD() + "/" + host, "old " + host, OLD);
            entries.push_back({"C:\\F" + std::to_string(folder) + "\\" + std::to_string(file) + ".TXT",
                               "D:\\F" + std::to_string(folder) + "\\" + std::to_string(file) + ".TXT"});
        }
    }
    OpenScript("MANY", entries);
    {
        const OpenFilesLimit limit(64);
        Run({{"BACKUP Complete!"}});
    }
    for (int folder = 0; folder < 30; ++folder) {
        for (int file = 0; file < 5; ++file) {
            const std::string host = "F" + std::to_string(folder) + "/" + std::to_string(file) + ".TXT";
            EXPECT_EQ(ReadFile(DriveD() + "/" + host), "new " + host);
            std::vector<std::string> versions;
            for (const std::string& name : NamesIn(DriveD() + "/F" + std::to_string(folder) + "/.tervane-versions"))
                if (name.starts_with(std::to_string(file) + ".TXT."))
                    versions.push_back(name);
            EXPECT_EQ(versions.size(), 1u) << host;
        }
    }
}

// A file system that fills up while copies wait to be put in place.
using FullDiskRunTest = WithFullDisk<RunTest>;

TEST_F(FullDiskRunTest, TheCopiesBeforeTheFullDiskArePutInPlaceAndTheLaterOnesLeftAlone)
{
    if (!Full())
        GTEST_SKIP() << "a small tmpfs can be mounted only by root";
    const std::string names[] = {"1.BIN", "2.BIN", "BIG.BIN", "4.BIN"};
    std::vector<Entry> entries;
    for (const std::string& name : names) {
        WriteStampedFile(DriveC() + "/" + name, PatternBytes(name == "BIG.BIN" ? 2 << 20 : 200000, 5), NEW);
        WriteStampedFile(Small() + "/" + name, "old " + name, OLD);
        entries.push_back({"C:\\" + name, "F:\\" + name});
    }
    OpenScript("FULL", entries);

    Run({{"Copying stopped: the target could not be written completely. The target file was left as it was.\n\n"
          "F:\\BIG.BIN is " + Small() + "/BIG.BIN: No space left on device",
          "Copy File", MB_ICONSTOP},
         {"F:\\BIG.BIN - Error in Path Statement!"}});

    for (const std::string& name : names) {
        const bool inPlace = name < "3";
        EXPECT_EQ(ReadFile(Small() + "/" + name), inPlace ? ReadFile(DriveC() + "/" + name) : "old " + name) << name;
        EXPECT_EQ(StampOf(Small() + "/" + name), inPlace ? NEW : OLD) << name;
    }
    EXPECT_EQ(NamesIn(Small()), (std::vector<std::string>{"1.BIN", "2.BIN", "4.BIN", "BIG.BIN"}));
}

// Copies that wait keep the to-files they replace on the disk beside them; a disk with room for
// one copy beside the old to-files, but not for two, still takes them all. Regression: the second
// copy stopped the run with a full disk. (Versions are off: a version of each old copy would keep
// it on the disk, and no version the run keeps is given up for room.)
TEST_F(FullDiskRunTest, ADiskWithRoomForOneCopyAtATimeTakesThemAll)
{
    if (!Full())
        GTEST_SKIP() << "a small tmpfs can be mounted only by root";
    WriteSettings("[Versions]\r\nCount=0\r\n");
    StartDialog();
    // Two old copies and one new one fit in the mebibyte; two new ones beside the old do not.
    std::vector<Entry> entries;
    for (const std::string name : {"1.BIN", "2.BIN"}) {
        WriteStampedFile(DriveC() + "/" + name, PatternBytes(300000, 6), NEW);
        WriteStampedFile(Small() + "/" + name, PatternBytes(300000, 7), OLD);
        entries.push_back({"C:\\" + name, "F:\\" + name});
    }
    OpenScript("ROOM", entries);

    Run({{"BACKUP Complete!"}});

    for (const std::string name : {"1.BIN", "2.BIN"}) {
        EXPECT_TRUE(ReadFile(Small() + "/" + name) == ReadFile(DriveC() + "/" + name)) << name;
        EXPECT_EQ(StampOf(Small() + "/" + name), NEW) << name;
    }
    EXPECT_EQ(NamesIn(Small()), (std::vector<std::string>{"1.BIN", "2.BIN"}));
}

TEST_F(RunTest, UnsavedChangesAreOfferedAfterTheOutcomeAndTheScriptIsClosed)
{
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "saved" : "not saved");
        WriteStampedFile(DriveC() + "/A.TXT", "a", OLD);
        WriteStampedFile(DriveC() + "/B.TXT", "b", OLD);
        std::string stored = OpenEditedScript();
        std::vector<std::string> scripts = Items(IDC_SCRIPTS);
        std::string selected = SelectedItem(IDC_SCRIPTS);
        // A file made since the browser was listed shows only after the run lists it again.
        std::string made = answer == IDYES ? "MADE1.TXT" : "MADE2.TXT";
        WriteFile(DriveC() + "/" + made, "new");
        ASSERT_EQ(RowOf(IDC_BROWSER, made), -1);
        Answer(IDOK);
        Answer(answer);

        Click(IDC_RUN);

        ExpectShown({{"BACKUP Complete!"}, {"Current Script Not Saved!  Save?", "Tervane Backup",
                                            MB_ICONQUESTION | MB_YESNO}});
        ExpectClosed();
        EXPECT_NE(RowOf(IDC_BROWSER, made), -1);
        EXPECT_TRUE(RowOf(IDC_BROWSER, "[-d-]") != -1 || RowOf(IDC_BROWSER, "[-D-]") != -1) << "drives are listed";
        EXPECT_EQ(ReadFile(DriveD() + "/B.TXT"), "b");
        if (answer == IDNO) {
            EXPECT_EQ(ScriptFile("EDITED.TVS"), stored);
            EXPECT_EQ(Items(IDC_SCRIPTS), scripts);
            EXPECT_EQ(SelectedItem(IDC_SCRIPTS), selected);
        } else {
            EXPECT_NE(ScriptFile("EDITED.TVS").find("C:\\B.TXT"), std::string::npos);
        }
        EXPECT_EQ(ScriptFileName, "EDITED.TVS");
        fs::remove(DriveD() + "/A.TXT");
        fs::remove(DriveD() + "/B.TXT");
        ClearShown();
    }
}

// Regression: a save offered at the end of a run that failed used to close the script all the
// same, and the entries it had just said were kept were gone.
TEST_F(RunTest, AFailedSaveAtTheEndKeepsTheScriptOpenWithItsEntries)
{
    WriteStampedFile(DriveC() + "/A.TXT", "a", OLD);
    std::string stored = OpenEditedScript();
    // Without its owner's write bit the script file cannot be saved over, also by root.
    fs::permissions(WindowsDir() + "/EDITED.TVS", fs::perms::owner_write, fs::perm_options::remove);
    Answer(IDOK);
    Answer(IDYES);
    Answer(IDOK);

    Click(IDC_RUN);

    ASSERT_EQ(Shown().size(), 3u);
    EXPECT_EQ(Shown()[0].text, "C:\\B.TXT Doesn't Exist - Aborting BACKUP!");
    EXPECT_EQ(Shown()[1].text, "Current Script Not Saved!  Save?");
    EXPECT_EQ(Shown()[2].flags, UINT(MB_ICONSTOP));
    EXPECT_EQ(ScriptOpen, 1);
    EXPECT_EQ(ScriptModified, 1);
    EXPECT_EQ(Rows(IDC_SOURCELIST), (std::vector<std::string>{"C:\\A.TXT", "C:\\B.TXT"}));
    EXPECT_EQ(Rows(IDC_TARGETLIST), (std::vector<std::string>{"D:\\A.TXT", "D:\\B.TXT"}));
    EXPECT_EQ(ScriptFile("EDITED.TVS"), stored);
}

} // namespace
} // namespace testing_support
