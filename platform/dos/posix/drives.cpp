// SPDX-License-Identifier: GPL-3.0-or-later
// The drive map, the current directories and the resolution of DOS paths on POSIX.
#include "platform/dos/posix/drives.h"

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/names.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/version_folders.h"
#include "platform/ini/ini_text.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

// Turns DOS paths into host paths and back, over one shared drive table. A DOS path is first
// reduced to a list of names, then walked from its drive's host directory, each name matched in
// that folder's cached listing; a host path goes the other way by finding the drive whose
// directory is its longest prefix. The table, the current drive and the current directories live
// in one object created on first use. initializeDosState() fills it from built-in drives, the
// settings file and the working directory, and has to run before paths can be resolved, since an
// unmapped drive is refused.
DosState& dosState()
{
    static DosState state;
    return state;
}

// Adds a slash only where one is lacking, so "/" and "etc" give "/etc", not "//etc". An empty
// directory counts as the root.
std::string hostJoin(const std::string& directory, std::string_view name)
{
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path.append(directory);
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

std::string hostJoin(const std::string& root, const std::vector<std::string>& names)
{
    std::string path = root;
    for (const std::string& name : names)
        path = hostJoin(path, name);
    return path;
}

// Works on the text alone: links are not followed, and ".." just drops the name before it. At the
// root it drops nothing, so "/a/../../b" becomes "/b". The result starts with a slash even for a
// relative path, which is read as if it lay below the root.
std::string normalHostPath(std::string_view path)
{
    std::vector<std::string> names;
    for (std::string& name : hostNamesOf(path)) {
        if (name != "..")
            names.push_back(std::move(name));
        else if (!names.empty())
            names.pop_back();
    }
    return hostJoin("/", names);
}

DosError resolveDosPath(std::string_view dosPath, bool mustExist, Resolved& resolved)
{
    DosPathParts parts;
    if (!parseDosPath(dosPath, parts)) {
        resolved = {};
        return DOS_PATH_NOT_FOUND;
    }
    return resolveDosPath(parts, mustExist, resolved);
}

// Shortens the drive's current directory until what is left can be resolved. A relative path with
// no components stands for the current directory itself, and `found` refers to the shared state,
// so each name popped here is seen by the next resolveDosPath(). It stops at the root without
// checking that the root exists.
void settleCurrentDirectory(int drive)
{
    std::optional<Drive>& found = dosState().drives[std::size_t(drive)];
    const DosPathParts parts{drive, false, false, {}};
    Resolved resolved;
    while (found && !found->current.empty() && resolveDosPath(parts, true, resolved) != DOS_OK)
        found->current.pop_back();
}

namespace {

// A folder on the way that could not be listed: missing, no folder, not to be read, or no file
// left to open for it.
DosError unlisted(const std::string& folder, HostError error)
{
    // Only ENOENT counts as a missing folder; a refused permission or a lack of descriptors is
    // noted as a failure of the host.
    if (error.number == ENOENT)
        noteFailure(DosCause::MissingFolder, folder, error, true);
    else
        noteFailure(DosCause::Host, folder, error, true);
    return dosErrorOf(error, Step::List);
}

} // namespace

namespace {

// Counts the active DosExactNames objects of this thread, so that they may nest and other threads
// keep matching without regard to case.
thread_local int ExactNames = 0;

} // namespace

// Walks the path folder by folder. On success `resolved` holds the names in the host's spelling;
// on failure it may hold the names matched so far, but no host path.
DosError resolveDosPath(const DosPathParts& parts, bool mustExist, Resolved& resolved)
{
    resolved = {};
    DosState& state = dosState();
    const int drive = parts.drive >= 0 ? parts.drive : state.currentDrive;
    if (!state.drives[std::size_t(drive)]) {
        noteFailure(DosCause::DriveNotMapped, {});
        return DOS_INVALID_DRIVE;
    }
    const Drive& found = *state.drives[std::size_t(drive)];

    // The current directory is held as host names, which match themselves exactly.
    std::vector<std::string_view> typed;
    // These are views into the current directory and `parts`, so neither may change while the walk
    // lasts.
    typed.reserve((parts.absolute ? 0 : found.current.size()) + parts.components.size());
    if (!parts.absolute)
        typed.assign(found.current.begin(), found.current.end());
    for (std::string_view component : parts.components) {
        // Dots are settled before the disk is looked at: with the current directory GAMES,
        // "..\DOCS" becomes just DOCS, and a folder left again through ".." need not exist. At the
        // root ".." has no effect.
        if (component == "..") {
            if (!typed.empty())
                typed.pop_back();
        } else if (component != ".") {
            typed.push_back(component);
        }
    }

    DirectoryCache& cache = directoryCache();
    // Done once, ahead of the loop: a listing stays valid only until the next sync().
    cache.sync();
    resolved.drive = drive;
    resolved.trailingSeparator = parts.trailingSeparator;
    resolved.names.reserve(typed.size());
    std::string host;
    std::size_t length = found.host.size();
    for (std::string_view name : typed)
        length += name.size() + 1;
    host.reserve(length);
    host = found.host;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const bool last = i + 1 == typed.size();
        const DirectoryListing* listing = cache.listing(host, DirectoryCache::Use::Resolving);
        if (!listing)
            return unlisted(host, cache.scanError());
        std::string_view hostName;
        DirectoryListing::Match match = listing->lookup(typed[i], hostName);
        // With exact names asked for, a match that differs in case counts as missing. The last
        // name's differing match is kept in `caseTwin`, so the caller can learn what stands in the
        // way.
        if (match == DirectoryListing::Match::Found && ExactNames > 0 && hostName != typed[i]) {
            match = DirectoryListing::Match::Missing;
            if (last)
                resolved.caseTwin = std::string(hostName);
        }
        if (match == DirectoryListing::Match::Found) {
            resolved.names.emplace_back(hostName);
        } else if (last && !mustExist && match == DirectoryListing::Match::Missing && isCarriableName(typed[i])) {
            // A file about to be made: only the last name may be absent, it must be one the
            // program can carry, and it keeps the case it was typed in. An ambiguous name is
            // refused even here, as it could mean several files.
            resolved.names.emplace_back(typed[i]);
        } else {
            // What is missing is named as it would be made: in the folder reached, as typed.
            if (match == DirectoryListing::Match::Ambiguous)
                noteCaseClash(host, listing->twinsOf(typed[i]));
            else if (last)
                noteFailure(isCarriableName(typed[i]) ? DosCause::NoSuchFile : DosCause::NameNotCarried,
                            hostJoin(host, typed[i]));
            else
                noteFailure(DosCause::MissingFolder, hostJoin(host, typed[i]), {}, true);
            // DOS tells a missing file from a missing folder on the way to it, so the position of
            // the failed name picks the code.
            return last ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND;
        }
        if (host.back() != '/')
            host.push_back('/');
        host.append(resolved.names.back());
        // Only the last name gets here unmatched, so the path is complete, and `exists` stays as
        // the reset at the top left it.
        if (match != DirectoryListing::Match::Found) {
            resolved.hostPath = std::move(host);
            return DOS_OK;
        }
    }
    // With no names the loop checked nothing, so the directory is looked at directly.
    if (typed.empty()) {
        // A drive's root: there when its directory is.
        struct stat info {};
        if (stat(host.c_str(), &info) != 0)
            return unlisted(host, HostError::last());
        if (!S_ISDIR(info.st_mode))
            return unlisted(host, HostError::refused(DosCause::NotAFolder));
    }
    resolved.exists = true;
    resolved.hostPath = std::move(host);
    return DOS_OK;
}

