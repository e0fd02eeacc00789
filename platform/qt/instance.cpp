// SPDX-License-Identifier: GPL-3.0-or-later
// The running copy of a program: the first copy serves a local socket in a folder that only its
// user can enter, keyed by program and display; a second copy finds it there. The folder is held
// open from the moment it is checked, and the socket, its lock and its removal go through that
// descriptor, never through a path that another user could redirect with a link. The server takes
// requests only from its own user, and only these three: find a top-level window by class and
// title, show it, give it the focus. Plain local sockets, watched by the event loop and never
// waited on there, serve it: Qt Network would bring Kerberos and the proxy libraries into the
// process for this alone.
#include "platform/qt/qt_view.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace StandIn {

namespace {

constexpr qsizetype MostRequestLength = 1024;
constexpr int AnswerTimeout = 3000;
// Where the temporary directory serves, the names after the first that every copy tries in turn.
constexpr int FurtherTemporaryNames = 9;

class Server;

struct InstanceState {
    Server* server = nullptr; // in the first copy
    int client = -1;          // in a second copy: the line to the first
    QByteArray received;      // what came on that line after the last answer
    int folder = -1;          // the socket's folder, open while the service runs
};

InstanceState& instance()
{
    static InstanceState state;
    return state;
}

QString sanitized(const QString& text)
{
    QString name;
    for (QChar c : text)
        name += c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_' ? c : u'_';
    return name;
}

std::string errorText(int error) { return fromQt(qt_error_string(error)); }

// The folder `name` in the folder open as `parent`, made if it is missing, and held open: a
// directory of this user's, not a link, that nobody else can enter. One that is open to others is
// closed only where `closable`, where nobody else can have been in it. -1 where it is not such a
// folder; `exists` tells whether it was there or could be made at all, errno the cause where not.
int privateDirectory(int parent, const QByteArray& name, bool closable, bool& exists)
{
    exists = mkdirat(parent, name.constData(), 0700) == 0 || errno == EEXIST;
    if (!exists)
        return -1;
    const int folder = openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (folder < 0 || fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()
        || ((status.st_mode & 077) != 0 && !closable)
        || ((status.st_mode & 0777) != 0700 && fchmod(folder, 0700) != 0)) {
        if (folder >= 0)
            ::close(folder);
        return -1;
    }
    return folder;
}

// XDG_RUNTIME_DIR held open where it is what the XDG base directories ask of it: an absolute path
// to a directory of this user's that nobody else can enter. Under `su` or `sudo -E` it is often
// another user's. -1, with why in `reason`, where it is not.
int runtimeDirectory(std::string& reason)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        reason = "XDG_RUNTIME_DIR is not set";
        return -1;
    }
    reason = "XDG_RUNTIME_DIR (" + runtime.toStdString() + ") ";
    if (!runtime.startsWith('/')) {
        reason += "is not an absolute path";
        return -1;
    }
    const int folder = ::open(runtime.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (folder < 0 || fstat(folder, &status) != 0) {
        reason += "cannot be opened: " + errorText(errno);
    } else if (status.st_uid != getuid()) {
        reason += "belongs to another user";
    } else if ((status.st_mode & 077) != 0) {
        reason += "is open to other users";
    } else {
        reason.clear();
        return folder;
    }
    if (folder >= 0)
        ::close(folder);
    return -1;
}

