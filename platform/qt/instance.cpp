// The running copy of a program: the first copy serves a local socket in a directory that only
// its user can enter, keyed by program and display; a second copy finds it there. The server
// takes requests only from its own user, and only these three: find a top-level window by class
// and title, show it, give it the focus.
#include "platform/qt/view.h"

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

// Makes the directory if it is missing; true only when it is a directory of this user that no one
// else can enter.
bool privateDirectory(const QByteArray& path)
{
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    if (lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid())
        return false;
    if ((status.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString runtimeDirectory(const QString& programName)
{
    const QByteArray program = QFile::encodeName(sanitized(programName));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && privateDirectory(runtime + "/" + program))
        return QFile::decodeName(runtime + "/" + program);
    const QByteArray fallback = "/tmp/" + program + "-" + QByteArray::number(getuid());
    return privateDirectory(fallback) ? QFile::decodeName(fallback) : QString();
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

bool detectRunningCopy(const QString& programName)
{
    InstanceState& state = instance();
    const QString directory = runtimeDirectory(programName);
    if (directory.isEmpty()) {
        qWarning("There is no private directory for the socket of %s, so a copy that runs already cannot be found",
                 qPrintable(programName));
        return false;
    }
    const QString path = directory + u'/' + displayKey() + QStringLiteral(".socket");
    // Two copies that start at once must not both become the first.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(AnswerTimeout);

    auto* probe = new QLocalSocket;
    probe->connectToServer(path);
    if (probe->waitForConnected(AnswerTimeout)) {
        state.client = probe;
        return true;
    }
    delete probe;

    QLocalServer::removeServer(path);
    auto* server = new QLocalServer;
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        qWarning("Cannot serve %s for a second copy: %s", qPrintable(path), qPrintable(server->errorString()));
        delete server;
        return false;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection())
            serve(socket);
    });
    state.server = server;
    return false;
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
