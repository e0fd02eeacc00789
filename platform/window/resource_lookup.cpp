// SPDX-License-Identifier: GPL-3.0-or-later
// The program's resources as the stand-in serves them: dialog templates and icons by name
// (without regard to case), and the two system cursors as a value the view shows.
#include "platform/window/view_interface.h"

namespace StandIn {

namespace {

// Finds dialog templates and icons in the platform state's resources and keeps the cursor as one
// flag there. LoadIcon numbers an image the first time it is asked for and records it in two
// tables, icons and iconHandles, which must stay in step; iconImage follows the number back to the
// image. Both tables hold bare pointers to images, so resetResources empties them together, after
// which numbering starts at 1 again.
constexpr std::uint32_t ArrowCursor = 1;
constexpr std::uint32_t WaitCursor = 2;

bool wellFormed(const IconImage& icon)
{
    // Each pixel is one palette index, so a 32 by 32 icon must have exactly 1024 of them.
    if (icon.width <= 0 || icon.height <= 0 || icon.pixels.size() != std::size_t(icon.width * icon.height))
        return false;
    for (BYTE pixel : icon.pixels) {
        if (pixel >= icon.palette.size())
            return false;
    }
    return true;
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

const IconImage* iconImage(HICON icon)
{
    const std::vector<const IconImage*>& icons = platform().icons;
    // Handles count from 1, so handle 1 is icons[0], while 0 and numbers past the end give null.
    return icon.id >= 1 && icon.id <= icons.size() ? icons[icon.id - 1] : nullptr;
}

void resetResources()
{
    platform().iconHandles.clear();
    platform().icons.clear();
}

} // namespace StandIn

using namespace StandIn;

HICON LoadIcon(HINSTANCE, std::string_view name)
{
    PlatformState& state = platform();
    for (const auto& [iconName, icon] : state.resources.icons) {
        if (!icon || !equalsNoCase(iconName, name))
            continue;
        // The image's address is the key, so loading an icon twice gives the same handle and
        // checks its pixels only once.
        if (auto known = state.iconHandles.find(icon); known != state.iconHandles.end())
            return HICON(known->second);
        if (!wellFormed(*icon)) {
            warn("LoadIcon: the icon \"%s\" has pixels outside its palette or the wrong number of them", iconName.c_str());
            return {};
        }
        state.icons.push_back(icon);
        const std::uint32_t id = std::uint32_t(state.icons.size());
        state.iconHandles[icon] = id;
        return HICON(id);
    }
    return {};
}

HCURSOR LoadCursor(HINSTANCE instance, SystemCursor cursor)
{
    // Only the system cursors, asked for without an instance, exist here.
    if (instance)
        return {};
    return HCURSOR(cursor == SystemCursor::Wait ? WaitCursor : ArrowCursor);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    PlatformState& state = platform();
    const HCURSOR previous(state.waitCursor ? WaitCursor : ArrowCursor);
    // There is no hidden cursor here: anything but the wait cursor shows the arrow.
    const bool wait = cursor.id == WaitCursor;
    if (wait != state.waitCursor) {
        state.waitCursor = wait;
        if (View* shown = view())
            shown->cursorChanged(wait);
    }
    return previous;
}

SystemCursor CurrentCursor() { return platform().waitCursor ? SystemCursor::Wait : SystemCursor::Arrow; }
