// Start-up of a program on the stand-in with the Qt view: the Qt application made from the
// program name alone, the style, the view and the running copy attached to the window services'
// state, the DOS side's set-up, the stop signals, and the running-copy check.
#include "platform/dos.h"
#include "platform/profile/store.h"
#include "platform/qt/qt_view.h"
#include "platform/startup.h"
#include "platform/window/input.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QStyleFactory>

#include <cstdio>
#include <new>
#include <optional>

namespace StandIn {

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

// Qt asks for the runtime directory while it starts. A program run from cron or a systemd timer
// has none, and says nothing about it: the warning would reach the job's mail as if it were an
// error.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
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

// The program's name as its boxes show it, kept from the start for the end that cannot allocate.
std::string shownName = "program";

void endForWantOfMemory(bool clean)
{
    DosReleaseMemoryReserve(); // where it is still held, the box is made with it
    // What the program was writing never takes a file's place.
    DosAbandonReplacements();
    const char* const text = "There is not enough memory to go on. The files not yet copied were left as they were.";
    std::fprintf(stderr, "%s: %s\n", shownName.c_str(), text);
    if (clean) {
        try {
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

int PlatformMain(int argc, char** argv, const ResourceTable& resources, WinMainProc winMain)
{
    const char* program = argc > 0 && argv && argv[0] ? argv[0] : "program";
    static int qtArgc = 1;
    char** qtArgv = programArguments(program, qtArgc);
    std::optional<QApplication> application;
    installMessageHandler();
    if (!QCoreApplication::instance())
        application.emplace(qtArgc, qtArgv);
    startQt(program);

    const QString programName = QFileInfo(QString::fromLocal8Bit(program)).fileName();
    shownName = fromQt(programName);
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
    if (running == CopyCheck::Unknown) {
        // Without the check a second copy would run beside the first, each with its own idea of
        // the scripts.
        MessageBox(HWND(), problem, fromQt(programName), MB_OK | MB_ICONSTOP);
        detachQtView();
        return 1;
    }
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