namespace {

// The names of `path` below `prefix`, when `prefix` is a whole-name prefix of it.
bool namesBelow(const std::string& path, const std::string& prefix, std::vector<std::string>& names)
{
    // The character after the prefix must be a slash or the end: "/home/al" does not hold
    // "/home/alice". The root ends in its own slash and holds any absolute path, so it skips the
    // test.
    if (prefix != "/") {
        if (path.compare(0, prefix.size(), prefix) != 0 || (path.size() > prefix.size() && path[prefix.size()] != '/'))
            return false;
    }
    names.clear();
    // Steps over the slash after the prefix: for "/home/al/x/y" below "/home/al" it starts at 9
    // and gives x and y. Where both are equal it starts past the end and gives no names.
    std::size_t start = prefix == "/" ? 1 : prefix.size() + 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// Empty where the path cannot be resolved, for example because it does not exist; locateHostPath()
// then skips that comparison.
std::string realPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

} // namespace

// Finds the drive that reaches deepest towards the path. With C: at "/" and H: at "/home/al",
// "/home/al/docs" matches with lengths 1 and 8, so H: wins with the one name docs. On equal
// lengths the earlier letter stays.
bool locateHostPath(const std::string& hostPath, int& drive, std::vector<std::string>& names)
{
    const DosState& state = dosState();
    const std::string given = normalHostPath(hostPath);
    const std::string real = realPath(given);
    std::size_t best = 0;
    bool found = false;
    for (int letter = 0; letter < 26; ++letter) {
        if (!state.drives[std::size_t(letter)])
            continue;
        const std::string& root = state.drives[std::size_t(letter)]->host;
        const std::string realRoot = realPath(root);
        // Compared both as spelled and with links resolved, so a drive is found even when it or
        // the path is reached through a link.
        for (const auto& [path, prefix] : {std::pair{&given, &root}, std::pair{&real, &realRoot}}) {
            std::vector<std::string> below;
            if (path->empty() || prefix->empty() || !namesBelow(*path, *prefix, below))
                continue;
            if (!found || prefix->size() > best) {
                found = true;
                best = prefix->size();
                drive = letter;
                names = std::move(below);
            }
        }
    }
    if (!found)
        return false;
    // By now `drive` and `names` are already written, so a caller must not use them after false.
    for (const std::string& name : names)
        if (!isCarriableName(name))
            return false;
    return true;
}

// A root keeps its backslash: drive 2 without names gives "C:\", with A and B "C:\A\B". The drive
// must be 0 to 25.
std::string dosPathText(int drive, const std::vector<std::string>& names)
{
    std::string text(1, char('A' + drive));
    text += ":\\";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            text += '\\';
        text += names[i];
    }
    return text;
}

