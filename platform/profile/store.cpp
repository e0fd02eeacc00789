// SPDX-License-Identifier: GPL-3.0-or-later
// The profile functions: a parsed copy of each profile in use, which reads see and writes change,
// written to disk atomically when the program flushes it or returns to the message loop.
#include "platform/dos.h"
#include "platform/ascii.h"
#include "platform/profile/store.h"
#include "platform/kernel.h"
#include "platform/dos/host.h"
#include "platform/ini/ini_text.h"

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unordered_map>

namespace {

struct Profile {
    std::string hostPath;
    ini::IniText text;
    bool pending = false;  // changes not on disk yet
    bool readOnly = false; // the file's owner has no write bit: it is never rewritten
};

struct Store {
    // By the host directory and the file's name folded to upper case, as DOS paths find files.
    std::unordered_map<std::string, std::unique_ptr<Profile>> profiles;
    // By the name exactly as the program gave it, for names that always mean the same file.
    std::unordered_map<std::string, Profile*> byName;
};

Store& store()
{
    static Store s;
    return s;
}

std::string keyOf(const std::string& hostPath)
{
    return dos_host::folderOf(hostPath) + "/" + RaisedAscii(dos_host::nameOf(hostPath));
}

bool isBareName(std::string_view file)
{
    for (char c : file)
        if (c == '\\' || c == '/' || c == ':')
            return false;
    return true;
}

// The host path of a profile: a bare name lies in the Windows directory, anything else is a DOS
// path. Empty when it does not resolve.
std::string hostPathOf(std::string_view file)
{
    std::string dosPath(file);
    if (isBareName(file)) {
        dosPath = DosPathFromHost(dos_host::windowsDirectory());
        if (dosPath.empty())
            return {};
        if (dosPath.back() != '\\')
            dosPath += '\\';
        dosPath += file;
    }
    return dos_host::fileOf(dosPath);
}

bool isStableName(std::string_view file)
{
    return isBareName(file) || (file.size() >= 3 && file[1] == ':' && (file[2] == '\\' || file[2] == '/'));
}

// The profile under that name: the one in use, or else (with `read`) the file read from disk.
// Null when it does not resolve or cannot be read. A file that does not exist is an empty profile.
Profile* findProfile(std::string_view file, bool read)
{
    Store& s = store();
    if (auto it = s.byName.find(std::string(file)); it != s.byName.end())
        return it->second;
    const std::string host = hostPathOf(file);
    if (host.empty())
        return nullptr;
    const std::string key = keyOf(host);
    Profile* profile = nullptr;
    if (auto it = s.profiles.find(key); it != s.profiles.end()) {
        profile = it->second.get();
    } else {
        if (!read)
            return nullptr;
        std::string bytes;
        const dos_host::HostError error = dos_host::readFile(host, bytes);
        if (error && error.number != ENOENT)
            return nullptr; // never rewrite a file that could not be read
        auto added = std::make_unique<Profile>();
        added->hostPath = host;
        added->text = ini::IniText::parse(bytes);
        struct stat info {};
        added->readOnly = !error && stat(host.c_str(), &info) == 0 && !(info.st_mode & S_IWUSR);
        profile = added.get();
        s.profiles.emplace(key, std::move(added));
    }
    if (isStableName(file))
        s.byName.emplace(std::string(file), profile);
    return profile;
}

void forgetProfile(Profile* profile)
{
    Store& s = store();
    std::erase_if(s.byName, [&](const auto& entry) { return entry.second == profile; });
    s.profiles.erase(keyOf(profile->hostPath));
}

// Writes the profile's text over its file. A failure drops the parsed copy and its changes, so
// that what is read afterwards is what the disk holds.
bool flushProfile(Profile* profile)
{
    if (!profile->pending)
        return true;
    const dos_host::HostError error = dos_host::replaceFile(profile->hostPath, profile->text.serialize());
    if (error) {
        forgetProfile(profile);
        return false;
    }
    profile->pending = false;
    return true;
}

} // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, std::string& value,
                            int size, const char* file)
{
    value.clear();
    std::string_view result = defaultValue ? defaultValue : "";
    Profile* profile = section && key ? findProfile(file ? file : "WIN.INI", true) : nullptr;
    if (profile)
        if (auto found = profile->text.value(section, key))
            result = *found;
    // The program holds a value in a zero-terminated buffer, so a NUL byte in the file ends it.
    result = result.substr(0, result.find('\0'));
    if (size <= 0)
        return 0;
    // A character cut in two would be no text at all.
    value.assign(dos_host::utf8Prefix(result, std::size_t(size - 1)));
    return int(value.size());
}

int GetPrivateProfileSection(const char* section, std::vector<std::pair<std::string, std::string>>& entries,
                             const char* file)
{
    entries.clear();
    Profile* profile = section ? findProfile(file ? file : "WIN.INI", true) : nullptr;
    if (profile)
        entries = profile->text.entries(section);
    for (auto& [key, value] : entries)
        value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
    return int(entries.size());
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    const std::string_view name = file ? file : "WIN.INI";
    if (!section) {
        Profile* profile = findProfile(name, false);
        return !profile || flushProfile(profile) ? TRUE : FALSE;
    }
    if (!ini::IniText::isWritableSection(section))
        return FALSE;
    if (key && (!ini::IniText::isWritableKey(key) || (value && !ini::IniText::isWritableValue(value))))
        return FALSE;
    Profile* profile = findProfile(name, true);
    if (!profile)
        return FALSE;
    bool changed = false;
    if (!key)
        changed = profile->text.removeSection(section);
    else if (!value)
        changed = profile->text.removeKey(section, key);
    else if (profile->readOnly)
        return FALSE;
    else
        changed = profile->text.setValue(section, key, value);
    if (changed && profile->readOnly) {
        // Nothing can be written to that file; its copy must not pretend otherwise.
        forgetProfile(profile);
        return FALSE;
    }
    profile->pending = profile->pending || changed;
    return TRUE;
}

void DiscardPrivateProfile(const char* file)
{
    if (Profile* profile = findProfile(file ? file : "WIN.INI", false))
        forgetProfile(profile);
}

bool ProfileFlushAll()
{
    Store& s = store();
    bool allWritten = true;
    std::vector<Profile*> pending;
    for (const auto& [key, profile] : s.profiles)
        if (profile->pending)
            pending.push_back(profile.get());
    for (Profile* profile : pending)
        allWritten = flushProfile(profile) && allWritten;
    // The next command reads the files afresh, so changes made by other programs in between are seen.
    s.byName.clear();
    s.profiles.clear();
    return allWritten;
}

void ProfileDiscardAll()
{
    store().byName.clear();
    store().profiles.clear();
}
