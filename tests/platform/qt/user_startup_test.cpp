// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of a program on the stand-in, in processes of their own: nothing on the command line
// changes what the program does, Qt's own options included; the style; a set-up failure; and the
// running copy, which a second start hands the focus to, and its socket's folder, which another
// user can neither take nor redirect.
#include "platform/qt/qt_view.h"
#include "tests/support/fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {
namespace {

using StandIn::peerIsThisUser;

class StartupTest : public PlatformTest {
protected:
    QProcessEnvironment Environment(const char* mode) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PROBE_MODE", mode);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("QT_STYLE_OVERRIDE");
        return environment;
    }

    struct Run {
        int exitCode = -1;
        std::string output;
    };

    Run RunProbe(const QStringList& arguments, const QProcessEnvironment& environment) const
    {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(PLATFORM_PROBE, arguments);
        if (!probe.waitForFinished(30000)) {
            probe.kill();
            probe.waitForFinished();
            ADD_FAILURE() << "the probe did not end";
        }
        return {probe.exitCode(), probe.readAllStandardOutput().toStdString()};
    }
};

TEST_F(StartupTest, NothingOnTheCommandLineChangesWhatTheProgramDoes)
{
    const Run plain = RunProbe({}, Environment("describe"));
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.output, "style=windows\ndirection=ltr\nplatform=offscreen\narguments=1\nstylesheet=\ncommandline=\nshow=1\n");
    const QStringList options[] = {
        {"-style", "fusion"}, {"-platform", "xyz"}, {"-reverse"}, {"-stylesheet", "/nonexistent.qss"},
        {"--help"},           {"-qwindowtitle", "Other"}, {"-widgetcount", "-nograb", "some", "file.tvs"},
    };
    for (const QStringList& arguments : options) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Run run = RunProbe(arguments, Environment("describe"));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, plain.output);
    }
}

TEST_F(StartupTest, QtStyleOverrideNamingAnotherStyleIsTaken)
{
    QProcessEnvironment environment = Environment("describe");
    environment.insert("QT_STYLE_OVERRIDE", "Fusion");
    EXPECT_NE(RunProbe({}, environment).output.find("style=fusion\n"), std::string::npos);
    environment.insert("QT_STYLE_OVERRIDE", "NoSuchStyle");
    EXPECT_NE(RunProbe({}, environment).output.find("style=windows\n"), std::string::npos);
}

TEST_F(StartupTest, AWindowsDirectoryOnNoDriveIsShownInABoxAndEndsWithOne)
{
    // Written for the probe alone: this process keeps the settings it started with.
    WriteFile(Home() + "/.config/tervane/platform.ini",
              "[Drives]\r\nC=" + DriveC() + "\r\n[Windows]\r\nDirectory=" + Root() + "/elsewhere\r\n");
    QProcessEnvironment environment = Environment("describe");
    environment.insert("PROBE_ANSWER_BOXES", "1");
    const Run run = RunProbe({}, environment);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.rfind("box: platform_probe | ", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find("style="), std::string::npos); // the program itself never ran
}

class RunningCopyTest : public StartupTest {
protected:
    void TearDown() override
    {
        if (first_.state() != QProcess::NotRunning) {
            first_.kill();
            first_.waitForFinished();
        }
        StartupTest::TearDown();
    }

    // Starts the first copy and waits until its window is up.
    void StartFirst() { StartFirst(Environment("copy")); }
    void StartFirst(const QProcessEnvironment& environment)
    {
        first_.setProcessEnvironment(environment);
        first_.start(PLATFORM_PROBE, {});
        ASSERT_TRUE(first_.waitForStarted());
        while (!first_.canReadLine())
            ASSERT_TRUE(first_.waitForReadyRead(30000)) << "the first copy did not start";
        ASSERT_EQ(first_.readLine().toStdString(), "first ready\n");
    }

    QProcess first_;
};

TEST_F(RunningCopyTest, ASecondCopyRestoresTheFirstCopysWindowAndEnds)
{
    StartFirst();
    const Run second = RunProbe({}, Environment("copy"));
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output, "second found=1 shown=1\n");
    ASSERT_TRUE(first_.waitForFinished(30000));
    EXPECT_EQ(first_.readAllStandardOutput().toStdString(), "first restored\n");
    EXPECT_EQ(first_.exitCode(), 0);
    EXPECT_FALSE(Exists(Home() + "/runtime/platform_probe/offscreen.socket")) << "the socket goes with its server";
}

