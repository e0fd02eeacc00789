// Start-up of a program on the stand-in: the Qt application made from the program name alone,
// the style, the DOS side's set-up, and the running-copy check.
#include "platform/dos.h"
#include "platform/internal.h"
#include "platform/qt_private.h"
#include "platform/qt_widgets.h"
#include "platform/startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyleFactory>

#include <cstdio>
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

void configureApplication()
{
    QApplication::setQuitOnLastWindowClosed(false);
    const QString requested = QString::fromLocal8Bit(qgetenv("QT_STYLE_OVERRIDE"));
    if (requested.isEmpty() || !QStyleFactory::keys().contains(requested, Qt::CaseInsensitive)) {
        if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows")))
            QApplication::setStyle(style);
    }
    installAccessibleFactory();
}

} // namespace

bool requireApplication(const char* caller)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    std::fprintf(stderr, "%s: the stand-in has not been started (PlatformMain or PlatformStartHeadless)\n", caller);
    return false;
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
    configureApplication();
    platform().resources = resources;
    resetResources();

    const QString programName = QFileInfo(QString::fromLocal8Bit(program)).fileName();
    if (const std::string error = DosInitialize(); !error.empty()) {
        MessageBox(HWND(), error, fromQt(programName), MB_OK | MB_ICONSTOP);
        return 1;
    }
    DosStopOnSignals(qPrintable(programName), false);
    std::string problem;
    const RunningCopy running = detectRunningCopy(programName, problem);
    if (running == RunningCopy::Unknown) {
        // Without the check a second copy would run beside the first, each with its own idea of
        // the scripts.
        MessageBox(HWND(), problem, fromQt(programName), MB_OK | MB_ICONSTOP);
        return 1;
    }
    const int result = winMain(HINSTANCE(1), running == RunningCopy::Runs ? HINSTANCE(2) : HINSTANCE(), std::string(),
                               SW_SHOWNORMAL);
    (void)ProfileFlushAll(); // what cannot be written has been reported when it was written
    stopRunningCopyService();
    closeHelp();
    destroyAllWindows();
    return result;
}

HINSTANCE PlatformStartHeadless(const char* programName, const ResourceTable& resources, std::string& error)
{
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        installMessageHandler();
        static int argc = 1;
        char** argv = programArguments(programName, argc);
        new QApplication(argc, argv); // lives as long as the process
        configureApplication();
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        error = "the process already has a Qt application without widgets";
        return {};
    }
    platform().resources = resources;
    resetResources();
    error = DosInitialize();
    if (!error.empty())
        return {};
    return HINSTANCE(1);
}
