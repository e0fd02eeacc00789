// The program's resources as the stand-in serves them: dialog templates and icons by name
// (without regard to case), and the two system cursors.
#include "platform/qt_private.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTimer>

namespace StandIn {

namespace {

constexpr std::uint32_t ArrowCursor = 1;
constexpr std::uint32_t WaitCursor = 2;

struct ResourceState {
    std::map<const IconImage*, std::uint32_t> iconHandles;
    std::map<std::uint32_t, QIcon> icons;
    bool waitWanted = false; // what the program last set
    bool waitShown = false;  // what the window system has been given
    bool arrowPending = false;
};

ResourceState& resources()
{
    static ResourceState state;
    return state;
}

QImage imageOf(const IconImage& icon)
{
    QImage image(icon.width, icon.height, QImage::Format_RGB32);
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            const COLORREF colour = icon.palette[icon.pixels[std::size_t(y * icon.width + x)]];
            image.setPixel(x, y, qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
        }
    }
    return image;
}

bool wellFormed(const IconImage& icon)
{
    if (icon.width <= 0 || icon.height <= 0 || icon.pixels.size() != std::size_t(icon.width * icon.height))
        return false;
    for (BYTE pixel : icon.pixels) {
        if (pixel >= icon.palette.size())
            return false;
    }
    return true;
}

// A long command gives the event loop no turn; the window system is told of the new cursor at
// once so that it shows while the command works.
void showCursorNow()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        showPendingTexts();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace

const DialogTemplate* findDialogTemplate(std::string_view name)
{
    for (const auto& [templateName, dialogTemplate] : platform().resources.dialogs) {
        if (equalsNoCase(templateName, name))
            return dialogTemplate;
    }
    return nullptr;
}

QIcon iconOf(HICON icon)
{
    auto it = resources().icons.find(icon.id);
    return it == resources().icons.end() ? QIcon() : it->second;
}

void resetCursors()
{
    if (resources().waitShown && QGuiApplication::instance())
        QGuiApplication::restoreOverrideCursor();
    resources().waitShown = resources().waitWanted = resources().arrowPending = false;
}

void resetResources()
{
    resources().iconHandles.clear();
    resources().icons.clear();
}

} // namespace StandIn

using namespace StandIn;

HICON LoadIcon(HINSTANCE, std::string_view name)
{
    for (const auto& [iconName, icon] : platform().resources.icons) {
        if (!icon || !equalsNoCase(iconName, name))
            continue;
        ResourceState& state = resources();
        if (auto known = state.iconHandles.find(icon); known != state.iconHandles.end())
            return HICON(known->second);
        if (!wellFormed(*icon)) {
            qWarning("LoadIcon: the icon \"%s\" has pixels outside its palette or the wrong number of them", iconName.c_str());
            return {};
        }
        const std::uint32_t id = std::uint32_t(state.icons.size() + 1);
        state.iconHandles[icon] = id;
        state.icons[id] = QIcon(QPixmap::fromImage(imageOf(*icon)));
        return HICON(id);
    }
    return {};
}

HCURSOR LoadCursor(HINSTANCE instance, SystemCursor cursor)
{
    if (instance)
        return {};
    return HCURSOR(cursor == SystemCursor::Wait ? WaitCursor : ArrowCursor);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    ResourceState& state = resources();
    const HCURSOR previous(state.waitWanted ? WaitCursor : ArrowCursor);
    // There is no hidden cursor here: anything but the wait cursor shows the arrow.
    state.waitWanted = cursor.id == WaitCursor;
    if (!QGuiApplication::instance())
        return previous;
    if (state.waitWanted && !state.waitShown) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        state.waitShown = true;
        showCursorNow();
    } else if (!state.waitWanted && state.waitShown && !state.arrowPending) {
        // The arrow comes back when the event loop next turns, which is when the user can act
        // again. A command that sets the wait cursor for each of thousands of files and the
        // arrow after each keeps the wait cursor up, steady, without a turn of the loop per file.
        state.arrowPending = true;
        QTimer::singleShot(0, [] {
            ResourceState& now = resources();
            now.arrowPending = false;
            if (!now.waitWanted && now.waitShown && QGuiApplication::instance()) {
                QGuiApplication::restoreOverrideCursor();
                now.waitShown = false;
            }
        });
    }
    return previous;
}

SystemCursor CurrentCursor() { return resources().waitWanted ? SystemCursor::Wait : SystemCursor::Arrow; }
