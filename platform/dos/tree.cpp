// SPDX-License-Identifier: GPL-3.0-or-later
// Trees: the files below a folder, walked one folder at a time and depth first, and the folders a
// copy into a tree needs, made as it goes.
#include "platform/dos.h"
#include "platform/dos/errors.h"
#include "platform/dos/looks.h"
#include "platform/dos/open_files.h"
#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/file_time.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/names.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/places.h"
#include "platform/dos/posix/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders of fewer files are looked at by the walk itself; the lookers take their files in shares.
constexpr std::size_t LookersFrom = 32;
constexpr std::size_t LooksPerTask = 16;
// More threads than this stat no faster.
constexpr unsigned MostLookers = 4;

// What a look at a file of the tree and at its counterpart found.
struct Looked {
    mode_t mode = 0; // 0 where the file could not be looked at
    DosFileTime modified;
    bool counterpartIsFile = false;
    DosFileTime counterpartModified;
    std::uint64_t changesSeen = 0;
    std::int64_t lookedAt = 0;
};

// A folder of the tree being walked: its names, read once and sorted, and the next to take.
struct Level {
    posix::Descriptor fd;
    std::string hostPath;
    std::string prefix; // its DOS path below the folder walked, "2026\\", empty for that folder
    // Its names, each with the type the folder gives it (DT_UNKNOWN where it gives none).
    std::vector<std::pair<std::string, unsigned char>> names;
    std::size_t next = 0;
    // The folder at the same place below the counterpart folder, where it is there, and its
    // names in order.
    posix::Descriptor counterpart;
    std::vector<std::pair<std::string, unsigned char>> counterpartNames;
    // What the lookers found of its names, each share of them ready once it is there; none where
    // the walk looks at each file itself.
    std::vector<Looked> looks;
    std::unique_ptr<std::atomic<int>[]> shareState; // Queued, Taken or Done
    std::size_t shares = 0;
    // Its subfolders that the lookers open and list ahead of the walk, by the index of their
    // names, a few at a time: null for every other name.
    struct Child {
        std::atomic<int> state{0};
        std::unique_ptr<Level> level;
        posix::HostError error;
    };
    std::vector<std::unique_ptr<Child>> children;
    std::size_t aheadFrom = 0; // the next name to be looked at for a subfolder to open ahead
    std::size_t ahead = 0;     // subfolders opened ahead and not yet entered

    bool counterpartHas(const std::string& name) const
    {
        const auto it = std::lower_bound(counterpartNames.begin(), counterpartNames.end(), name,
                                         [](const auto& listed, const std::string& sought) { return listed.first < sought; });
        return it != counterpartNames.end() && it->first == name;
    }
};

// Threads that look at the files of a folder and at their counterparts as soon as the walk enters
// it, several at once, so that a tree that is up to date is not judged one stat after another.
class Lookers {
public:
    enum : int { Queued, Taken, Done };

    ~Lookers() { end(); }
    // Queues the looks at the level's files; false where no thread can be had for them.
    bool add(Level& level);
    // Queues the opening of the level's subfolder `index`, ahead of the walk.
    void openAhead(Level& level, std::size_t index);
    // Waits for the share of the level's looks that holds `index`, or takes it itself where no
    // looker has yet: a walk never waits for a thread to wake.
    static void await(Level& level, std::size_t index);
    // The same for a subfolder opened ahead.
    void awaitChild(Level& level, std::size_t index);
    // Takes the level's tasks that no looker has begun out of the queue, or only the opening of
    // its subfolder `child`: the walk is about to let them go. Those begun it awaits.
    void forget(const Level& level, std::optional<std::size_t> child = std::nullopt);
    void end();

private:
    struct Task {
        Level* level;
        std::size_t index; // of a share of its names, or of the name of a subfolder to open
        bool open;
    };
    void work();
    static void lookAtShare(Level& level, std::size_t share);
    void openChild(Level& level, std::size_t index);

