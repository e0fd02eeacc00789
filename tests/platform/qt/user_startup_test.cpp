// Start-up of a program on the stand-in, in processes of their own: nothing on the command line
// changes what the program does, Qt's own options included; the style; a set-up failure; and the
// running copy, which a second start hands the focus to.
#include "platform/qt/qt_view.h"
#include "tests/support/fixture.h"

#include <QProcess>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>
#include <poll.h>
#include <sys/socket.h>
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
        if (line < 0 || send(line, request, sizeof request - 1, MSG_NOSIGNAL) != ssize_t(sizeof request - 1))
            _exit(3);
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
