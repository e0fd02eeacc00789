// The running copy of a program: the first copy serves a local socket in a directory that only
// its user can enter, keyed by program and display; a second copy finds it there. The server
// takes requests only from its own user, and only these three: find a top-level window by class
// and title, show it, give it the focus.
#include "platform/qt/qt_view.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StandIn {

namespace {

constexpr qint64 MostRequestLength = 1024;
constexpr int AnswerTimeout = 3000;

struct InstanceState {
    QLocalServer* server = nullptr; // in the first copy
    QLocalSocket* client = nullptr; // in a second copy: the line to the first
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

// A directory of this user's, not a link, that nobody else can enter; made if it is missing. One
// that is open to others is closed again only where `closable`: where nobody else can have been
// in it.
bool privateDirectory(const QByteArray& path, bool closable)
{
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    if (lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid())
        return false;
    if ((status.st_mode & 077) != 0 && !closable)
        return false;
    return (status.st_mode & 0777) == 0700 || chmod(path.constData(), 0700) == 0;
}

QString runtimeDirectory(const QString& programName)
{
    const QByteArray program = QFile::encodeName(sanitized(programName));
    // The runtime directory is the user's alone.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && privateDirectory(runtime + "/" + program, true))
        return QFile::decodeName(runtime + "/" + program);
    // In the shared temporary directory another user may have made the directory first, to hear
    // from this user's copies or to keep them apart. It is taken only when it is private already;
    // else the next of a few names, which every copy tries in the same order.
    QByteArray temporary = qgetenv("TMPDIR");
    if (!temporary.startsWith('/'))
        temporary = "/tmp";
    const QByteArray base = temporary + "/" + program + "-" + QByteArray::number(getuid());
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray path = attempt == 0 ? base : base + "-" + QByteArray::number(attempt);
        if (privateDirectory(path, false))
            return QFile::decodeName(path);
    }
    return {};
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

void serve(QLocalSocket* socket)
{
    if (!peerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        while (socket->canReadLine()) {
            const QByteArray reply = answer(socket->readLine(MostRequestLength + 1).trimmed());
            if (reply.isEmpty()) {
                socket->abort();
                return;
            }
            socket->write(reply + '\n');
        }
        if (socket->bytesAvailable() > MostRequestLength)
            socket->abort();
    });
}

QByteArray ask(const QByteArray& request)
{
    QLocalSocket* client = instance().client;
    if (!client || client->state() != QLocalSocket::ConnectedState)
        return {};
    client->write(request + '\n');
    if (!client->waitForBytesWritten(AnswerTimeout))
        return {};
    while (!client->canReadLine()) {
        if (!client->waitForReadyRead(AnswerTimeout))
            return {};
    }
    return client->readLine().trimmed();
}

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
    const QString directory = runtimeDirectory(programName);
    if (directory.isEmpty()) {
        problem = "There is no private place for the socket through which a second copy of " + fromQt(programName)
            + " finds the first one: XDG_RUNTIME_DIR is not set, and the directories for it in "
            + (qgetenv("TMPDIR").startsWith('/') ? qgetenv("TMPDIR").toStdString() : std::string("/tmp"))
            + " are open to other users or belong to them. Set XDG_RUNTIME_DIR, as a desktop session does, or "
              "remove those directories.";
        return CopyCheck::Unknown;
    }
    const QString path = directory + u'/' + displayKey() + QStringLiteral(".socket");
    // Two copies that start at once must not both become the first.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(AnswerTimeout);

    auto* probe = new QLocalSocket;
    probe->connectToServer(path);
    if (probe->waitForConnected(AnswerTimeout)) {
        state.client = probe;
        return CopyCheck::OneRuns;
    }
    delete probe;

    QLocalServer::removeServer(path);
    auto* server = new QLocalServer;
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        qWarning("Cannot serve %s for a second copy: %s", qPrintable(path), qPrintable(server->errorString()));
        delete server;
        return CopyCheck::NoneRuns;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection())
            serve(socket);
    });
    state.server = server;
    return CopyCheck::NoneRuns;
}

void stopRunningCopyService()
{
    InstanceState& state = instance();
    delete state.server;
    state.server = nullptr;
    delete state.client;
    state.client = nullptr;
}

std::uint32_t remoteFindWindow(std::string_view className, std::string_view title)
{
    if (!instance().client)
        return 0;
    return ask("FIND\t" + encoded(className) + '\t' + encoded(title)).toUInt();
}

bool remoteShowWindow(std::uint32_t remoteId, int showState)
{
    return ask("SHOW\t" + QByteArray::number(remoteId) + '\t' + QByteArray::number(showState)) == "1";
}

bool remoteSetFocus(std::uint32_t remoteId) { return ask("FOCUS\t" + QByteArray::number(remoteId)) == "1"; }

} // namespace StandIn
