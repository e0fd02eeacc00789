// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of a program on the stand-in with the Qt view: the Qt application made from the
// program name alone, the style, the view and the running copy attached to the window services'
// state, the DOS side's set-up, the stop signals, the running-copy check, and one line instead of
// Qt's end where there is no display.
#include "platform/dos.h"
#include "platform/profile/store.h"
#include "platform/qt/qt_view.h"
#include "platform/startup.h"
#include "platform/window/input.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

namespace StandIn {

// The program's name as its boxes and its lines on stderr show it, kept from the start for the end
// that cannot allocate.
std::string shownName = "program";

namespace {

// Qt keeps the argument count and vector for the application's lifetime. The program name is
// the only argument, so nothing on the command line reaches Qt, its own options included.
char** programArguments(const char* programName, int& argc)
{
    static std::string name;
    static char* argv[2] = {nullptr, nullptr};
    name = programName && *programName ? programName : "program";
    argv[0] = name.data();
    argc = 1;
    return argv;
}

QtMessageHandler previousMessageHandler = nullptr;

// What the program says after the cause when there is no display, and whether the application is
// being made: Qt then reaches for the window system, and ends the process where it finds none.
const char* withoutDisplayText = nullptr;
bool reachingDisplay = false;

// A message that came while the application was being made, kept until it is known whether the
// window system was reached. The context's texts are Qt's literals, which outlive the message.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};
std::vector<HeldMessage> heldMessages;

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// One line, for a person who started the window program where it cannot show one.
void sayNoDisplay(const QString& cause)
{
    std::fprintf(stderr, "%s: no display to show the window on (%s)%s%s\n", shownName.c_str(), qPrintable(cause),
                 withoutDisplayText ? "; " : "", withoutDisplayText ? withoutDisplayText : "");
}

// Qt could not start its window system. What it said before is the cause (the first warning names
// the display it could not reach); the rest, and Qt's advice to reinstall, would only bury it.
[[noreturn]] void endWithoutDisplay(const QString& fatal)
{
    QString cause = fatal.section(QLatin1Char('\n'), 0, 0);
    for (const HeldMessage& held : heldMessages) {
        if (held.type == QtWarningMsg || held.type == QtCriticalMsg) {
            cause = held.text;
            break;
        }
    }
    cause = cause.trimmed();
    if (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    sayNoDisplay(cause);
    std::fflush(stderr);
    std::_Exit(1);
}

// Qt asks for the runtime directory while it starts. A program run from cron or a systemd timer
// has none, and says nothing about it: the warning would reach the job's mail as if it were an
// error.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (reachingDisplay) {
        if (type == QtFatalMsg)
            endWithoutDisplay(message);
        heldMessages.push_back({type, context.file, context.line, context.function, context.category, message});
        return;
    }
    passOn(type, context, message);
}

// The application made from `argv` into `application`; what Qt said meanwhile is said once it is
// made, and where it could not reach the window system the process ends with one line instead.
void makeApplication(std::optional<QApplication>& application, int& argc, char** argv)
{
    reachingDisplay = true;
    application.emplace(argc, argv);
    reachingDisplay = false;
    for (const HeldMessage& held : heldMessages)
        passOn(held.type, QMessageLogContext(held.file, held.line, held.function, held.category), held.text);
    heldMessages.clear();
}

// Why no window can be shown, where the environment tells it before Qt is asked; empty where Qt
// has to try. Only X is judged, Qt's choice where nothing names another and no Wayland session is
// in sight: without DISPLAY it has no server to connect to.
QString displayMissing()
{
    const QString platforms = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    if (platforms.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
            return {};
        return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    // A list to try in turn, each name perhaps with options after a colon.
    for (const QString& platform : platforms.split(QLatin1Char(';'))) {
        if (platform.section(QLatin1Char(':'), 0, 0) != QLatin1String("xcb"))
            return {};
    }
    return QStringLiteral("DISPLAY is not set");
}

void installMessageHandler()
{
    static bool installed = false;
    if (!installed) {
        previousMessageHandler = qInstallMessageHandler(messageHandler);
        installed = true;
    }
}

// Once for each application.
void configureApplication()
{
    static const QCoreApplication* configured = nullptr;
    if (configured == QCoreApplication::instance())
        return;
    configured = QCoreApplication::instance();
    QApplication::setQuitOnLastWindowClosed(false);
    const QString requested = QString::fromLocal8Bit(qgetenv("QT_STYLE_OVERRIDE"));
    if (requested.isEmpty() || !QStyleFactory::keys().contains(requested, Qt::CaseInsensitive)) {
        if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows")))
            QApplication::setStyle(style);
    }
    installAccessibleFactory();
    // The keyboard's place is the window system's; the state learns where it went.
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (const Window* control = windowOfWidget(now))
            focusMovedTo(control->handle);
    });
}

class QtRunningCopy final : public RunningCopy {
public:
    std::uint32_t findWindow(std::string_view className, std::string_view title) override
    {
        return remoteFindWindow(className, title);
    }
    bool showWindow(std::uint32_t remoteId, int showState) override { return remoteShowWindow(remoteId, showState); }
    bool setFocus(std::uint32_t remoteId) override { return remoteSetFocus(remoteId); }
};

