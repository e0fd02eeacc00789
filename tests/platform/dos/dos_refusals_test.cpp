// SPDX-License-Identifier: GPL-3.0-or-later
// Refusals that no host call made: each gives its DOS error and an extended error whose cause
// says what it is, with no errno, since none was given, and words that say it to a person.
#include "tests/support/dos_fixture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

class DosRefusalTest;

struct Refusal {
    const char* name;
    // Makes the call that is refused, and says the words that its extended error is to have.
    std::function<DosError(DosRefusalTest& test, std::string& words)> call;
    DosError error;
    DosCause cause;
};

class DosRefusalTest : public DosTest, public ::testing::WithParamInterface<Refusal> {
public:
    std::string C(const std::string& name) const { return DriveC() + "/" + name; }

    // A file opened for reading, closed at the end of the test.
    DosHandle Open(const std::string& name)
    {
        WriteFile(C(name), "from");
        DosHandle file = DOS_NO_HANDLE;
        EXPECT_EQ(DosOpen("C:\\" + name, file), DOS_OK);
        open_.push_back(file);
        return file;
    }

    // A replacement of `name`, abandoned at the end of the test.
    DosHandle Replacement(const std::string& name)
    {
        DosHandle file = DOS_NO_HANDLE;
        EXPECT_EQ(DosCreateReplacement("C:\\" + name, Open("FROM.TXT"), file), DOS_OK);
        Abandoned(file);
        return file;
    }
    void Abandoned(DosHandle replacement) { replacements_.push_back(replacement); }
    using DosTest::MapDrive;

    // The partial files in C:'s folder.
    std::vector<std::string> Partials() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(DriveC()))
            if (entry.path().filename().string().ends_with(".tervane-partial"))
                found.push_back(entry.path().filename().string());
        return found;
    }

    void TearDown() override
    {
        for (DosHandle file : replacements_)
            DosAbandonReplacement(file);
        for (DosHandle file : open_)
            (void)DosClose(file);
        DosTest::TearDown();
    }

private:
    std::vector<DosHandle> open_;
    std::vector<DosHandle> replacements_;
};

// The files this process has open now.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST_P(DosRefusalTest, SaysWhatItIsWithoutAnErrno)
{
    std::string words;
    EXPECT_EQ(GetParam().call(*this, words), GetParam().error);
    const DosErrorInfo& info = DosGetExtendedError();
    EXPECT_EQ(info.error, GetParam().error);
    EXPECT_EQ(info.cause, GetParam().cause);
    EXPECT_EQ(info.hostError, 0);
    EXPECT_EQ(DosErrorText(info), words);
}

