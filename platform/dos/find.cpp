// SPDX-License-Identifier: GPL-3.0-or-later
// Directory searches, attributes and the rows of a directory listing.
#include "platform/dos/find.h"

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos/errors.h"
#include "platform/dos/looks.h"
#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/names.h"
#include "platform/dos/posix/notes.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// What DOS would call a file's attributes. No file is hidden (a dotfile is ordinary); anything
// that is neither a regular file nor a directory is a system file, which the mask 0x21 never
// finds. Read-only is the owner's missing write bit, whoever is asking.
unsigned attributesOf(mode_t mode)
{
    // Directories are answered before the write bit is looked at, so one its owner cannot write to
    // still reports no read-only bit.
    if (S_ISDIR(mode))
        return DOS_ATTR_DIRECTORY;
    // Mode 0644 gives the archive bit alone, and 0444 gives archive and read-only.
    if (S_ISREG(mode))
        return DOS_ATTR_ARCHIVE | ((mode & S_IWUSR) ? 0u : unsigned(DOS_ATTR_READONLY));
    return DOS_ATTR_SYSTEM;
}

// DOS finds an entry when the mask allows each of its hidden, system and directory bits.
bool maskFinds(unsigned mask, unsigned attributes)
{
    // Read-only and archive take no part in the test: a read-only file is found with mask 0, while
    // a directory needs its own bit in the mask.
    return (attributes & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY) & ~mask) == 0;
}

struct Found {
    std::string name;
    unsigned attributes = 0;
    WORD time = 0;
    WORD date = 0;
    DosFileTime modified;
    std::uint64_t size = 0;
};

// The state between DosFindFirst and DosFindNext. The results are copies, complete before the
// first is given out, so stepping on reads neither the disk nor the directory listing again.
struct Search {
    std::uint64_t generation = 0;
    std::vector<Found> results;
    std::size_t next = 0;
};

// Compared for equality with the number each search took at its start, so raising it ends all
// searches under way without keeping a list of them.
std::uint64_t searchGeneration = 1;

Found foundOf(dos::Look& look)
{
    look.stamp();
    Found found;
    found.name = RaisedAscii(look.name);
    found.attributes = attributesOf(look.file.mode);
    found.date = look.date;
    found.time = look.time;
    found.modified = look.file.modified;
    found.size = look.file.size;
    return found;
}

Found foundOf(const std::string& hostName, const struct stat& info)
{
    dos::Look look;
    look.name = hostName;
    look.file.take(info);
    return foundOf(look);
}

// Takes the name out of the item, so an item can be given once. The search member of the data is
// left alone, which lets DosFindNext pass in the data that holds its own search.
void give(Found&& item, DosFindData& data)
{
    data.name = std::move(item.name);
    data.attributes = item.attributes;
    data.time = item.time;
    data.date = item.date;
    data.modified = item.modified;
    data.size = item.size;
}

// The last component apart from the directory it lies in.
bool splitPattern(std::string_view pattern, posix::DosPathParts& directory, std::string_view& last)
{
    // On failure the pattern in `last` is unchanged, but the directory may be partly filled, so a
    // caller that goes on must set it anew.
    if (!posix::parseDosPath(pattern, directory) || directory.components.empty())
        return false;
    last = directory.components.back();
    directory.components.pop_back();
    return true;
}

// The matching entries of a directory as (time made, host name, stat), oldest first.
struct Candidate {
    std::int64_t made = 0;
    std::string_view name;
    struct stat info {};
};

std::vector<Candidate> matchingEntries(const std::string& hostDirectory, const posix::DirectoryListing& listing,
                                       std::string_view pattern)
{
    std::vector<Candidate> candidates;
    for (const std::string_view name : listing.names()) {
        if (!posix::matchesWildcard(pattern, name))
            continue;
        const std::string path = posix::hostJoin(hostDirectory, name);
        struct statx extended {};
        if (statx(AT_FDCWD, path.c_str(), AT_STATX_FORCE_SYNC, STATX_BASIC_STATS | STATX_BTIME, &extended) != 0)
            continue; // gone since the scan, or a link to nothing
        Candidate candidate;
        candidate.name = name;
        const bool born = (extended.stx_mask & STATX_BTIME) && extended.stx_btime.tv_sec != 0;
        const statx_timestamp& made = born ? extended.stx_btime : extended.stx_ctime;
        candidate.made = made.tv_sec * 1000000000 + made.tv_nsec;
        candidate.info.st_mode = extended.stx_mode;
        candidate.info.st_size = off_t(extended.stx_size);
        candidate.info.st_mtim.tv_sec = extended.stx_mtime.tv_sec;
        candidate.info.st_mtim.tv_nsec = extended.stx_mtime.tv_nsec;
        candidates.push_back(candidate);
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.made != b.made ? a.made < b.made : a.name < b.name;
    });
    return candidates;
}

} // namespace

void dos::forgetSearches() { ++searchGeneration; }

namespace {

// A search by name answered from a look, or DOS_FILE_NOT_FOUND.
DosError foundByName(dos::Look& look, unsigned attributeMask, DosFindData& found)
{
    if (look.name.empty())
        return DOS_FILE_NOT_FOUND; // a drive's root
    Found item = foundOf(look);
    if (!maskFinds(attributeMask, item.attributes)) {
        posix::noteFailure(DosCause::NotAFile, look.hostPath, {}, S_ISDIR(look.file.mode));
        return DOS_FILE_NOT_FOUND;
    }
    give(std::move(item), found);
    return DOS_OK;
}

} // namespace

