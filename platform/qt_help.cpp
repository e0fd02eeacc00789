// The help engine: one window of its own that shows the HTML document standing for a help file
// (NAME.hlp is NAME.html in one of the program's help directories), at its index. Nothing waits
// for it, and it is not modal.
#include "platform/qt_private.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace StandIn {

namespace {

struct HelpState {
    QPointer<QTextBrowser> window;
    std::string document;
};

HelpState& help()
{
    static HelpState state;
    return state;
}

QTextBrowser* helpWindow()
{
    HelpState& state = help();
    if (!state.window) {
        auto* window = new QTextBrowser;
        window->setObjectName(QStringLiteral("help"));
        window->setAccessibleName(QStringLiteral("Help"));
        window->setOpenExternalLinks(true);
        window->resize(640, 480);
        state.window = window;
    }
    return state.window;
}

QString documentNameFor(std::string_view helpFile)
{
    QString name = toQt(helpFile);
    name = name.mid(std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/')) + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".html");
}

// The document in the first help directory that has it; its name is matched exactly first, then
// without regard to case.
QString findDocument(const QString& name)
{
    for (const std::string& directory : platform().resources.helpDirectories) {
        QDir dir(toQt(directory));
        if (dir.isRelative())
            dir.setPath(QDir(QCoreApplication::applicationDirPath()).filePath(dir.path()));
        if (QFileInfo file(dir.filePath(name)); file.isFile())
            return file.absoluteFilePath();
        for (const QString& entry : dir.entryList(QDir::Files)) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return dir.absoluteFilePath(entry);
        }
    }
    return {};
}

} // namespace

void closeHelp()
{
    delete help().window.data();
    help().document.clear();
}

} // namespace StandIn

using namespace StandIn;

BOOL WinHelp(HWND, std::string_view helpFile, UINT command, DWORD)
{
    if (command == HELP_QUIT) {
        if (QTextBrowser* window = help().window)
            window->hide();
        return TRUE;
    }
    if (!requireApplication("WinHelp"))
        return FALSE;
    QTextBrowser* window = helpWindow();
    const QString name = documentNameFor(helpFile);
    const QString path = findDocument(name);
    help().document = fromQt(path);
    if (path.isEmpty()) {
        window->setWindowTitle(QStringLiteral("Help"));
        window->setPlainText(QStringLiteral("Cannot find the help file %1 (the document %2 is in none of the help directories).")
                                 .arg(toQt(helpFile), name));
    } else {
        QUrl url = QUrl::fromLocalFile(path);
        url.setFragment(QStringLiteral("index"));
        window->setSource(url);
        window->setWindowTitle(window->documentTitle().isEmpty() ? QStringLiteral("Help") : window->documentTitle());
    }
    window->show();
    raiseWindow(window);
    window->activateWindow();
    return TRUE;
}

HelpView CurrentHelp()
{
    HelpView view;
    if (QTextBrowser* window = help().window) {
        view.visible = window->isVisible();
        view.document = help().document;
        view.text = fromQt(window->toPlainText());
    }
    return view;
}