const Refusal Refusals[] = {
    {"AFileThatItsFolderDoesNotList",
     [](DosRefusalTest& test, std::string& words) {
         DosHandle file = DOS_NO_HANDLE;
         words = "C:\\MISSING.TXT is " + test.C("MISSING.TXT") + ": No such file or directory";
         return DosOpen("C:\\MISSING.TXT", file);
     },
     DOS_FILE_NOT_FOUND, DosCause::NoSuchFile},
    {"ANameThatADosPathCannotCarry",
     [](DosRefusalTest& test, std::string& words) {
         DosHandle file = DOS_NO_HANDLE;
         words = "C:\\A?.TXT is " + test.C("A?.TXT") + ", a name that a DOS path cannot carry";
         return DosOpen("C:\\A?.TXT", file);
     },
     DOS_FILE_NOT_FOUND, DosCause::NameNotCarried},
    {"AFileEnteredAsAFolder",
     [](DosRefusalTest& test, std::string& words) {
         WriteFile(test.C("FILE.TXT"), "a file");
         words = "C:\\FILE.TXT is " + test.C("FILE.TXT") + ", which is not a folder";
         return DosChangeDirectory("C:\\FILE.TXT");
     },
     DOS_PATH_NOT_FOUND, DosCause::NotAFolder},
    {"ADriveWhoseDirectoryIsAFile",
     [](DosRefusalTest& test, std::string& words) {
         WriteFile(test.C("plain"), "a file");
         test.MapDrive('E', test.C("plain"));
         words = "E:\\: " + test.C("plain") + " is not a folder";
         return DosChangeDirectory("E:\\");
     },
     DOS_PATH_NOT_FOUND, DosCause::NotAFolder},
    {"ALinkThatLeadsToItself",
     [](DosRefusalTest& test, std::string& words) {
         fs::create_symlink(test.C("LOOP"), test.C("LOOP"));
         DosHandle file = DOS_NO_HANDLE;
         words = "C:\\LOOP is " + test.C("LOOP") + ", which leads through more symbolic links than are followed";
         return DosOpen("C:\\LOOP", file);
     },
     DOS_PATH_NOT_FOUND, DosCause::TooManyLinks},
    {"ASeekBeforeTheStart",
     [](DosRefusalTest& test, std::string& words) {
         const DosHandle file = test.Open("FILE.TXT");
         words = "C:\\FILE.TXT is " + test.C("FILE.TXT")
             + ": the call was given a position or a time that no file can have";
         return DosSeek(file, -1);
     },
     DOS_INVALID_FUNCTION, DosCause::OutOfRange},
    {"ATimeOfMoreNanosecondsThanASecondHas",
     [](DosRefusalTest& test, std::string& words) {
         const DosHandle file = test.Replacement("TO.TXT");
         words = "C:\\TO.TXT is " + test.C("TO.TXT")
             + ": the call was given a position or a time that no file can have";
         return DosSetModifiedTime(file, {1700000000, 1'000'000'000});
     },
     DOS_INVALID_FUNCTION, DosCause::OutOfRange},
    {"AReplacementTakenAwayBeforeItsCommit",
     [](DosRefusalTest& test, std::string& words) {
         const DosHandle file = test.Replacement("TO.TXT");
         const std::vector<std::string> partials = test.Partials();
         EXPECT_EQ(partials.size(), 1u);
         fs::remove(test.C(partials.at(0)));
         words = "C:\\TO.TXT is " + test.C(partials.at(0))
             + ", the copy being written, which was removed or replaced before it was put in place";
         return DosCommitReplacement(file);
     },
     DOS_WRITE_FAULT, DosCause::PartialGone},
    {"AReplacementBeyondTheShareOfOpenFiles",
     [](DosRefusalTest& test, std::string& words) {
         // Room for the replacements of a share of a few files beyond those open now.
         const DosHandle from = test.Open("FROM.TXT");
         const OpenFilesLimit limit(OpenDescriptors() + 19);
         DosError refused = DOS_OK;
         for (int made = 0; refused == DOS_OK; ++made) {
             const std::string name = "TO" + std::to_string(made) + ".TXT";
             DosHandle file = DOS_NO_HANDLE;
             refused = DosCreateReplacement("C:\\" + name, from, file);
             if (refused == DOS_OK)
                 test.Abandoned(file);
             words = "C:\\" + name
                 + ": as many copies wait to be put in place as the limit of open files leaves room for";
         }
         return refused;
     },
     DOS_TOO_MANY_OPEN_FILES, DosCause::TooManyReplacements},
    {"SomethingThatIsNoVersion",
     [](DosRefusalTest& test, std::string& words) {
         WriteFile(test.C("REPORT.TXT"), "the file");
         const std::string path = test.C(".tervane-versions/REPORT.TXT.2027-01-02T084700Z.1");
         DosHandle file = DOS_NO_HANDLE;
         words = path + ", which is not a version kept of the file it was to put back";
         return DosOpenVersion({"C:\\REPORT.TXT", test.C("REPORT.TXT"), path, {}, 0, 0}, file);
     },
     DOS_ACCESS_DENIED, DosCause::NotAVersion},
};

INSTANTIATE_TEST_SUITE_P(Refusals, DosRefusalTest, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace testing_support