    std::mutex mutex_;
    std::condition_variable wanted_;
    std::deque<Task> tasks_;
    bool started_ = false, failed_ = false, ending_ = false;
    posix::Workers workers_;
};

struct Walk {
    std::string dosFolder; // as given, for the extended error
    std::string pattern;   // empty: the whole tree
    bool counterpart = false; // each file is looked at with its counterpart
    std::vector<std::unique_ptr<Level>> levels;
    Lookers lookers; // last, so that they end before the levels go
};

// Opens as `open` does: on the thread of the DOS calls with room made where none is left, on a
// looker's as it comes (where none is left, the walk opens it again itself).
template <typename Open>
posix::Descriptor opened(bool looker, Open&& open)
{
    return looker ? posix::Descriptor(open()) : posix::openWithRoom(open);
}

// The names of the folder open at `fd`, "." and ".." left out, in the order of their bytes, with
// their types.
posix::HostError readNames(int fd, std::vector<std::pair<std::string, unsigned char>>& names, bool looker)
{
    names.clear();
    const posix::Descriptor listed = opened(looker, [&] { return openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (!listed)
        return posix::HostError::last();
    posix::DirectoryReader reader(listed.get());
    std::string_view name;
    unsigned char type = DT_UNKNOWN;
    while (reader.nextOfAny(name, type))
        names.emplace_back(name, type);
    std::sort(names.begin(), names.end());
    return reader.error();
}

posix::Descriptor openFolder(int at, const std::string& name, bool looker)
{
    return opened(looker, [&] { return openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
}

// Opens a folder of the tree, `name` in the folder open at `at`, without following a link; and
// its counterpart, `name` in the folder open at `counterpartAt`, where that is there. A
// counterpart that cannot be read is as good as none: its files are then looked at afresh.
posix::HostError openLevel(Level& level, int at, const std::string& name, int counterpartAt,
                           const std::string& counterpartName, bool looker = false)
{
    level.fd = openFolder(at, name, looker);
    if (!level.fd)
        return posix::HostError::last();
    if (const posix::HostError error = readNames(level.fd.get(), level.names, looker))
        return error;
    if (counterpartAt >= 0 || counterpartAt == AT_FDCWD) {
        level.counterpart = openFolder(counterpartAt, counterpartName, looker);
        if (level.counterpart && readNames(level.counterpart.get(), level.counterpartNames, looker))
            level.counterpart.reset();
    }
    return {};
}

// Whether the walk enters the subfolder of this name.
bool entered(const std::string& name) { return name != posix::VersionsFolder && posix::isCarriableName(name); }

// Subfolders opened ahead of the walk at most, in each folder.
constexpr std::size_t MostAhead = 16;

// Queues the subfolders of the level to be opened ahead, as many as may be.
void openAhead(Walk& walk, Level& level)
{
    if (level.looks.empty() || !walk.pattern.empty())
        return;
    if (level.children.empty())
        level.children.resize(level.names.size());
    for (; level.aheadFrom < level.names.size() && level.ahead < MostAhead; ++level.aheadFrom) {
        const auto& [name, type] = level.names[level.aheadFrom];
        if (type == DT_DIR && entered(name) && level.counterpartHas(name)) {
            walk.lookers.openAhead(level, level.aheadFrom);
            ++level.ahead;
        }
    }
}

// The walk goes on in `level`: its files with counterparts enough are looked at by the lookers,
// and its subfolders opened ahead.
void pushLevel(Walk& walk, std::unique_ptr<Level> level)
{
    if (level->counterpart && level->names.size() >= LookersFrom && level->looks.empty())
        (void)walk.lookers.add(*level); // else the walk looks at each file itself
    openAhead(walk, *level);
    walk.levels.push_back(std::move(level));
}

posix::HostError enter(Walk& walk, int at, const std::string& name, const std::string& hostPath, std::string prefix,
                       int counterpartAt = -1, const std::string& counterpartName = {})
{
    auto level = std::make_unique<Level>();
    if (const posix::HostError error = openLevel(*level, at, name, counterpartAt, counterpartName))
        return error;
    level->hostPath = hostPath;
    level->prefix = std::move(prefix);
    pushLevel(walk, std::move(level));
    return {};
}

// Looks at a file of the tree and at its counterpart, each by its name in its folder.
Looked lookAtBoth(const Level& level, const std::string& name)
{
    Looked looked;
    looked.changesSeen = dos::changesOfFiles();
    looked.lookedAt = dos::monotonicNow();
    struct stat info {};
    if (posix::freshStat(level.fd.get(), name.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0)
        return looked;
    looked.mode = info.st_mode;
    looked.modified = posix::fileTimeOf(info.st_mtim);
    struct stat counterpart {};
    if (S_ISREG(info.st_mode) && level.counterpartHas(name)
        && posix::freshStat(level.counterpart.get(), name.c_str(), counterpart, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(counterpart.st_mode)) {
        looked.counterpartIsFile = true;
        looked.counterpartModified = posix::fileTimeOf(counterpart.st_mtim);
    }
    return looked;
}

bool Lookers::add(Level& level)
{
    std::lock_guard lock(mutex_);
    if (!started_) {
        started_ = true;
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MostLookers);
        failed_ = workers_.start(threads, [this](std::size_t) { work(); }, false) == 0;
    }
    if (failed_)
        return false;
    const std::size_t count = level.names.size();
    level.looks.resize(count);
    level.shares = (count + LooksPerTask - 1) / LooksPerTask;
    level.shareState = std::make_unique<std::atomic<int>[]>(level.shares);
    for (std::size_t share = 0; share < level.shares; ++share)
        tasks_.push_back({&level, share, false});
    wanted_.notify_all();
    return true;
}

void Lookers::openAhead(Level& level, std::size_t index)
{
    level.children[index] = std::make_unique<Level::Child>();
    std::lock_guard lock(mutex_);
    tasks_.push_back({&level, index, true});
    wanted_.notify_one();
}

void Lookers::openChild(Level& level, std::size_t index)
{
    Level::Child& child = *level.children[index];
    const std::string& name = level.names[index].first;
    auto made = std::make_unique<Level>();
    child.error = openLevel(*made, level.fd.get(), name, level.counterpart.get(), name, true);
    if (!child.error) {
        made->hostPath = posix::hostJoin(level.hostPath, name);
        made->prefix = level.prefix + name + "\\";
        if (made->counterpart && made->names.size() >= LookersFrom)
            add(*made);
        child.level = std::move(made);
    }
    child.state.store(Done, std::memory_order_release);
    child.state.notify_all();
}

void Lookers::awaitChild(Level& level, std::size_t index)
{
    std::atomic<int>& state = level.children[index]->state;
    int queued = Queued;
    if (state.compare_exchange_strong(queued, Taken, std::memory_order_acq_rel))
        return openChild(level, index);
    for (int seen = state.load(std::memory_order_acquire); seen != Done; seen = state.load(std::memory_order_acquire))
        state.wait(seen, std::memory_order_acquire);
}

void Lookers::lookAtShare(Level& level, std::size_t share)
{
    const std::size_t last = std::min(level.names.size(), (share + 1) * LooksPerTask);
    for (std::size_t i = share * LooksPerTask; i < last; ++i) {
        const auto& [name, type] = level.names[i];
        if (type == DT_REG || type == DT_UNKNOWN)
            level.looks[i] = lookAtBoth(level, name);
    }
    level.shareState[share].store(Done, std::memory_order_release);
    level.shareState[share].notify_all();
}

void Lookers::await(Level& level, std::size_t index)
{
    std::atomic<int>& state = level.shareState[index / LooksPerTask];
    int queued = Queued;
    if (state.compare_exchange_strong(queued, Taken, std::memory_order_acq_rel))
        return lookAtShare(level, index / LooksPerTask);
    for (int seen = state.load(std::memory_order_acquire); seen != Done; seen = state.load(std::memory_order_acquire))
        state.wait(seen, std::memory_order_acquire);
}

void Lookers::work()
{
    for (;;) {
        Task task;
        {
            // A task is taken under the lock, so that one the walk has forgotten is never touched.
            std::unique_lock lock(mutex_);
            wanted_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
            if (ending_)
                return;
            task = tasks_.front();
            tasks_.pop_front();
            std::atomic<int>& state =
                task.open ? task.level->children[task.index]->state : task.level->shareState[task.index];
            int queued = Queued;
            if (!state.compare_exchange_strong(queued, Taken, std::memory_order_acq_rel))
                continue; // the walk took it itself
        }
        if (task.open)
            openChild(*task.level, task.index);
        else
            lookAtShare(*task.level, task.index);
    }
}

void Lookers::forget(const Level& level, std::optional<std::size_t> child)
{
    std::lock_guard lock(mutex_);
    std::erase_if(tasks_, [&](const Task& task) {
        return task.level == &level && (!child || (task.open && task.index == *child));
    });
}

void Lookers::end()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        wanted_.notify_all();
    }
    workers_.join();
}

DosError failedInWalk(const Walk& walk, const std::string& hostPath, posix::HostError error)
{
    posix::noteFailure(DosCause::Host, hostPath, error, true);
    return dos::failed(posix::dosErrorOf(error, posix::Step::List), walk.dosFolder);
}

// The next entry of the walk: folders are entered as they come, and never told themselves.
DosError nextEntry(Walk& walk, DosTreeEntry& entry)
{
    while (!walk.levels.empty()) {
        Level& level = *walk.levels.back();
        if (level.next == level.names.size()) {
            // The lookers may still be at the names the walk passed over, and at the subfolders
            // it opened ahead and did not enter (a name it stopped at).
            walk.lookers.forget(level);
            for (std::size_t share = 0; share < level.shares; ++share)
                Lookers::await(level, share * LooksPerTask);
            for (std::size_t i = 0; i < level.children.size(); ++i) {
                if (!level.children[i])
                    continue;
                walk.lookers.awaitChild(level, i);
                if (Level* child = level.children[i]->level.get()) {
                    walk.lookers.forget(*child);
                    for (std::size_t share = 0; share < child->shares; ++share)
                        Lookers::await(*child, share * LooksPerTask);
                }
            }
            walk.levels.pop_back();
            continue;
        }
        const std::size_t index = level.next++;
        const auto& [name, type] = level.names[index];
        // The stand-in's own files are no part of any tree.
        if (name == posix::VersionsFolder || posix::isPartialName(name))
            continue;
        const std::string hostPath = posix::hostJoin(level.hostPath, name);
        // What the folder says each name is, looked at only where it does not say: a file is
        // looked at afresh when the run judges it, and a folder is entered without following a
        // link put in its place.
        mode_t mode = DTTOIF(type);
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (posix::freshStat(level.fd.get(), name.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue; // gone since the folder was listed
                return failedInWalk(walk, hostPath, posix::HostError::last());
            }
            mode = info.st_mode;
        }
        const bool wholeTree = walk.pattern.empty();
        if (S_ISDIR(mode)) {
            if (!wholeTree)
                continue;
            if (!posix::isCarriableName(name)) {
                entry.kind = DosTreeEntry::Kind::Unnamed;
                entry.relative = hostPath;
                return DOS_OK;
            }
            posix::HostError error;
            if (index < level.children.size() && level.children[index]) {
                // Opened ahead: the walk goes on in it, and opens the next ahead.
                walk.lookers.awaitChild(level, index);
                walk.lookers.forget(level, index);
                Level::Child& child = *level.children[index];
                --level.ahead;
                std::unique_ptr<Level> ready = std::move(child.level);
                level.children[index].reset();
                openAhead(walk, level);
                // One that a looker could not open the walk opens itself, and tells why not.
                if (ready)
                    pushLevel(walk, std::move(ready));
                else
                    error = enter(walk, level.fd.get(), name, hostPath, level.prefix + name + "\\",
                                  level.counterpart.get(), name);
            } else {
                const int at = level.fd.get();
                const int counterpartAt = level.counterpart && level.counterpartHas(name) ? level.counterpart.get() : -1;
                error = enter(walk, at, name, hostPath, level.prefix + name + "\\", counterpartAt, name);
            }
            if (error && error.number != ENOENT)
                return failedInWalk(walk, hostPath, error);
            continue; // entered, or gone since its folder was listed
        }
        if (!wholeTree && !posix::matchesWildcard(walk.pattern, name))
            continue;
        if (!posix::isCarriableName(name)) {
            entry.kind = DosTreeEntry::Kind::Unnamed;
            entry.relative = hostPath;
            return DOS_OK;
        }
        entry.looked = false;
        if (walk.counterpart && S_ISREG(mode)) {
            Looked looked;
            if (!level.looks.empty()) {
                Lookers::await(level, index);
                looked = level.looks[index];
            } else {
                looked = lookAtBoth(level, name);
            }
            if (looked.mode != 0)
                mode = looked.mode;
            entry.looked = S_ISREG(looked.mode);
            entry.modified = looked.modified;
            entry.counterpartIsFile = looked.counterpartIsFile;
            entry.counterpartModified = looked.counterpartModified;
            entry.changesSeen = looked.changesSeen;
            entry.lookedAt = looked.lookedAt;
        }
        entry.kind = S_ISREG(mode) ? DosTreeEntry::Kind::File
            : S_ISLNK(mode)        ? DosTreeEntry::Kind::Link
                                   : DosTreeEntry::Kind::Other;
        entry.relative = level.prefix + name;
        return DOS_OK;
    }
    return DOS_NO_MORE_FILES;
}

} // namespace

DosError DosTreeFirst(std::string_view folder, std::string_view pattern, std::string_view counterpart,
                      DosTreeEntry& entry)
{
    entry = {};
    dos::beginCall();
    posix::Resolved resolved;
    if (const DosError error = posix::resolveDosPath(folder, true, resolved); error != DOS_OK)
        return dos::failed(error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : error, folder);
    auto walk = std::make_shared<Walk>();
    walk->dosFolder = std::string(folder);
    walk->pattern = std::string(pattern);
    // The folder named is reached as any path is, its links followed where that is safe; below
    // it, nothing is followed.
    posix::Place place, counterpartPlace;
    posix::Resolved counterpartFolder;
    int counterpartAt = -1;
    std::string counterpartName;
    if (!counterpart.empty() && posix::resolveDosPath(counterpart, true, counterpartFolder) == DOS_OK) {
        walk->counterpart = true;
        if (counterpartFolder.names.empty()) {
            counterpartAt = AT_FDCWD;
            counterpartName = counterpartFolder.hostPath;
        } else if (!posix::reachPlace(counterpartFolder.hostPath, counterpartPlace)) {
            counterpartAt = counterpartPlace.directory();
            counterpartName = counterpartPlace.name();
        }
    }
    posix::forgetNote(); // a counterpart not there yet is no failure
    posix::HostError error;
    if (resolved.names.empty())
        error = enter(*walk, AT_FDCWD, resolved.hostPath, resolved.hostPath, {}, counterpartAt, counterpartName);
    else if (!(error = posix::reachPlace(resolved.hostPath, place)))
        error = enter(*walk, place.directory(), place.name(), place.path(), {}, counterpartAt, counterpartName);
    if (error)
        return failedInWalk(*walk, resolved.hostPath, error);
    entry.walk = walk;
    if (const DosError next = nextEntry(*walk, entry); next != DOS_OK)
        return next == DOS_NO_MORE_FILES ? dos::failed(next, folder) : next;
    return DOS_OK;
}

bool DosTreeLooksHold(const DosTreeEntry& entry)
{
    return entry.looked && entry.changesSeen == dos::changesOfFiles() && dos::monotonicNow() - entry.lookedAt <= dos::MostAge;
}

DosError DosTreeNext(DosTreeEntry& entry)
{
    dos::beginCall();
    auto* walk = static_cast<Walk*>(entry.walk.get());
    if (!walk)
        return dos::failed(DOS_NO_MORE_FILES, {});
    const DosError next = nextEntry(*walk, entry);
    return next == DOS_NO_MORE_FILES ? dos::failed(next, walk->dosFolder) : next;
}

namespace {

// How many of the names of `parts` lead to something that is there, with `resolved` set to it;
// none where not even the drive's root is.
std::optional<std::size_t> DeepestThere(const posix::DosPathParts& parts, posix::Resolved& resolved)
{
    for (std::size_t there = parts.components.size();; --there) {
        posix::DosPathParts prefix = parts;
        prefix.components.resize(there);
        if (posix::resolveDosPath(prefix, true, resolved) == DOS_OK) {
            posix::forgetNote(); // what the looks below it met is no failure
            return there;
        }
        if (there == 0)
            return std::nullopt;
    }
}

// The DOS path of the folder that holds `path`, and the names from its drive's root.
bool folderOf(std::string_view path, posix::DosPathParts& parts)
{
    if (!posix::parseDosPath(path, parts) || parts.components.empty())
        return false;
    parts.components.pop_back();
    parts.trailingSeparator = true;
    return true;
}

} // namespace

DosError DosMakeFoldersFor(std::string_view toPath, std::string_view fromPath)
{
    dos::beginCall();
    posix::DosPathParts to, from;
    if (!folderOf(toPath, to) || !folderOf(fromPath, from))
        return dos::failed(DOS_PATH_NOT_FOUND, toPath);
    // The deepest folder on the way that is there already.
    posix::Resolved resolved;
    const std::optional<std::size_t> found = DeepestThere(to, resolved);
    if (!found)
        return dos::failed(DOS_PATH_NOT_FOUND, toPath);
    const std::size_t there = *found;
    struct stat folder {};
    if (stat(resolved.hostPath.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        posix::noteFailure(DosCause::NotAFolder, resolved.hostPath, {}, true);
        return dos::failed(DOS_PATH_NOT_FOUND, toPath);
    }
    std::string hostPath = resolved.hostPath;
    for (std::size_t i = there; i < to.components.size(); ++i) {
        const std::string name(to.components[i]);
        if (!posix::isCarriableName(name) || name == "." || name == "..")
            return dos::failed(DOS_PATH_NOT_FOUND, toPath);
        // The folder at the same depth above the from-file gives its bits and, to root, its owner.
        struct stat like {};
        bool known = false;
        const std::size_t depthFromEnd = to.components.size() - i;
        if (depthFromEnd <= from.components.size()) {
            posix::DosPathParts source = from;
            source.components.resize(from.components.size() - depthFromEnd + 1);
            posix::Resolved sourceFolder;
            known = posix::resolveDosPath(source, true, sourceFolder) == DOS_OK
                && stat(sourceFolder.hostPath.c_str(), &like) == 0 && S_ISDIR(like.st_mode);
        }
        // As a new copy's: the bits of its like, less the umask, with the owner's own kept.
        const mode_t mode = known ? mode_t((like.st_mode & 0777) | S_IRWXU) : mode_t(0777);
        posix::Place place;
        const std::string made = posix::hostJoin(hostPath, name);
        const auto fail = [&](posix::HostError error) {
            posix::noteFailure(DosCause::Host, made, error, true);
            return dos::failed(posix::dosErrorOf(error, posix::Step::Reach), toPath);
        };
        if (const posix::HostError error = posix::reachPlace(made, place, false))
            return fail(error);
        const bool madeHere = mkdirat(place.directory(), place.name().c_str(), mode) == 0;
        if (!madeHere && errno != EEXIST)
            return fail(posix::HostError::last());
        if (madeHere)
            dos::folderMade(place);
        // Made by root, it takes its like's owner and group, as a copy takes its file's; a file
        // system without owners refuses, and that loses nothing.
        if (madeHere && known && geteuid() == 0) {
            posix::Descriptor fd = posix::openWithRoom([&] {
                return openat(place.directory(), place.name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            });
            if (!fd)
                return fail(posix::HostError::last());
            if (fchown(fd.get(), like.st_uid, like.st_gid) != 0 && errno != EPERM && errno != EOPNOTSUPP)
                return fail(posix::HostError::last());
        }
        hostPath = made;
    }
    return DOS_OK;
}

std::string DosNamesOnDisk(std::string_view path)
{
    posix::DosPathParts parts;
    if (!posix::parseDosPath(path, parts) || !parts.absolute)
        return std::string(path);
    // The deepest folder or file on the way that is there gives the names down to it.
    posix::Resolved resolved;
    const std::optional<std::size_t> there = DeepestThere(parts, resolved);
    if (!there)
        return std::string(path);
    std::vector<std::string> names = resolved.names;
    for (std::size_t i = *there; i < parts.components.size(); ++i)
        names.emplace_back(parts.components[i]);
    std::string onDisk = posix::dosPathText(resolved.drive, names);
    if (parts.trailingSeparator && !onDisk.ends_with('\\'))
        onDisk += '\\';
    return onDisk;
}

namespace {

// The host path that `path` names or would name once made, "/" at its end.
std::optional<std::string> HostFolderOf(std::string_view path)
{
    posix::DosPathParts parts;
    posix::Resolved resolved;
    if (!posix::parseDosPath(path, parts))
        return std::nullopt;
    const std::optional<std::size_t> there = DeepestThere(parts, resolved);
    if (!there)
        return std::nullopt;
    std::string host = resolved.hostPath;
    for (std::size_t i = *there; i < parts.components.size(); ++i)
        host = posix::hostJoin(host, parts.components[i]);
    host = posix::normalHostPath(host);
    return host.ends_with('/') ? host : host + '/';
}

} // namespace

bool DosFoldersOverlap(std::string_view one, std::string_view other)
{
    dos::beginCall();
    const std::optional<std::string> first = HostFolderOf(one), second = HostFolderOf(other);
    if (!first || !second || !(first->starts_with(*second) || second->starts_with(*first)))
        return false;
    posix::noteFailureWithNames(DosCause::FoldersOverlap, first->substr(0, first->size() - 1), {std::string(other)}, true);
    (void)dos::failed(DOS_ACCESS_DENIED, one);
    return true;
}

bool DosNameTakenByTwin(std::string_view path)
{
    dos::beginCall();
    posix::Resolved resolved;
    if (posix::resolveDosPath(path, false, resolved) != DOS_OK || resolved.exists || resolved.caseTwin.empty())
        return false;
    // The name as written is not listed, but its twin in case is: a look at the name finds a file
    // only where the file system takes the one name for the other.
    struct stat info {};
    if (posix::freshStat(AT_FDCWD, resolved.hostPath.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const std::string folder = resolved.hostPath.substr(0, resolved.hostPath.rfind('/') + 1);
    posix::noteFailureWithNames(DosCause::CaseFolded, resolved.hostPath, {folder + resolved.caseTwin}, false);
    (void)dos::failed(DOS_ACCESS_DENIED, path);
    return true;
}