// The desktop is the primary screen.
void attachQtView()
{
    attachView(&qtView());
    static QtRunningCopy runningCopy;
    attachRunningCopy(&runningCopy);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect geometry = screen->geometry();
        platform().desktop = RECT{geometry.left(), geometry.top(), geometry.left() + geometry.width(),
                                  geometry.top() + geometry.height()};
    }
}

// The Qt application, made from the program name alone if there is none yet, and the view
// attached to the state.
void startQt(const char* programName)
{
    installMessageHandler();
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        char** argv = programArguments(programName, argc);
        new QApplication(argc, argv); // lives as long as the process
    }
    configureApplication();
    attachQtView();
}

// Destroys the windows while their widgets can still go, and leaves the state without a view.
void detachQtView()
{
    qtView().reset();
    destroyAllWindows();
    attachView(nullptr);
    attachRunningCopy(nullptr);
}

} // namespace

namespace {

// Drawing the box may want threads that can no longer be made: Qt's raster engine hands parts of
// a large fill to its thread pool and waits for them, for ever where the thread never started.
// The program ends within this bound, unless the box has been drawn and its own loop has gone on
// for a while after that, which it cannot while a draw waits: a box on the screen stays until it
// is answered. On a busy machine the loop may go on for a while before the first draw.
constexpr unsigned BoxBound = 10; // seconds
constexpr int BoxAlive = 2000;    // milliseconds
constexpr int BoxLooked = 200;    // milliseconds between looks at whether it is drawn and alive

// Notes that a message box was painted; the loop's next turn is after the paint has ended.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType()
            && static_cast<QWidget*>(object)->window()->inherits("QMessageBox"))
            painted = true;
        return false;
    }
};

void endWithoutTheBox(int)
{
    const char text[] = ": the box that says so could not be drawn; ended\n";
    (void)!write(STDERR_FILENO, shownName.c_str(), shownName.size());
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
    _exit(1);
}

} // namespace

void endForWantOfMemory(bool clean)
{
    DosReleaseMemoryReserve(); // where it is still held, the box is made with it
    // What the program was writing never takes a file's place.
    DosAbandonReplacements();
    const char* const text = "There is not enough memory to go on. The files not yet copied were left as they were.";
    std::fprintf(stderr, "%s: %s\n", shownName.c_str(), text);
    if (clean) {
        std::signal(SIGALRM, endWithoutTheBox);
        alarm(BoxBound);
        try {
            PaintWatch watch;
            qApp->installEventFilter(&watch);
            QTimer alive;
            int looks = 0;
            QObject::connect(&alive, &QTimer::timeout, [&] {
                if (++looks * BoxLooked >= BoxAlive && watch.painted) {
                    alarm(0);
                    alive.stop();
                }
            });
            alive.start(BoxLooked);
            // With the caption of the window the user works in, as the program's own boxes have;
            // owned by none, since memory may have run out in the middle of changing that window.
            const Window* top = dialogOf(GetFocus());
            MessageBox(HWND(), text, top ? top->text : shownName, MB_OK | MB_ICONSTOP);
        } catch (const std::bad_alloc&) {
            // said on stderr alone
        }
    }
    std::_Exit(1);
}

} // namespace StandIn

using namespace StandIn;

int PlatformMain(int argc, char** argv, const ResourceTable& resources, WinMainProc winMain,
                 const char* withoutDisplay)
{
    const char* program = argc > 0 && argv && argv[0] ? argv[0] : "program";
    const QString programName = QFileInfo(QString::fromLocal8Bit(program)).fileName();
    shownName = fromQt(programName);
    withoutDisplayText = withoutDisplay;
    static int qtArgc = 1;
    char** qtArgv = programArguments(program, qtArgc);
    std::optional<QApplication> application;
    installMessageHandler();
    if (!QCoreApplication::instance()) {
        if (const QString missing = displayMissing(); !missing.isEmpty()) {
            sayNoDisplay(missing);
            return 1;
        }
        makeApplication(application, qtArgc, qtArgv);
    }
    startQt(program);

    std::string error;
    // The state's own set-up is the one without a view; the view is attached already.
    if (!PlatformStartHeadless(program, resources, error)) {
        MessageBox(HWND(), error, fromQt(programName), MB_OK | MB_ICONSTOP);
        detachQtView();
        return 1;
    }
    DosStopOnSignals(qPrintable(programName), false);
    std::string problem;
    const CopyCheck running = detectRunningCopy(programName, problem);
    // Without the check a second copy may run beside the first, each with its own idea of the
    // scripts; that is still better than no program at all, and the user is told how to mend it.
    if (running == CopyCheck::Unknown)
        std::fprintf(stderr, "%s: %s\n", shownName.c_str(), problem.c_str());
    int result = 1;
    try {
        result = winMain(HINSTANCE(1), running == CopyCheck::OneRuns ? HINSTANCE(2) : HINSTANCE(), std::string(),
                         SW_SHOWNORMAL);
    } catch (const DosMemoryShort&) {
        endForWantOfMemory(true);
    } catch (const std::bad_alloc&) {
        endForWantOfMemory(false);
    }
    (void)ProfileFlushAll(); // what cannot be written has been reported when it was written
    detachQtView();
    return result;
}

HINSTANCE PlatformStartWithView(const char* programName, const ResourceTable& resources, std::string& error)
{
    if (QCoreApplication::instance() && !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        error = "the process already has a Qt application without widgets";
        return {};
    }
    if (!QCoreApplication::instance())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    startQt(programName);
    return PlatformStartHeadless(programName, resources, error);
}