// The socket's folder, held open, for `programName`; `path` names it for people. It lies in the
// runtime directory, which is the user's alone; else in the shared temporary directory, where
// another user may have made it first, to hear from this user's copies or to keep them apart.
// There it is taken only when it is private already; else the next of a few names, which every
// copy tries in the same order. -1, with why in `reason`, where there is no such folder.
int socketFolder(const QString& programName, QByteArray& path, std::string& reason)
{
    const QByteArray program = QFile::encodeName(sanitized(programName));
    bool exists = false;
    if (const int runtime = runtimeDirectory(reason); runtime >= 0) {
        const int folder = privateDirectory(runtime, program, true, exists);
        ::close(runtime);
        path = qgetenv("XDG_RUNTIME_DIR") + '/' + program;
        if (folder >= 0)
            return folder;
        reason = path.toStdString()
            + (exists ? " is not a folder of this user's alone" : " cannot be made: " + errorText(errno));
    }
    QByteArray temporary = qgetenv("TMPDIR");
    if (!temporary.startsWith('/'))
        temporary = "/tmp";
    const int parent = ::open(temporary.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        reason += ", and " + temporary.toStdString() + " cannot be opened: " + errorText(errno);
        return -1;
    }
    const QByteArray base = program + '-' + QByteArray::number(getuid());
    for (int attempt = 0; attempt <= FurtherTemporaryNames; ++attempt) {
        const QByteArray name = attempt == 0 ? base : base + '-' + QByteArray::number(attempt);
        const int folder = privateDirectory(parent, name, false, exists);
        if (!exists) {
            reason += ", and no folder can be made in " + temporary.toStdString() + ": " + errorText(errno);
            break;
        }
        if (folder >= 0) {
            ::close(parent);
            path = temporary + '/' + name;
            reason.clear();
            return folder;
        }
        if (attempt == FurtherTemporaryNames)
            reason += ", and " + temporary.toStdString() + '/' + base.toStdString() + " to " + temporary.toStdString()
                + '/' + name.toStdString() + " are other users' folders or open to them";
    }
    ::close(parent);
    return -1;
}

QString displayKey()
{
    const QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == QLatin1String("xcb")) {
        display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
        // ":0" and ":0.0" are the same display.
        if (qsizetype dot = display.lastIndexOf(u'.'); dot > display.lastIndexOf(u':'))
            display.truncate(dot);
    } else if (platform.startsWith(QLatin1String("wayland"))) {
        display = QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
        if (display.isEmpty())
            display = QStringLiteral("wayland-0");
    }
    return sanitized(display.isEmpty() ? platform : platform + u'-' + display);
}


Window* servedWindow(const QByteArray& id)
{
    bool valid = false;
    const std::uint32_t number = id.toUInt(&valid);
    Window* window = valid ? findWindow(HWND(number)) : nullptr;
    return window && window->topLevel && !window->remoteId ? window : nullptr;
}

// One request, one line; an empty answer ends the connection.
QByteArray answer(const QByteArray& request)
{
    const QList<QByteArray> fields = request.split('\t');
    if (fields.size() == 3 && fields[0] == "FIND") {
        const std::string className = QByteArray::fromPercentEncoding(fields[1]).toStdString();
        const std::string title = QByteArray::fromPercentEncoding(fields[2]).toStdString();
        return QByteArray::number(findLocalWindow(className, title).id);
    }
    if (fields.size() == 3 && fields[0] == "SHOW") {
        bool valid = false;
        const int state = fields[2].toInt(&valid);
        Window* window = servedWindow(fields[1]);
        // A second copy may bring the window forward, never hide it.
        if (!window || !valid || state == SW_HIDE)
            return "0";
        ShowWindow(window->handle, state);
        return "1";
    }
    if (fields.size() == 2 && fields[0] == "FOCUS") {
        Window* window = servedWindow(fields[1]);
        if (!window)
            return "0";
        SetFocus(window->handle);
        return "1";
    }
    return {};
}

