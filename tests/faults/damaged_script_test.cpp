// SPDX-License-Identifier: GPL-3.0-or-later
// Script files damaged by hand or by other programs: Open reads what the format lets it read and
// shows no box, a thing that is no script file is never opened, and the runner ends on each of
// them with an exit code of its own, never by a crash or a hang.
#include "tests/backup/files.h"
#include "tests/support/program_fixture.h"
#include "tests/support/runner_process.h"
#include "tests/support/script_text.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

const std::vector<Entry> kTwo = {{"c:\\letters\\june.txt", "a:\\june.txt"}, {"C:\\ACCOUNTS\\LEDGER.DAT", "A:\\BOOKS\\LEDGER.DAT"}};
const std::vector<Entry> kTwoRead = {{"C:\\LETTERS\\JUNE.TXT", "A:\\JUNE.TXT"},
                                     {"C:\\ACCOUNTS\\LEDGER.DAT", "A:\\BOOKS\\LEDGER.DAT"}};

std::string Repeat(const std::string& text, std::size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// A script of two entries after which another program has written a hundred megabytes.
std::string HundredMegabytes()
{
    return ScriptText(kTwo) + "\r\n[JUNK]\r\n" + Repeat(std::string(98, 'j') + "\r\n", 1'000'000);
}

struct DamagedCase {
    const char* name;
    void (*make)(const std::string& hostPath); // lays out X.TVS
    bool listed;                               // whether Speed Scripts lists X
    std::size_t rows;                          // rows in each list after Open
    std::vector<Entry> first;                  // the first rows; those after them are empty
    int runnerExit;                            // tervane-run X
    const char* refusal = nullptr;             // the box of an Open that refuses the file
    friend void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }
};

const DamagedCase kCases[] = {
    {"RandomBytes", [](const std::string& p) { WriteFile(p, PatternBytes(1 << 16, 7)); }, true, 0, {}, 0},
    {"RandomBytesAroundAScript",
     [](const std::string& p) { WriteFile(p, PatternBytes(30000, 8) + "\r\n" + ScriptText(kTwo) + "\r\n" + PatternBytes(30000, 9)); },
     true, 2, kTwoRead, 1},
    {"BinaryWithNulBytes",
     [](const std::string& p) {
         using namespace std::string_literals;
         WriteFile(p, "\0\0\x01\x02\xff\r\n[BACKUP]\r\nNumFiles=2\0\0\r\n\0\r\n[SOURCE]\r\n\0\0\0=\0\r\nFile_1=C:\\A.TXT\r\n"
                      "\0File_2=C:\\WRONG.TXT\r\n[TARGET]\r\nFile_1=D:\\A.TXT\r\n\x80\0\x7f\r\nFile_2=D:\\B.TXT\r\n\0"s);
     },
     true, 2, {{"C:\\A.TXT", "D:\\A.TXT"}, {"", "D:\\B.TXT"}}, 1},
    {"NumFiles9999WithoutEntries", [](const std::string& p) { WriteFile(p, "[BACKUP]\r\nNumFiles=9999\r\n"); }, true, 9999, {}, 1},
    {"HundredMegabytes",
     [](const std::string& p) { WriteFile(p, HundredMegabytes()); },
     true, 2, kTwoRead, 1},
    {"ValueOf100000Characters",
     [](const std::string& p) {
         WriteFile(p, "[BACKUP]\r\nNumFiles=1\r\n[SOURCE]\r\nFile_1=c:\\" + std::string(100000, 'a') + "\r\n[TARGET]\r\nFile_1=D:\\" +
                          std::string(100000, 'B') + "\r\n");
     },
     true, 0, {}, 2,
     "X cannot be opened: entry 1 holds a path longer than 127 characters, which a script cannot carry. "
     "Nothing has been changed."},
    {"KeyOf100000Characters",
     [](const std::string& p) {
         WriteFile(p, "[BACKUP]\r\nNumFiles=1\r\n[SOURCE]\r\n" + std::string(100000, 'K') + "=C:\\WRONG.TXT\r\nFile_1=C:\\A.TXT\r\n"
                      "[TARGET]\r\nFile_1" + std::string(100000, ' ') + "=D:\\A.TXT\r\n");
     },
     true, 1, {{"C:\\A.TXT", "D:\\A.TXT"}}, 1},
    // Regression: read as its first four digits, it opened as a script of two entries.
    {"NumFilesOf100000Digits",
     [](const std::string& p) { WriteFile(p, "[BACKUP]\r\nNumFiles=0002" + std::string(99996, '9') + "\r\n" + ScriptText(kTwo).substr(22)); },
     true, 0, {}, 2,
     "X cannot be opened: its file counts 000299999999... entries (NumFiles), more than the 9999 a script can carry. "
     "Nothing has been changed."},
    {"CarriageReturnLineEnds",
     [](const std::string& p) {
         std::string text = ScriptText(kTwo);
         std::erase(text, '\n');
         WriteFile(p, text);
     },
     true, 0, {}, 0},
    {"NumFilesMinus5", [](const std::string& p) { WriteFile(p, "[BACKUP]\r\nNumFiles=-5\r\n" + ScriptText(kTwo).substr(22)); }, true, 0, {}, 0},
    {"NumFiles12abc",
     [](const std::string& p) { WriteFile(p, "[BACKUP]\r\nNumFiles=12abc\r\n" + ScriptText(kTwo).substr(22)); }, true, 12, kTwoRead, 1},
    {"ADirectory", [](const std::string& p) { MakeDirs(p); }, false, 0, {}, 2},
    {"AFifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false, 0, {}, 2},
    {"ASymbolicLinkToItself", [](const std::string& p) { fs::create_symlink("X.TVS", p); }, false, 0, {}, 2},
};

class ScriptFileTest : public ProgramTest {
protected:
    std::string ScriptPath() const { return WindowsDir() + "/X.TVS"; }
    bool IsRegularFile() const { return fs::is_regular_file(fs::symlink_status(ScriptPath())); }
};

class DamagedScriptTest : public ScriptFileTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedScriptTest, OpensAsTheFormatReadsOrIsRefused)
{
    const DamagedCase& c = GetParam();
    c.make(ScriptPath());
    const std::string bytes = IsRegularFile() ? ReadFile(ScriptPath()) : std::string();
    StartDialog();

