// SPDX-License-Identifier: GPL-3.0-or-later
// The commit of replacements: each checked under a lock on its folder, the file it replaces kept
// as a version, renamed in place, its time checked, and the folders renamed into synced together.
#include "platform/dos.h"
#include "platform/dos/errors.h"
#include "platform/dos/looks.h"
#include "platform/dos/open_files.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/file_time.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/flushing.h"
#include "platform/dos/posix/identity.h"
#include "platform/dos/posix/names.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/places.h"
#include "platform/dos/posix/stop.h"
#include "platform/dos/posix/version_folders.h"
#include "platform/dos/replacement_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace dos {

namespace {

// Whether a replacement's to-file and the file copied into it are still as they were when the
// replacement was made.
bool stillAsCopied(const Replacement& replacement)
{
    return versionAt(replacement.place) == replacement.toVersion
        && versionAt(replacement.fromPlace) == replacement.fromVersion;
}

// The folders that a group of replacements is renamed into, each opened once, and their folders
// of versions. Every run of the program locks a to-file's folder while it checks a replacement and
// renames it in, so that the check and the rename of one run never fall between those of another:
// of two runs that copied one file, the one whose copy went in place second finds the to-file
// changed and does not put an older copy over a newer. One folder is held at a time, so a run may
// wait for another's commit but two runs never wait for each other. Where a file system takes no
// lock, the checks are made all the same. Once every rename is made, the folders that took one or
// a version, and the record of the run, are synced together, so that a copy reported in place
// stays there, and the file it replaced among the versions, through a power cut. Holding
// allocates nothing, so that a rename is never cut short for want of memory between the commits
// around it.
class GroupFolders {
public:
    explicit GroupFolders(std::size_t most) { folders_.reserve(most); }
    GroupFolders(const GroupFolders&) = delete;
    GroupFolders& operator=(const GroupFolders&) = delete;