// The address of the socket file `name` in the folder open as `folder`, through the process's own
// link to that descriptor, so that binding and connecting reach that very folder whatever has
// become of its path; none, with errno set, where it is too long for one.
bool socketAddress(int folder, const QByteArray& name, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder,
                                     name.constData());
    if (length < 0 || std::size_t(length) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// Whether a call on a line that does not wait failed only for now: nothing to read or no room to
// write yet, or a signal came.
bool failedForNow() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// A second copy's line, on the first copy's side. Nothing here waits for the peer, so that a slow
// or hostile one cannot hold up the thread of the windows.
class Peer : public QObject {
public:
    Peer(int descriptor, QObject* server)
        : QObject(server), descriptor_(descriptor), readable_(descriptor, QSocketNotifier::Read),
          writable_(descriptor, QSocketNotifier::Write)
    {
        writable_.setEnabled(false);
        connect(&readable_, &QSocketNotifier::activated, this, [this] { take(); });
        connect(&writable_, &QSocketNotifier::activated, this, [this] { send(); });
    }
    ~Peer() override { shut(); }

private:
    // Answers the requests that have come whole; one that is wrong ends the line.
    void take()
    {
        char chunk[4096];
        const ssize_t count = ::recv(descriptor_, chunk, sizeof chunk, 0);
        if (count < 0 && failedForNow())
            return;
        if (count <= 0) {
            end(); // the peer has gone, or the line has failed
            return;
        }
        input_.append(chunk, count);
        // The window calls behind an answer could run the event loop: this peer is not read again
        // meanwhile, and may even be gone after them, with the service.
        readable_.setEnabled(false);
        const QPointer<Peer> alive(this);
        qsizetype start = 0;
        for (qsizetype newline; (newline = input_.indexOf('\n', start)) >= 0; start = newline + 1) {
            const qsizetype length = newline - start;
            const QByteArray reply =
                length > MostRequestLength ? QByteArray() : answer(input_.mid(start, length).trimmed());
            if (!alive)
                return;
            if (reply.isEmpty()) {
                end();
                return;
            }
            output_ += reply + '\n';
        }
        input_.remove(0, start);
        // More than a request can be, and still no end of line: it is not waited for.
        if (input_.size() > MostRequestLength) {
            end();
            return;
        }
        send();
    }

    void send()
    {
        while (!output_.isEmpty()) {
            const ssize_t count = ::send(descriptor_, output_.constData(), std::size_t(output_.size()), MSG_NOSIGNAL);
            if (count >= 0)
                output_.remove(0, count);
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                break; // the rest when the peer has read
            else if (errno != EINTR) {
                end();
                return;
            }
        }
        // Nothing more is read until the answers are out: a peer that asks without ever reading
        // what it is told cannot make them pile up.
        writable_.setEnabled(!output_.isEmpty());
        readable_.setEnabled(output_.isEmpty());
    }

    // Closes the line now; the object goes once control is back in the event loop, out of the
    // notifier's call.
    void end()
    {
        shut();
        deleteLater();
    }

    void shut()
    {
        readable_.setEnabled(false);
        writable_.setEnabled(false);
        if (descriptor_ >= 0)
            ::close(std::exchange(descriptor_, -1));
    }

    int descriptor_;
    QSocketNotifier readable_;
    QSocketNotifier writable_;
    QByteArray input_;
    QByteArray output_;
};

// The first copy's socket, which second copies connect to; its peers are its children.
class Server : public QObject {
public:
    // Serves a socket file `name` made in `folder` for this user alone; none, with the reason in
    // `reason`, where that fails. The folder stays open while the server lives.
    static Server* listen(int folder, const QByteArray& name, QString& reason)
    {
        sockaddr_un address;
        const int descriptor = socketAddress(folder, name, address)
            ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)
            : -1;
        bool bound = false;
        struct stat made {};
        // The folder keeps everybody else out already; the socket is this user's alone as well,
        // should it ever be reached another way. Its mode is given before it is bound, which makes
        // the file with that mode: no path is followed afterwards to set it.
        if (descriptor >= 0 && fchmod(descriptor, S_IRUSR | S_IWUSR) == 0
            && ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            bound = true;
            if (::listen(descriptor, SOMAXCONN) == 0
                && fstatat(folder, name.constData(), &made, AT_SYMLINK_NOFOLLOW) == 0)
                return new Server(descriptor, folder, name, made);
        }
        reason = qt_error_string(errno);
        if (bound)
            unlinkat(folder, name.constData(), 0);
        if (descriptor >= 0)
            ::close(descriptor);
        return nullptr;
    }

    ~Server() override
    {
        incoming_.setEnabled(false);
        ::close(descriptor_);
        // The file goes with the server, unless another copy has put its own in its place.
        struct stat now {};
        if (fstatat(folder_, name_.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made_.st_dev
            && now.st_ino == made_.st_ino)
            unlinkat(folder_, name_.constData(), 0);
    }

private:
    Server(int descriptor, int folder, const QByteArray& name, const struct stat& made)
        : descriptor_(descriptor), folder_(folder), name_(name), made_(made),
          incoming_(descriptor, QSocketNotifier::Read)
    {
        connect(&incoming_, &QSocketNotifier::activated, this, [this] { admit(); });
    }

    void admit()
    {
        for (;;) {
            const int peer = accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer < 0 && (errno == EINTR || errno == ECONNABORTED))
                continue;
            if (peer < 0)
                return; // none is waiting; anything else is tried again on the next call
            // Another user's peer goes before a byte of it is read.
            if (peerIsThisUser(peer))
                new Peer(peer, this);
            else
                ::close(peer);
        }
    }

    int descriptor_;
    int folder_;
    QByteArray name_;
    struct stat made_;
    QSocketNotifier incoming_;
};