    std::vector<std::string> scripts = Items(IDC_SCRIPTS);
    ASSERT_EQ(std::count(scripts.begin(), scripts.end(), "X"), c.listed ? 1 : 0);
    if (c.listed) {
        ChooseItem(IDC_SCRIPTS, "X");
        if (c.refusal)
            Answer(IDOK);
    } else {
        // As if it had been listed before it was damaged.
        SendMessage(Item(IDC_SCRIPTS), CB_SETCURSEL, SendMessage(Item(IDC_SCRIPTS), CB_ADDSTRING, std::string("X")));
        Answer(IDOK);
    }
    Click(IDC_OPEN);

    if (c.refusal) {
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{c.refusal});
        EXPECT_EQ(ScriptOpen, 0);
    } else if (c.listed) {
        EXPECT_TRUE(Shown().empty()) << Shown().front().text;
        EXPECT_EQ(ScriptOpen, 1);
    } else {
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Invalid Script"});
        EXPECT_EQ(ScriptOpen, 0);
    }
    std::vector<std::string> sources = Rows(IDC_SOURCELIST);
    std::vector<std::string> targets = Rows(IDC_TARGETLIST);
    ASSERT_EQ(sources.size(), c.rows);
    ASSERT_EQ(targets.size(), c.rows);
    for (std::size_t i = 0; i < c.rows; ++i) {
        Entry expected = i < c.first.size() ? c.first[i] : Entry{};
        if (sources[i] != expected.source || targets[i] != expected.target)
            ADD_FAILURE() << "row " << i << ": \"" << sources[i] << "\" \"" << targets[i] << "\"";
    }

    PumpMessages();
    if (IsRegularFile()) {
        EXPECT_TRUE(ReadFile(ScriptPath()) == bytes) << "Open never writes";
    }
}

TEST_P(DamagedScriptTest, RunnerEndsWithAnExitCode)
{
    const DamagedCase& c = GetParam();
    c.make(ScriptPath());
    RunnerOutcome outcome = RunnerProcess({"X"}, Root() + "/run.out", Root() + "/run.err").Wait();
    EXPECT_EQ(outcome.exitCode, c.runnerExit) << outcome.out << outcome.err;
    if (c.runnerExit == 0) {
        EXPECT_EQ(outcome.err, "");
    }
}

// A file too large to be a script is not read at all: it opens as an empty script, and a save
// over it is refused rather than replacing what could not be read.
TEST_F(ScriptFileTest, AFileTooLargeToReadIsNeverOverwritten)
{
    // Over 256 MiB, mostly a hole: no script, whatever its first lines say.
    WriteFile(ScriptPath(), ScriptText(kTwo) + "\r\n[JUNK]\r\n");
    ASSERT_EQ(truncate(ScriptPath().c_str(), off_t(257) << 20), 0);
    const std::string bytes = ReadFile(ScriptPath());
    StartDialog();
    ChooseItem(IDC_SCRIPTS, "X");
    Click(IDC_OPEN);
    ASSERT_EQ(ScriptOpen, 1);
    PutRows({{"C:\\NEW.TXT", "D:\\NEW.TXT"}});
    ScriptModified = 1;

    Answer(IDOK);
    Click(IDC_SAVE);

    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"X could not be saved: the script file in the Windows directory "
                                                     "could not be written. Nothing has been changed."});
    EXPECT_EQ(Rows(IDC_SOURCELIST), std::vector<std::string>{"C:\\NEW.TXT"});
    EXPECT_EQ(ScriptModified, 1);
    PumpMessages();
    EXPECT_TRUE(ReadFile(ScriptPath()) == bytes);
}

// A value holds a NUL byte: the text ends there, as in any zero-terminated buffer. Carried into
// the row, the rest would make a path that looks right on screen and that no file system opens.
TEST_F(ScriptFileTest, NulByteInAValueReachesTheRow)
{
    using namespace std::string_literals;
    WriteFile(ScriptPath(), "[BACKUP]\r\nNumFiles=1\r\n[SOURCE]\r\nFile_1=C:\\A.TXT\0junk\r\n"
                            "[TARGET]\r\nFile_1=D:\\A.TXT\0\r\n"s);
    StartDialog();
    ChooseItem(IDC_SCRIPTS, "X");
    Click(IDC_OPEN);
    EXPECT_EQ(Rows(IDC_SOURCELIST), std::vector<std::string>{"C:\\A.TXT"});
    EXPECT_EQ(Rows(IDC_TARGETLIST), std::vector<std::string>{"D:\\A.TXT"});
}

INSTANTIATE_TEST_SUITE_P(Damaged, DamagedScriptTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace testing_support