TEST_F(RunningCopyTest, TheSocketLiesInADirectoryOnlyItsUserCanEnter)
{
    StartFirst();
    struct stat status {};
    ASSERT_EQ(lstat((Home() + "/runtime/platform_probe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, getuid());
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(RunningCopyTest, ACopyThatDiedLeavesNoCopyRunningBehind)
{
    StartFirst();
    ::kill(pid_t(first_.processId()), SIGKILL);
    first_.waitForFinished();
    StartFirst(); // it is the first copy again, not a second one
}

sockaddr_un AddressOf(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
}

// A line of the test's own to the first copy, as a second copy has it.
int ConnectTo(const sockaddr_un& address)
{
    const int line = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(line, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(line);
        return -1;
    }
    return line;
}

// What comes on `line` up to its first end of line; "closed" where the other end ends it first.
std::string ReadReply(int line)
{
    std::string reply;
    for (char c = 0;;) {
        pollfd entry {line, POLLIN, 0};
        if (poll(&entry, 1, 10000) != 1)
            return "no reply";
        if (recv(line, &c, 1, 0) != 1)
            return "closed";
        if (c == '\n')
            return reply;
        reply += c;
    }
}

// The first copy answers whole requests of its own kinds, however they come in, beside a peer that
// never asks; anything else ends the line unanswered.
TEST_F(RunningCopyTest, TheFirstCopyAnswersOnlyWholeRequestsOfItsOwnKinds)
{
    StartFirst();
    const sockaddr_un address = AddressOf(Home() + "/runtime/platform_probe/offscreen.socket");
    const int idle = ConnectTo(address);
    ASSERT_GE(idle, 0);
    const std::string tooLong(2000, 'x');
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        bool answered;
    } cases[] = {
        {"a request", {"FIND\tPROBECLASS\tprobe%20window\n"}, true},
        {"a request in pieces", {"FI", "ND\tPROBECLASS\tprobe", "%20window\n"}, true},
        {"a request of no kind of its own", {"HIDE\t1\n"}, false},
        {"a request longer than any can be", {"FIND\tPROBECLASS\t" + tooLong + "\n"}, false},
        {"more than a request without an end of line", {tooLong}, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const int line = ConnectTo(address);
        ASSERT_GE(line, 0);
        for (const std::string& piece : each.pieces) {
            ASSERT_EQ(send(line, piece.data(), piece.size(), MSG_NOSIGNAL), ssize_t(piece.size()));
            usleep(50000);
        }
        const std::string reply = ReadReply(line);
        if (each.answered)
            EXPECT_GT(std::strtoul(reply.c_str(), nullptr, 10), 0u) << reply;
        else
            EXPECT_EQ(reply, "closed");
        close(line);
    }
    close(idle);
}

// A peer of another user is dropped before it is heard, even where its directory and the socket
// let it in.
TEST_F(RunningCopyTest, APeerOfAnotherUserIsDroppedUnheard)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a peer of another user needs root to be made";
    StartFirst();
    const std::string directory = Home() + "/runtime/platform_probe";
    for (const std::string& each : {Root(), Home(), Home() + "/runtime", directory})
        chmod(each.c_str(), 0755);
    chmod((directory + "/offscreen.socket").c_str(), 0777);
    const sockaddr_un address = AddressOf(directory + "/offscreen.socket");
    static const char request[] = "FIND\tPROBECLASS\tprobe%20window\n";
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const int line = ConnectTo(address);
        if (line < 0)
            _exit(3);
        // The first copy may drop the line before the request is sent: that too is unheard.
        if (send(line, request, sizeof request - 1, MSG_NOSIGNAL) != ssize_t(sizeof request - 1))
            _exit(errno == EPIPE || errno == ECONNRESET ? 0 : 3);
        pollfd entry {line, POLLIN, 0};
        char reply = 0;
        _exit(poll(&entry, 1, 10000) == 1 && recv(line, &reply, 1, 0) <= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no other user, 3: no line, 1: it was heard";
    const int line = ConnectTo(address);
    ASSERT_GE(line, 0);
    ASSERT_EQ(send(line, request, sizeof request - 1, MSG_NOSIGNAL), ssize_t(sizeof request - 1));
    EXPECT_GT(std::strtoul(ReadReply(line).c_str(), nullptr, 10), 0u) << "its own user is heard";
    close(line);
}

// Without a runtime directory the socket's directory lies in the shared temporary directory, where
// another user may have made it first. Regression: a directory made there by someone else, open to
// all, left the check without a place, and a second copy ran beside the first.
TEST_F(RunningCopyTest, AFallbackDirectoryMadeByOthersIsPassedBy)
{
    const std::string temporary = Root() + "/tmp";
    MakeDirs(temporary);
    const std::string taken = temporary + "/platform_probe-" + std::to_string(getuid());
    MakeDirs(taken);
    chmod(taken.c_str(), 0777);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    }
    QProcessEnvironment environment = Environment("copy");
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", QString::fromStdString(temporary));

    StartFirst(environment);
    const Run second = RunProbe({}, environment);
    EXPECT_EQ(second.output, "second found=1 shown=1\n");
    ASSERT_TRUE(first_.waitForFinished(30000));
    EXPECT_TRUE(std::filesystem::is_empty(taken)) << "nothing was put in the other user's directory";
    struct stat status {};
    ASSERT_EQ(lstat((taken + "-1").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, getuid());
}

// The socket's folder in the temporary directory for this user, and the names after it that every
// copy tries in turn, under `temporary`.
std::vector<std::string> TemporaryPlaces(const std::string& temporary)
{
    const std::string base = temporary + "/platform_probe-" + std::to_string(getuid());
    std::vector<std::string> places {base};
    for (int further = 1; further <= 9; ++further)
        places.push_back(base + "-" + std::to_string(further));
    return places;
}

// A temporary directory as /tmp is: everybody may make a folder there, and remove only their own.
std::string MakeSharedTemporary(const std::string& path)
{
    MakeDirs(path);
    chmod(path.c_str(), 01777);
    return path;
}

// Every folder that this user's copies would try in the temporary directory was there before the
// program first ran, and none is private: each is another user's, or this user's but open to
// everybody, so that someone else may have been in it.
struct TakenPlaces {
    const char* name;
    bool otherUser; // the folders are another user's; else this user's, open to everybody
};

class TakenTemporaryPlacesTest : public RunningCopyTest, public ::testing::WithParamInterface<TakenPlaces> {};

// Regression: the program refused to start, with a box that said it had no private place.
TEST_P(TakenTemporaryPlacesTest, TheProgramStartsWithoutTheCheckAndSaysWhyInOneLine)
{
    if (GetParam().otherUser && geteuid() != 0)
        GTEST_SKIP() << "another user's folders need root to be made";
    const std::string temporary = MakeSharedTemporary(Root() + "/tmp");
    const std::vector<std::string> taken = TemporaryPlaces(temporary);
    for (const std::string& each : taken) {
        MakeDirs(each);
        chmod(each.c_str(), GetParam().otherUser ? 0755 : 0777);
        if (GetParam().otherUser) {
            ASSERT_EQ(chown(each.c_str(), 65534, 65534), 0);
        }
    }
    QProcessEnvironment environment = Environment("copy");
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", QString::fromStdString(temporary));
    environment.insert("PROBE_ANSWER_BOXES", "1");

    ASSERT_NO_FATAL_FAILURE(StartFirst(environment));
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(30000));
    const QStringList said = QString::fromLocal8Bit(first_.readAllStandardError()).split(u'\n');
    const QStringList lines =
        said.filter(QRegularExpression(QStringLiteral("^platform_probe: cannot tell whether another copy runs")));
    ASSERT_EQ(lines.size(), 1) << said.join(u'\n').toStdString();
    const std::string line = lines.front().toStdString();
    for (const char* part :
         {"XDG_RUNTIME_DIR is not set", "other users' folders or open to them", "Set XDG_RUNTIME_DIR", "TMPDIR"})
        EXPECT_NE(line.find(part), std::string::npos) << part << " in: " << line;
    for (const std::string& each : taken)
        EXPECT_TRUE(std::filesystem::is_empty(each)) << "nothing was put in " << each;
}

INSTANTIATE_TEST_SUITE_P(Places, TakenTemporaryPlacesTest,
                         ::testing::Values(TakenPlaces{"AnotherUsersFolders", true},
                                           TakenPlaces{"FoldersOpenToEverybody", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// XDG_RUNTIME_DIR as it is under plain `su` or `sudo -E`, or otherwise not the user's alone: it is
// passed by, and the socket's folder lies in the temporary directory, where a second copy still
// finds the first.
struct UnfitRuntime {
    const char* name;
    bool needsRoot;
    void (*make)(const std::string& path);
};

class UnfitRuntimeDirectoryTest : public RunningCopyTest, public ::testing::WithParamInterface<UnfitRuntime> {};

TEST_P(UnfitRuntimeDirectoryTest, IsPassedByForTheTemporaryDirectory)
{
    if (GetParam().needsRoot && geteuid() != 0)
        GTEST_SKIP() << "another user's folder needs root to be made";
    const std::string runtime = Root() + "/runtime-of-another";
    ASSERT_NO_FATAL_FAILURE(GetParam().make(runtime));
    const std::string temporary = MakeSharedTemporary(Root() + "/tmp");
    QProcessEnvironment environment = Environment("copy");
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.insert("TMPDIR", QString::fromStdString(temporary));

    ASSERT_NO_FATAL_FAILURE(StartFirst(environment));
    const Run second = RunProbe({}, environment);
    EXPECT_EQ(second.output, "second found=1 shown=1\n");
    ASSERT_TRUE(first_.waitForFinished(30000));
    EXPECT_FALSE(Exists(runtime + "/platform_probe")) << "nothing was made in " << runtime;
    struct stat status {};
    ASSERT_EQ(lstat(TemporaryPlaces(temporary).front().c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, getuid());
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, UnfitRuntimeDirectoryTest,
    ::testing::Values(UnfitRuntime{"BelongsToAnotherUser", true,
                                   [](const std::string& path) {
                                       MakeDirs(path);
                                       chmod(path.c_str(), 0700);
                                       ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                                   }},
                      UnfitRuntime{"OpenToOtherUsers", false,
                                   [](const std::string& path) {
                                       MakeDirs(path);
                                       chmod(path.c_str(), 0755);
                                   }},
                      UnfitRuntime{"IsAFile", false, [](const std::string& path) { WriteFile(path, ""); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The probe as a first copy under the test's trace, which stops it just after one of its system
// calls, where the test acts as another user would in the window between two of its steps.
class TracedProbe {
public:
    ~TracedProbe()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            close(output_);
    }

    // Starts it with `environment` and under umask 0, stopped before its first instruction; false,
    // with why in `skip`, where the system lets no test trace its child.
    bool Start(const QStringList& environment, std::string& skip)
    {
        std::vector<std::string> texts;
        for (const QString& each : environment)
            texts.push_back(each.toStdString());
        std::vector<char*> variables;
        for (std::string& each : texts)
            variables.push_back(each.data());
        variables.push_back(nullptr);
        std::string program = PLATFORM_PROBE;
        char* arguments[] = {program.data(), nullptr};
        int line[2];
        if (pipe2(line, O_CLOEXEC) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            // Only calls that are safe after a fork of a process with threads.
            dup2(line[1], STDOUT_FILENO);
            umask(0);
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                _exit(120);
            execve(arguments[0], arguments, variables.data());
            _exit(121);
        }
        close(line[1]);
        output_ = line[0];
        int status = 0;
        if (pid_ < 0 || waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
            skip = WIFEXITED(status) && WEXITSTATUS(status) == 120 ? "this system lets no test trace its child"
                                                                   : "the probe did not start";
            pid_ = -1;
            return false;
        }
        return ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
    }

    // Lets it run until the first call `number` that succeeds with `arrived` true just after it,
    // where it is stopped again; false where it ended first.
    bool StopAfter(long number, const std::function<bool()>& arrived)
    {
        bool entered = false;
        int signal = 0;
        for (;;) {
            int status = 0;
            if (ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) != 0 || waitpid(pid_, &status, 0) != pid_)
                return false;
            if (!WIFSTOPPED(status)) {
                pid_ = -1;
                return false;
            }
            signal = 0;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                signal = WSTOPSIG(status); // the probe's own, passed on
                continue;
            }
            __ptrace_syscall_info call {};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof call, &call) <= 0)
                return false;
            if (call.op == PTRACE_SYSCALL_INFO_ENTRY)
                entered = call.entry.nr == std::uint64_t(number);
            else if (call.op == PTRACE_SYSCALL_INFO_EXIT && entered && call.exit.rval == 0 && arrived())
                return true;
        }
    }

    // Lets it go on untraced; the first line it prints, "" where it ends before one.
    std::string Release()
    {
        ptrace(PTRACE_DETACH, pid_, nullptr, 0);
        std::string line;
        while (line.empty() || line.back() != '\n') {
            pollfd entry {output_, POLLIN, 0};
            char c = 0;
            if (poll(&entry, 1, 30000) != 1 || read(output_, &c, 1) != 1)
                break;
            line += c;
        }
        return line;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// What another user does to the socket's folder in the moment after the socket is bound: the
// folder's parent may be theirs, and then they can swap any name in it for a link.
struct Planting {
    const char* name;
    void (*plant)(const std::string& folder, const std::string& victim);
};

class SocketRaceTest : public StartupTest, public ::testing::WithParamInterface<Planting> {};

// Regression: the socket's mode was set by its path after it was bound, which followed a link put
// in its place meanwhile and changed the mode of any file.
TEST_P(SocketRaceTest, TheSocketIsPrivateFromItsStartAndNoLinkRedirectsItsMode)
{
    const std::string folder = Home() + "/runtime/platform_probe";
    const std::string socket = folder + "/offscreen.socket";
    const std::string victim = Root() + "/not-the-programs";
    WriteFile(victim, "another file of the user's");
    chmod(victim.c_str(), 0644);

    TracedProbe probe;
    std::string skip;
    if (!probe.Start(Environment("copy").toStringList(), skip))
        GTEST_SKIP() << skip;
    struct stat made {};
    ASSERT_TRUE(probe.StopAfter(SYS_bind, [&] { return lstat(socket.c_str(), &made) == 0; }))
        << "the probe ended before it bound its socket";
    EXPECT_TRUE(S_ISSOCK(made.st_mode));
    EXPECT_EQ(made.st_mode & 07777, 0600u) << "the mode it has when it is made, under umask 0";
    ASSERT_NO_FATAL_FAILURE(GetParam().plant(folder, victim));
    EXPECT_EQ(probe.Release(), "first ready\n");
    struct stat after {};
    ASSERT_EQ(stat(victim.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0644u) << "the file outside the folder keeps its mode";
}

INSTANTIATE_TEST_SUITE_P(
    Links, SocketRaceTest,
    ::testing::Values(Planting{"TheSocketSwappedForALink",
                               [](const std::string& folder, const std::string& victim) {
                                   const std::string socket = folder + "/offscreen.socket";
                                   ASSERT_EQ(rename(socket.c_str(), (folder + "/aside").c_str()), 0);
                                   ASSERT_EQ(symlink(victim.c_str(), socket.c_str()), 0);
                               }},
                      Planting{"TheFolderSwappedForALink",
                               [](const std::string& folder, const std::string& victim) {
                                   const std::string decoy = folder + "-decoy";
                                   MakeDirs(decoy);
                                   ASSERT_EQ(symlink(victim.c_str(), (decoy + "/offscreen.socket").c_str()), 0);
                                   ASSERT_EQ(rename(folder.c_str(), (folder + "-aside").c_str()), 0);
                                   ASSERT_EQ(symlink(decoy.c_str(), folder.c_str()), 0);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// The server of the running copy answers only its own user. Its directory keeps others out
// already; this is the check behind it, with a peer that really runs as another user.
TEST(RunningCopyServerTest, TellsAPeerOfAnotherUserFromItsOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a peer of another user needs root to be made";
    TempDir directory;
    const std::string path = directory.path() + "/socket";
    chmod(directory.path().c_str(), 0755);
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    chmod(path.c_str(), 0777);
    ASSERT_EQ(listen(server, 2), 0);

    const auto connectAs = [&](uid_t user) {
        const pid_t child = fork();
        if (child == 0) {
            if (user != getuid() && (setgid(65534) != 0 || setuid(user) != 0))
                _exit(2);
            const int peer = socket(AF_UNIX, SOCK_STREAM, 0);
            _exit(connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : 1);
        }
        const int accepted = accept(server, nullptr, nullptr);
        const bool same = peerIsThisUser(accepted);
        close(accepted);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return same;
    };
    EXPECT_TRUE(connectAs(getuid()));
    EXPECT_FALSE(connectAs(65534));
    close(server);
}

} // namespace
} // namespace testing_support