DosError DosFindFirst(std::string_view pattern, unsigned attributeMask, DosFindData& found)
{
    found = {};
    dos::beginCall();
    dos::Look look;
    // A file found ahead is taken as it was found; anything else is looked at afresh, so that the
    // failure says why.
    if (dos::lookedAhead(pattern, look) && look.error == DOS_OK && !look.name.empty()
        && maskFinds(attributeMask, attributesOf(look.file.mode)))
        return foundByName(look, attributeMask, found);
    posix::DosPathParts directory;
    if (!posix::parseDosPath(pattern, directory) || directory.components.empty())
        return dos::failed(DOS_FILE_NOT_FOUND, pattern);
    const std::string_view last = directory.components.back();

    if (!posix::hasWildcards(last)) {
        if (const DosError error = dos::lookAt(directory, look); error != DOS_OK)
            return dos::failed(error, pattern);
        return dos::failed(foundByName(look, attributeMask, found), pattern);
    }

    directory.components.pop_back();
    posix::Resolved resolved;
    if (const DosError error = posix::resolveDosPath(directory, true, resolved); error != DOS_OK)
        return dos::failed(error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error, pattern);
    const posix::DirectoryListing* listing = posix::directoryCache().listing(resolved.hostPath);
    if (!listing)
        return dos::failed(DOS_PATH_NOT_FOUND, pattern, posix::directoryCache().scanError(), resolved.hostPath);
    auto search = std::make_shared<Search>();
    search->generation = searchGeneration;
    for (const Candidate& candidate : matchingEntries(resolved.hostPath, *listing, last)) {
        Found item = foundOf(std::string(candidate.name), candidate.info);
        if (maskFinds(attributeMask, item.attributes))
            search->results.push_back(std::move(item));
    }
    if (search->results.empty())
        return dos::failed(DOS_FILE_NOT_FOUND, pattern);
    give(std::move(search->results[0]), found);
    search->next = 1;
    found.search = std::move(search);
    return DOS_OK;
}

DosError DosFindNext(DosFindData& found)
{
    dos::beginCall();
    auto search = std::static_pointer_cast<Search>(found.search);
    if (!search || search->generation != searchGeneration || search->next >= search->results.size()) {
        found.search.reset();
        return DOS_NO_MORE_FILES;
    }
    give(std::move(search->results[search->next++]), found);
    return DOS_OK;
}

DosError DosGetAttributes(std::string_view path, unsigned& attributes)
{
    attributes = 0;
    dos::beginCall();
    dos::Look look;
    // What was missing ahead is looked at afresh, so that the failure says why.
    if (!dos::lookedAhead(path, look) || look.error != DOS_OK) {
        posix::DosPathParts parts;
        if (!posix::parseDosPath(path, parts))
            return dos::failed(DOS_PATH_NOT_FOUND, path);
        if (const DosError error = dos::lookAt(parts, look); error != DOS_OK)
            return dos::failed(error, path);
    }
    attributes = attributesOf(look.file.mode);
    return DOS_OK;
}

std::vector<std::string> DosDirectoryRows(unsigned ddlAttributes, std::string_view spec)
{
    std::vector<std::string> rows;
    const posix::DosState& state = posix::dosState();

    // The spec may name a directory of its own; most often it is a bare pattern for the current
    // directory of the current drive.
    posix::DosPathParts directory;
    std::string_view pattern = "*.*";
    if (!spec.empty() && splitPattern(spec, directory, pattern)) {
        if (directory.drive < 0)
            directory.drive = state.currentDrive;
    } else {
        directory = {state.currentDrive, false, false, {}};
    }
    if (directory.drive >= 0 && state.drives[std::size_t(directory.drive)] && !directory.absolute
        && directory.components.empty())
        posix::settleCurrentDirectory(directory.drive);

    posix::Resolved resolved;
    const posix::DirectoryListing* listing = nullptr;
    if (posix::resolveDosPath(directory, true, resolved) == DOS_OK)
        listing = posix::directoryCache().listing(resolved.hostPath);
    if (listing) {
        constexpr unsigned kinds = DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE;
        const bool exclusive = ddlAttributes & DDL_EXCLUSIVE;
        std::vector<std::string> files, directories;
        for (const std::string_view name : listing->names()) {
            if (!posix::matchesWildcard(pattern, name))
                continue;
            struct stat info {};
            if (stat(posix::hostJoin(resolved.hostPath, name).c_str(), &info) != 0)
                continue;
            const unsigned attributes = attributesOf(info.st_mode);
            if (attributes & DOS_ATTR_DIRECTORY) {
                // "[-x-]" would be read as drive x, not as the directory "-x-".
                const bool likeADrive = name.size() == 3 && name[0] == '-' && name[2] == '-';
                if ((ddlAttributes & DDL_DIRECTORY) && !likeADrive)
                    directories.push_back("[" + std::string(name) + "]");
                continue;
            }
            // A file row that begins with a bracket would be read as a directory or a drive.
            if (name.front() == '[')
                continue;
            const bool plain = !exclusive && !(attributes & (DOS_ATTR_READONLY | DOS_ATTR_SYSTEM));
            if (plain || (attributes & ddlAttributes & kinds))
                files.emplace_back(name);
        }
        std::sort(files.begin(), files.end());
        std::sort(directories.begin(), directories.end());
        rows = std::move(files);
        if ((ddlAttributes & DDL_DIRECTORY) && !resolved.names.empty())
            rows.push_back("[..]");
        rows.insert(rows.end(), directories.begin(), directories.end());
    }
    if (ddlAttributes & DDL_DRIVES) {
        for (int letter = 0; letter < 26; ++letter)
            if (state.drives[std::size_t(letter)])
                rows.push_back(std::string("[-") + char('a' + letter) + "-]");
    }
    return rows;
}