    // Locks the folder that holds `place`, for the group's replacement `index`, and lets the one
    // held before go.
    void hold(const posix::Place& place, std::size_t index)
    {
        index_ = index;
        const posix::FileId id = posix::FileId::ofOpen(place.directory());
        // Both are open, so the same numbers are the same folder.
        const auto same = [&](const Folder& known) { return id.inode != 0 && known.id == id; };
        const auto it = std::find_if(folders_.begin(), folders_.end(), same);
        if (it != folders_.end() && current_ == &*it)
            return;
        release();
        // There is room for a folder for each replacement of the group.
        const bool known = it != folders_.end();
        Folder& found = known ? *it : folders_.emplace_back();
        if (!known) {
            found.id = id;
            found.fd = posix::openWithRoom(
                [&] { return openat(place.directory(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        }
        current_ = &found;
        while (found.fd && flock(found.fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR || posix::stopRequested())
                return;
        }
    }

    // The folder of versions of the folder held, which holds `place`, made where it is missing,
    // opened once for the group; null, with the reason in `error`, where it cannot be had.
    const posix::VersionFolder* versions(const posix::Place& place, posix::HostError& error)
    {
        if (!current_->versionsTried) {
            current_->versionsTried = true;
            current_->versionsError = posix::VersionFolder::open(place, true, current_->versions);
        }
        error = current_->versionsError;
        return error ? nullptr : &current_->versions;
    }

    // A version was linked into the folder of versions of the folder held; the record of the run
    // took an entry; a rename was made into the folder held, which holds `place`.
    void linked() { mark().linked = true; }
    void recorded()
    {
        if (!recordedBy_)
            recordedBy_ = index_;
    }
    void renamedInto(posix::Place&& place)
    {
        if (!current_->renamed)
            current_->place = std::move(place);
        mark().renamed = true;
    }

    struct SyncFailure {
        std::size_t first; // the first replacement of the group that the sync had to keep
        std::string path;
        posix::HostError error;
    };
    // Syncs the folders that took a rename or a version, and the record, all at once; gives the
    // failure whose replacement came first, where any failed.
    std::optional<SyncFailure> syncRenamed()
    {
        release();
        std::vector<int> fds;
        std::vector<SyncFailure> what;
        std::optional<SyncFailure> failure;
        const auto failed = [&](SyncFailure found) {
            if (!failure || found.first < failure->first)
                failure = std::move(found);
        };
        for (Folder& folder : folders_) {
            if (folder.renamed && folder.fd) {
                fds.push_back(folder.fd.get());
                what.push_back({folder.first, folder.place.directoryPath(), {}});
            } else if (folder.renamed) {
                // One that could not be opened before.
                if (const posix::HostError error = posix::syncDirectory(folder.place))
                    failed({folder.first, folder.place.directoryPath(), error});
            }
            if (folder.linked) {
                fds.push_back(folder.versions.fd());
                what.push_back({folder.first, folder.versions.path(), {}});
            }
        }
        // The folders that took a folder made for the group's copies.
        std::vector<posix::Descriptor> madeIn;
        for (const posix::Place& made : dos::takeFoldersMadeIn()) {
            madeIn.push_back(posix::openWithRoom(
                [&] { return openat(made.directory(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
            if (madeIn.back()) {
                fds.push_back(madeIn.back().get());
                what.push_back({0, made.directoryPath(), {}});
            } else {
                failed({0, made.directoryPath(), posix::HostError::last()});
            }
        }
        if (recordedBy_ && posix::replacementRecord().fd() >= 0) {
            fds.push_back(posix::replacementRecord().fd());
            what.push_back({*recordedBy_, posix::replacementRecord().path(), {}});
        }
        const std::vector<posix::HostError> flushed = posix::flushTogether(fds);
        for (std::size_t i = 0; i < flushed.size(); ++i)
            if (flushed[i])
                failed({what[i].first, what[i].path, flushed[i]});
        return failure;
    }

private:
    struct Folder {
        posix::FileId id;
        posix::Descriptor fd; // open for reading, which a lock and a sync need
        posix::Place place;   // a place in it, once a rename was made into it
        std::size_t first = 0; // the first replacement of the group renamed into it
        bool renamed = false;
        bool linked = false;
        bool versionsTried = false;
        posix::HostError versionsError;
        posix::VersionFolder versions;
    };

    Folder& mark()
    {
        if (!current_->renamed && !current_->linked)
            current_->first = index_;
        return *current_;
    }

    void release()
    {
        if (current_ && current_->fd)
            (void)flock(current_->fd.get(), LOCK_UN);
        current_ = nullptr;
    }

    std::vector<Folder> folders_;
    Folder* current_ = nullptr;
    std::size_t index_ = 0;
    std::optional<std::size_t> recordedBy_;
};

// The modification time of what `path` names relative to `at` (the file itself for an empty
// path), asked of the file system itself.
bool modifiedAt(int at, const char* path, timespec& modified)
{
    struct stat info {};
    if (posix::freshStat(at, path, info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    modified = info.st_mtim;
    return true;
}

// Whether a file with the time `kept` is up to date with one of `given`, as a run judges it: the
// same stamp, where both lie in the years a stamp holds, or else the same time. A file system
// that keeps coarser times (exFAT, FAT) keeps the stamp.
bool sameTime(const timespec& kept, const timespec& given)
{
    return DosStampsEqual(posix::fileTimeOf(kept), posix::fileTimeOf(given));
}

// Before the rename: the replacement's data is on disk, and its time is what it was given. A
// local file system keeps the time it was given; the checks are for those that may not.
posix::HostError stampHeld(const Replacement& file)
{
    timespec now {};
    if (!file.stamp || !file.place.onDistantFileSystem()
        || (modifiedAt(file.handle, "", now) && sameTime(now, *file.stamp)))
        return {};
    return posix::setModifiedTime(file.handle, nullptr, *file.stamp);
}

// After the rename: the to-file keeps the time, or is given it once more by its name. False when
// the file system does not keep it.
bool stampKept(const Replacement& file)
{
    if (!file.stamp || !file.place.onDistantFileSystem())
        return true;
    const int directory = file.place.directory();
    const char* name = file.place.name().c_str();
    timespec now {};
    if (modifiedAt(directory, name, now) && sameTime(now, *file.stamp))
        return true;
    return !posix::setModifiedTime(directory, name, *file.stamp) && modifiedAt(directory, name, now)
        && sameTime(now, *file.stamp);
}

std::vector<DosReplaced>& replacedFiles()
{
    static std::vector<DosReplaced> replaced;
    return replaced;
}

// Renames a replacement over its to-file, where `error` does not stop it, and closes it. A to-file
// that it replaces is kept as a version, where versions are kept and the replacement does not hold
// its very bytes; one that cannot be is replaced all the same, and the reason noted. The record of
// the run takes the file before the rename, and loses it again where the rename fails.
posix::HostError commitKeepingVersion(Replacement& file, posix::HostError error, GroupFolders& folders)
{
    const bool replacing = !error && file.toVersion.exists && posix::versionRules().keep() && !file.sameAsOld;
    posix::KeptVersion kept;
    posix::HostError whyNone;
    const posix::VersionFolder* versions = nullptr;
    if (replacing) {
        struct stat made {};
        versions = folders.versions(file.place, whyNone);
        if (versions && fstat(file.handle, &made) != 0)
            whyNone = posix::HostError::last();
        if (!whyNone)
            whyNone = posix::prepareVersion(file.place, *versions, made.st_uid, kept);
        if (!whyNone && kept.renamed)
            whyNone = posix::moveAside(file.place, *versions, kept);
        if (whyNone)
            kept = {};
    }
    DosReplaced replaced{file.dosPath, file.place.path(), kept.path, {}, std::uint64_t(kept.id.device),
                         std::uint64_t(kept.id.inode)};
    const off_t before = replacing && !whyNone ? posix::replacementRecord().append(replaced) : -1;
    error = replacements().rename(file, error);
    if (error) {
        if (versions)
            posix::undoVersion(file.place, *versions, kept);
        posix::replacementRecord().cut(before);
        return error;
    }
    if (!replacing)
        return {};
    if (whyNone) {
        replaced.whyNone = posix::hostJoin(file.place.directoryPath(), posix::VersionsFolder) + ": "
            + std::strerror(whyNone.number);
        if (posix::replacementRecord().append(replaced) >= 0)
            folders.recorded();
    } else {
        if (before >= 0)
            folders.recorded();
        if (!kept.renamed)
            folders.linked(); // a moved file's folder was synced before the rename already
    }
    replacedFiles().push_back(std::move(replaced));
    return {};
}

} // namespace

} // namespace dos

DosError DosCommitReplacement(DosHandle handle)
{
    std::size_t committed = 0;
    return DosCommitReplacements(std::span(&handle, 1), committed);
}

DosError DosCommitReplacements(std::span<const DosHandle> handles, std::size_t& committed)
{
    const dos::ChangesFiles changes;
    committed = 0;
    dos::beginCall();
    dos::ReplacementTable& table = dos::replacements();
    const auto replacement = [&table](DosHandle handle) { return table.find(handle) != nullptr; };
    const std::set<DosHandle> distinct(handles.begin(), handles.end());
    if (!std::all_of(handles.begin(), handles.end(), replacement) || distinct.size() != handles.size()) {
        for (DosHandle handle : handles)
            table.abandon(handle);
        return dos::failed(DOS_INVALID_HANDLE, {});
    }
    // A hole at the end still counts towards the length, which must be on disk with the rest.
    for (DosHandle handle : handles)
        if (dos::Replacement* file = table.find(handle); !file->failed)
            file->failed = table.gathering().finish(*file);

    // The files go to the disk together, those whose flushes were begun ahead already on their
    // way; the renames follow, each only once its file is on disk, in the order given.
    std::vector<int> unflushed;
    for (DosHandle handle : handles)
        if (!table.settleFlush(*table.find(handle)))
            unflushed.push_back(handle);
    const std::vector<posix::HostError> flushedNow = posix::flushTogether(unflushed);
    std::vector<posix::HostError> flushed(handles.size());
    for (std::size_t i = 0, now = 0; i < handles.size(); ++i)
        if (now < unflushed.size() && unflushed[now] == handles[i])
            flushed[i] = flushedNow[now++];
    DosError result = DOS_OK;
    dos::GroupFolders folders(handles.size());
    std::vector<std::string> placed; // the DOS paths of those renamed, in their order
    placed.reserve(handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // The replacement stays listed until it is renamed or removed, so that an allocation that
        // fails before then leaves it to be given up with the others.
        dos::Replacement& file = *table.find(handles[i]);
        const bool stopping = posix::stopRequested() != 0;
        posix::HostError error = file.failed ? file.failed : flushed[i];
        // Another program, or another run of this one, may have written either file since the
        // copy was made: then the copy is not the one to put in place.
        folders.hold(file.place, i);
        const bool outdated = !stopping && !error && !dos::stillAsCopied(file);
        if (!stopping && !error && !outdated)
            error = dos::stampHeld(file);
        // Once a stop has been asked for, nothing more is put in place.
        if (stopping || outdated)
            table.remove(file);
        else
            error = dos::commitKeepingVersion(file, error, folders);
        dos::Replacement taken = table.take(handles[i]);
        using Now = posix::ChangedName::Now;
        if (!stopping && !outdated && !error) // renamed in place
            dos::folderChanged(taken.place, {{taken.place.name(), Now::Present}, {taken.partialName, Now::Gone}});
        else
            dos::folderChanged(taken.place, {taken.place.name(), taken.partialName});
        if (outdated) {
            posix::noteFailure(DosCause::Changed, taken.place.path());
            result = dos::failed(DOS_FILE_CHANGED, taken.dosPath);
            break;
        }
        const auto abandonLater = [&] {
            for (std::size_t later = i + 1; later < handles.size(); ++later)
                table.abandon(handles[later]);
        };
        if (stopping || error) {
            abandonLater();
            const DosError fault = stopping ? DOS_STOPPED : posix::dosErrorOf(error, posix::Step::Write);
            result = dos::failed(fault, taken.dosPath, error, taken.place.path());
            break;
        }
        // In place; where its time did not hold, every run would copy it again: the run stops here.
        const bool kept = dos::stampKept(taken);
        if (kept) {
            ++committed;
        } else {
            posix::noteFailure(DosCause::StampNotKept, taken.place.path());
            result = dos::failed(DOS_STAMP_NOT_KEPT, taken.dosPath);
        }
        placed.push_back(std::move(taken.dosPath));
        folders.renamedInto(std::move(taken.place));
        if (!kept) {
            abandonLater();
            break;
        }
    }
    // A folder that could not be written to the disk may lose what was renamed into it, or the
    // file a version keeps, in a power failure: the commit fails at the first replacement that
    // needed it, although it and those after it are in place.
    if (const auto failure = folders.syncRenamed(); failure && failure->first < committed) {
        committed = failure->first;
        posix::noteFailure(DosCause::Host, failure->path, failure->error, true);
        result = dos::failed(DOS_NOT_ON_DISK, placed[failure->first]);
    }
    return result;
}

std::vector<DosReplaced> DosTakeReplaced() { return std::exchange(dos::replacedFiles(), {}); }
