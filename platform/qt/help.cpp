// The Qt view's help engine: one window of its own that shows the HTML document standing for a
// help file (NAME.hlp is NAME.html in one of the program's help directories), at its index.
// Nothing waits for it, and it is not modal.
#include "platform/qt/view.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace StandIn {

namespace {

// The window is a frame of its own, captioned by the document's title, with the text inside it,
// so that a screen reader announces the window by its title and then reads the text.
struct HelpState {
    QPointer<QMainWindow> window;
    QPointer<QTextBrowser> text;
    std::string document;
};

HelpState& help()
{
    static HelpState state;
    return state;
}

HelpState& helpWindow()
{
    HelpState& state = help();
    if (!state.window) {
        auto* window = new QMainWindow;
        window->setObjectName(QStringLiteral("help"));
        auto* text = new QTextBrowser(window);
        text->setAccessibleName(QStringLiteral("Help"));
        text->setOpenExternalLinks(true);
        window->setCentralWidget(text);
        window->resize(640, 480);
        state.window = window;
        state.text = text;
    }
    return state;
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

BOOL showHelp(std::string_view helpFile, UINT command)
{
    if (command == HELP_QUIT) {
        if (QMainWindow* window = help().window)
            window->hide();
        return TRUE;
    }
    HelpState& state = helpWindow();
    QMainWindow* window = state.window;
    QTextBrowser* text = state.text;
    const QString name = documentNameFor(helpFile);
    const QString path = findDocument(name);
    state.document = fromQt(path);
    if (path.isEmpty()) {
        window->setWindowTitle(QStringLiteral("Help"));
        text->setPlainText(QStringLiteral("Cannot find the help file %1 (the document %2 is in none of the help directories).")
                               .arg(toQt(helpFile), name));
    } else {
        QUrl url = QUrl::fromLocalFile(path);
        url.setFragment(QStringLiteral("index"));
        text->setSource(url);
        window->setWindowTitle(text->documentTitle().isEmpty() ? QStringLiteral("Help") : text->documentTitle());
    }
    window->show();
    raiseWindow(window);
    window->activateWindow();
    return TRUE;
}

HelpView currentHelp()
{
    HelpView shown;
    if (const HelpState& state = help(); state.window && state.text) {
        shown.visible = state.window->isVisible();
        shown.document = state.document;
        shown.text = fromQt(state.text->toPlainText());
    }
    return shown;
}

} // namespace StandIn
