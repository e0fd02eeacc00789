// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt view's help engine: one window of its own that shows the HTML document standing for a
// help file (NAME.hlp is NAME.html in one of the program's help directories), at its index.
// Nothing waits for it, and it is not modal. It opens beside the window that asked for it, so
// that it hides none of that window, and Escape or Ctrl+W closes it.
#include "platform/qt/qt_view.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>

namespace StandIn {

namespace {

// The window is a frame of its own, captioned by the document's title, with the text inside it,
// so that a screen reader announces the window by its title and then reads the text.
constexpr QSize helpSize(640, 480);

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
        window->resize(helpSize);
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            auto* shortcut = new QShortcut(keys, window);
            QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
        }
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

// A help window narrower or lower than this shows too little of a line or of a page to read.
constexpr int minimumHelpWidth = 320;
constexpr int minimumHelpHeight = 240;

// Places the hidden help window beside the owner's window, the frame of which the window manager
// has drawn; the help window's own frame is not known before it is shown, and is taken to be as
// wide as the owner's.
void placeHelpWindow(QMainWindow* window, QWidget* owner)
{
    QWidget* ownerWindow = owner ? owner->window() : nullptr;
    if (!ownerWindow || !ownerWindow->isVisible())
        return;
    const QRect ownerFrame = ownerWindow->frameGeometry();
    const QRect ownerClient = ownerWindow->geometry();
    const QMargins frame(ownerClient.left() - ownerFrame.left(), ownerClient.top() - ownerFrame.top(),
                         ownerFrame.right() - ownerClient.right(), ownerFrame.bottom() - ownerClient.bottom());
    QScreen* screen = ownerWindow->screen();
    if (!screen)
        return;
    const QSize wanted = helpSize.grownBy(frame);
    const QRect place = placeBeside(ownerFrame, wanted, screen->availableGeometry());
    window->resize(place.size().shrunkBy(frame));
    window->move(place.topLeft());
}

} // namespace

QRect placeBeside(const QRect& owner, const QSize& wanted, const QRect& available)
{
    const int width = std::min(wanted.width(), available.width());
    const int height = std::min(wanted.height(), available.height());
    // Level with the owner's top, moved up where the window would reach below the screen.
    const int top = std::clamp(owner.top(), available.top(), available.bottom() + 1 - height);
    const int left = std::clamp(owner.left(), available.left(), available.right() + 1 - width);
    const int roomRight = available.right() - owner.right();
    const int roomLeft = owner.left() - available.left();
    const int roomBelow = available.bottom() - owner.bottom();
    const int roomAbove = owner.top() - available.top();

    if (roomRight >= width)
        return {owner.right() + 1, top, width, height};
    if (roomLeft >= width)
        return {owner.left() - width, top, width, height};
    // Beside the owner, narrowed to the room there, while a usable width is left; else above or
    // below it, made lower; each on the side with the more room.
    if (std::max(roomRight, roomLeft) >= minimumHelpWidth) {
        if (roomRight >= roomLeft)
            return {owner.right() + 1, top, roomRight, height};
        return {available.left(), top, roomLeft, height};
    }
    if (std::max(roomBelow, roomAbove) >= minimumHelpHeight) {
        if (roomBelow >= roomAbove)
            return {left, owner.bottom() + 1, width, std::min(height, roomBelow)};
        return {left, owner.top() - std::min(height, roomAbove), width, std::min(height, roomAbove)};
    }
    // No side has room enough: the side with the most, the window as small as it may be, over as
    // little of the owner as the screen allows.
    const int narrow = std::min(width, minimumHelpWidth);
    if (roomRight >= roomLeft)
        return {std::max(available.left(), available.right() + 1 - narrow), top, narrow, height};
    return {available.left(), top, narrow, height};
}

void closeHelp()
{
    delete help().window.data();
    help().document.clear();
}

BOOL showHelp(QWidget* owner, std::string_view helpFile, UINT command)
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
    // A window the user has placed stays where it is; one that opens again is put beside the owner.
    if (!window->isVisible())
        placeHelpWindow(window, owner);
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