// Waits for `events` on `descriptor` until `deadline`; whether they came, or the line failed, which
// the call that follows tells.
bool await(int descriptor, short events, const QDeadlineTimer& deadline)
{
    pollfd entry {descriptor, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A line to the copy that serves `name` in `folder`; -1 where none takes it within the time for an
// answer, `failure` then the errno of the last try.
int connectTo(int folder, const QByteArray& name, int& failure)
{
    failure = 0;
    sockaddr_un address;
    const int descriptor = socketAddress(folder, name, address)
        ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)
        : -1;
    if (descriptor < 0)
        return -1;
    const QDeadlineTimer deadline(AnswerTimeout);
    for (;;) {
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return descriptor;
        failure = errno;
        if (errno == EINPROGRESS || errno == EINTR) {
            socklen_t length = sizeof failure;
            if (await(descriptor, POLLOUT, deadline)
                && getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0)
                return descriptor;
            break;
        }
        // A first copy that has more connections waiting than it takes at once is asked again
        // shortly.
        if (errno != EAGAIN || deadline.hasExpired())
            break;
        poll(nullptr, 0, 10);
    }
    ::close(descriptor);
    return -1;
}

void closeLine()
{
    InstanceState& state = instance();
    if (state.client >= 0)
        ::close(std::exchange(state.client, -1));
    state.received.clear();
}

// Sends a request to the first copy and reads its answer, each within the time for an answer. A line
// that missed an answer is given up: an answer that came late would be taken for the next one's.
QByteArray ask(const QByteArray& request)
{
    InstanceState& state = instance();
    if (state.client < 0)
        return {};
    const QByteArray line = request + '\n';
    const QDeadlineTimer writing(AnswerTimeout);
    for (qsizetype sent = 0; sent < line.size();) {
        const ssize_t count =
            ::send(state.client, line.constData() + sent, std::size_t(line.size() - sent), MSG_NOSIGNAL);
        if (count >= 0)
            sent += count;
        else if (!failedForNow() || !await(state.client, POLLOUT, writing)) {
            closeLine();
            return {};
        }
    }
    const QDeadlineTimer reading(AnswerTimeout);
    qsizetype newline;
    while ((newline = state.received.indexOf('\n')) < 0) {
        char chunk[256];
        const ssize_t count = ::recv(state.client, chunk, sizeof chunk, 0);
        if (count > 0)
            state.received.append(chunk, count);
        else if (count == 0 || !failedForNow() || !await(state.client, POLLIN, reading)) {
            closeLine();
            return {};
        }
    }
    const QByteArray reply = state.received.left(newline).trimmed();
    state.received.remove(0, newline + 1);
    return reply;
}

// Whether the folder open as `folder` is what its link in /proc/self/fd leads to, the way the
// socket's address takes to it; where /proc is not mounted, nothing does.
bool reachableByAddress(int folder)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
    struct stat held {};
    struct stat reached {};
    return fstat(folder, &held) == 0 && ::stat(link.constData(), &reached) == 0 && held.st_dev == reached.st_dev
        && held.st_ino == reached.st_ino;
}

