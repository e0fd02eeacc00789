// SPDX-License-Identifier: GPL-3.0-or-later
// The size the user last gave a window, kept between starts in a file of the view's own,
// $XDG_CONFIG_HOME/tervane/window.ini, one section a window class:
//
//     [tervane]
//     Width=640
//     Height=420
//
// The DOS side's settings (platform.ini, with its drive map) are never read or written here, so
// nothing the view keeps can spoil them. The file is written whole into its place (QSettings
// writes through QSaveFile), and whatever it holds is only a wish: a number that is not a whole
// number, or that lies outside what the window may be, is passed over.
#include "platform/qt/qt_view.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace StandIn {

namespace {

QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tervane/window.ini");
}

QString keyOf(const std::string& className, const char* name) { return toQt(className) + QLatin1Char('/') + QLatin1String(name); }

// The whole number written under `key`, when it lies from `least` to `most`; else `least`.
int rememberedLength(const QSettings& settings, const QString& key, int least, int most)
{
    bool whole = false;
    const int length = settings.value(key).toString().trimmed().toInt(&whole, 10);
    return whole && length >= least && length <= most ? length : least;
}

} // namespace

QSize rememberedSize(const std::string& className, QSize least, QSize most)
{
    if (className.empty())
        return least;
    const QSettings settings(settingsFile(), QSettings::IniFormat);
    return QSize(rememberedLength(settings, keyOf(className, "Width"), least.width(), most.width()),
                 rememberedLength(settings, keyOf(className, "Height"), least.height(), most.height()));
}

void rememberSize(const std::string& className, QSize size)
{
    if (className.empty() || size.isEmpty())
        return;
    const QString file = settingsFile();
    if (!QDir().mkpath(QFileInfo(file).path()))
        return;
    QSettings settings(file, QSettings::IniFormat);
    if (settings.value(keyOf(className, "Width")).toString() == QString::number(size.width())
        && settings.value(keyOf(className, "Height")).toString() == QString::number(size.height()))
        return;
    settings.setValue(keyOf(className, "Width"), size.width());
    settings.setValue(keyOf(className, "Height"), size.height());
    // A size that cannot be written is lost, and the window opens at its template's size again.
    settings.sync();
}

} // namespace StandIn