namespace {

std::string homeDirectory()
{
    // An empty HOME counts as unset, and the user database is asked instead.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}


// A directory named in the settings file: absolute, or starting with "~/".
bool settingsPath(const std::string& text, std::string& path)
{
    // Dropping the "~" leaves the slash to join on: "~/x" becomes the home directory plus "/x". A
    // form such as "~name" is refused, and `path` then keeps its value.
    if (text == "~" || text.rfind("~/", 0) == 0)
        path = normalHostPath(homeDirectory() + text.substr(1));
    else if (!text.empty() && text.front() == '/')
        path = normalHostPath(text);
    else
        return false;
    return true;
}

std::string readSettings(const std::string& file, ini::IniText& settings)
{
    std::string bytes;
    const HostError error = readWholeFile(file, bytes, SettingsSizeLimit);
    // Having no settings file is no error: `settings` stays empty and the defaults hold.
    if (error.number == ENOENT)
        return {};
    if (error)
        return "The settings file " + file + " cannot be read: " + std::strerror(error.number) + ".";
    settings = ini::IniText::parse(bytes);
    return {};
}

} // namespace

std::string xdgDirectory(const char* variable, const char* fallback)
{
    // A relative value is ignored in favour of the fallback below the home directory.
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    return homeDirectory() + "/" + fallback;
}

// Makes missing parents first, by calling itself on the path without its last name until it meets
// something that exists.
HostError makeDirectories(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return {S_ISDIR(info.st_mode) ? 0 : ENOTDIR};
    const std::size_t cut = path.rfind('/');
    if (cut != std::string::npos && cut > 0)
        if (const HostError error = makeDirectories(path.substr(0, cut)))
            return error;
    // EEXIST is accepted because another process may have made the directory since the stat()
    // above.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return HostError::last();
    return {};
}

// Gives an error text, or an empty one on success. An error returns at once and leaves the state
// as far as it had been filled.
std::string initializeDosState()
{
    DosState& state = dosState();
    state = {};
    directoryCache().clear();
    // Index 0 is A:, so these are C: at the root and H: at the home directory. The settings below
    // may move or unmap either.
    state.drives[2] = Drive{"/", {}};
    state.drives[7] = Drive{normalHostPath(homeDirectory()), {}};

    // Qualified because the variable being declared hides the function of the same name.
    const std::string settingsFile = posix::settingsFile();
    ini::IniText settings;
    if (std::string error = readSettings(settingsFile, settings); !error.empty())
        return error;
    for (const auto& [key, value] : settings.entries("Drives")) {
        // A key of more or less than one character becomes '\0', which fails the range test below.
        const char letter = key.size() == 1 ? RaisedAscii(key)[0] : '\0';
        if (letter < 'A' || letter > 'Z')
            return "The settings file " + settingsFile + " names the drive \"" + key
                + "\", which is not a drive letter (A to Z).";
        // An empty value takes the drive away, built-in ones included.
        if (value.empty()) {
            state.drives[std::size_t(letter - 'A')].reset();
            continue;
        }
        std::string host;
        if (!settingsPath(value, host))
            return "The settings file " + settingsFile + " gives drive " + std::string(1, letter) + ": the directory \""
                + value + "\", which is not an absolute path.";
        state.drives[std::size_t(letter - 'A')] = Drive{host, {}};
    }

    // How long the versions of replaced files are kept, how many of each, and what share of a
    // drive (per cent, the sign optional) they may take.
    VersionRules& rules = versionRules();
    rules = {};
    for (const auto& [key, field, most] : {std::tuple{"Days", &VersionRules::days, INT_MAX},
                                           std::tuple{"Count", &VersionRules::count, INT_MAX},
                                           std::tuple{"Space", &VersionRules::space, 100}}) {
        const auto value = settings.value("Versions", key);
        if (!value)
            continue;
        std::string_view digits = *value;
        if (field == &VersionRules::space && digits.ends_with('%'))
            digits.remove_suffix(1);
        int number = -1;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole text must be a number in range: "30" passes, "30d" stops short of the end, and
        // an empty or overflowing value makes from_chars report an error. For Space, "50%" has
        // lost its sign by now and gives 50, while 101 is refused.
        if (error != std::errc{} || end != digits.data() + digits.size() || number < 0 || number > most)
            return "The settings file " + settingsFile + " gives [Versions] " + key + "=" + std::string(*value)
                + (most == 100 ? ", which is not a share of 0 to 100 per cent." : ", which is not a whole number of 0 or more.");
        rules.*field = number;
    }

    std::string windows = xdgDirectory("XDG_DATA_HOME", ".local/share") + "/tervane";
    if (auto configured = settings.value("Windows", "Directory"); configured && !configured->empty()) {
        if (!settingsPath(std::string(*configured), windows))
            return "The settings file " + settingsFile + " gives the Windows directory \"" + std::string(*configured)
                + "\", which is not an absolute path.";
    }
    state.windowsHost = normalHostPath(windows);
    // Made before it is located: realPath() gives nothing for a directory that does not exist, so
    // a drive reached only through a link would be missed.
    if (const HostError error = makeDirectories(state.windowsHost))
        return "The Windows directory " + state.windowsHost + " cannot be made: " + std::strerror(error.number) + ".";
    int drive = -1;
    std::vector<std::string> names;
    if (!locateHostPath(state.windowsHost, drive, names))
        return "The Windows directory " + state.windowsHost
            + " lies on no drive. Give it a drive letter in the [Drives] section of " + settingsFile + ".";
    // A script's full path, the directory and a name of up to 8.3 characters, must fit the 127
    // characters of a DOS path; a deeper directory would have its paths cut into other paths.
    std::size_t dosLength = 2;
    // Starts from 2 for the letter and colon, then adds a backslash and the name for each folder.
    // The 12 below is 8 + 1 + 3 for the script's name after one more backslash, so the directory
    // itself may take up to 114 characters.
    for (const std::string& name : names)
        dosLength += 1 + name.size();
    if (dosLength + 1 + 12 > 127)
        return "The Windows directory " + state.windowsHost
            + " lies too deep: as a DOS path it must leave room for a script's name within 127 characters."
              " Choose a shorter place with Directory= in the [Windows] section of " + settingsFile + ".";

    // The current drive and directory come from the host working directory: the deepest directory
    // at or above it that a drive holds and a DOS path can carry.
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer)) {
        // The root is tried too before the loop gives up, as C: may have been unmapped or moved.
        for (std::string path = normalHostPath(buffer);; path = directoryOf(path)) {
            if (locateHostPath(path, drive, names)) {
                state.currentDrive = drive;
                state.drives[std::size_t(drive)]->current = names;
                break;
            }
            if (path == "/")
                break;
        }
    }
    // The current drive may have been unmapped by the settings. The first mapped letter replaces
    // it; there is one, since the Windows directory was found on a drive.
    if (!state.drives[std::size_t(state.currentDrive)]) {
        for (int letter = 0; letter < 26; ++letter)
            if (state.drives[std::size_t(letter)]) {
                state.currentDrive = letter;
                break;
            }
    }
    return {};
}

std::string settingsFile() { return xdgDirectory("XDG_CONFIG_HOME", ".config") + "/tervane/platform.ini"; }

} // namespace posix

// Exact matching holds on this thread for as long as the object lives. With `on` false it changes
// nothing, and does not switch off an outer object that asked for it.
DosExactNames::DosExactNames(bool on) : on_(on)
{
    if (on_)
        ++posix::ExactNames;
}

DosExactNames::~DosExactNames()
{
    // Has to run on the thread that constructed the object, as the count belongs to the thread.
    if (on_)
        --posix::ExactNames;
}