// An exclusive lock on the file `name` in `folder`, made if it is missing, held until the
// descriptor closes; waited for up to the time for an answer, and -1 where it did not come by
// then, since a copy that holds it and hangs must not keep the next from starting.
int lockIn(int folder, const QByteArray& name)
{
    const int file = openat(folder, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (file < 0)
        return -1;
    const QDeadlineTimer deadline(AnswerTimeout);
    while (flock(file, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            ::close(file);
            return -1;
        }
        poll(nullptr, 0, 10);
    }
    return file;
}

// A descriptor that closes when it goes out of scope.
struct Closing {
    int descriptor;
    ~Closing()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

QByteArray encoded(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())).toPercentEncoding(); }

} // namespace

bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

CopyCheck detectRunningCopy(const QString& programName, std::string& problem)
{
    InstanceState& state = instance();
    problem.clear();
    const std::string checkless = "cannot tell whether another copy runs, and starts without that check, so a "
                                  "second copy may run beside this one. ";
    QByteArray directory;
    std::string reason;
    const int folder = socketFolder(programName, directory, reason);
    if (folder < 0) {
        problem = checkless + "There is no private folder for the socket through which its copies find each other: "
            + reason + ". Set XDG_RUNTIME_DIR to a folder that only you can enter, as a desktop session does, or "
            + "TMPDIR to a folder of your own.";
        return CopyCheck::Unknown;
    }
    const QByteArray name = QFile::encodeName(displayKey() + QStringLiteral(".socket"));
    const QString shown = QFile::decodeName(directory + '/' + name);
    sockaddr_un address;
    if (!socketAddress(folder, name, address))
        problem = checkless + "The name of its socket, " + fromQt(shown) + ", is too long for a socket's address.";
    else if (!reachableByAddress(folder))
        problem = checkless + "Its socket's folder " + directory.toStdString()
            + " cannot be reached through /proc/self/fd; /proc may not be mounted.";
    if (!problem.empty()) {
        ::close(folder);
        return CopyCheck::Unknown;
    }
    state.folder = folder;
    // Two copies that start at once must not both become the first.
    const Closing lock{lockIn(folder, name + ".lock")};

    int failure = 0;
    if (const int line = connectTo(folder, name, failure); line >= 0) {
        state.client = line;
        return CopyCheck::OneRuns;
    }

    // A socket that refuses is what a copy that has gone left there; one that only answered
    // slowly may be a live copy's, and stays.
    if (failure == ECONNREFUSED)
        unlinkat(folder, name.constData(), 0);
    QString why;
    Server* server = Server::listen(folder, name, why);
    if (!server) {
        qWarning("Cannot serve %s for a second copy: %s", qPrintable(shown), qPrintable(why));
        return CopyCheck::NoneRuns;
    }
    state.server = server;
    return CopyCheck::NoneRuns;
}

void stopRunningCopyService()
{
    InstanceState& state = instance();
    delete state.server;
    state.server = nullptr;
    closeLine();
    if (state.folder >= 0)
        ::close(std::exchange(state.folder, -1));
}

std::uint32_t remoteFindWindow(std::string_view className, std::string_view title)
{
    if (instance().client < 0)
        return 0;
    return ask("FIND\t" + encoded(className) + '\t' + encoded(title)).toUInt();
}

bool remoteShowWindow(std::uint32_t remoteId, int showState)
{
    return ask("SHOW\t" + QByteArray::number(remoteId) + '\t' + QByteArray::number(showState)) == "1";
}

bool remoteSetFocus(std::uint32_t remoteId) { return ask("FOCUS\t" + QByteArray::number(remoteId)) == "1"; }

} // namespace StandIn
