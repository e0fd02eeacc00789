// SPDX-License-Identifier: GPL-3.0-or-later
// Looks at files, fresh or fetched ahead on a few threads.
#include "platform/dos/looks.h"

#include "platform/ascii.h"

#include "platform/dos/posix/descriptors.h"
#include "platform/dos/posix/dircache.h"
#include "platform/dos/posix/drives.h"
#include "platform/dos/posix/file_time.h"
#include "platform/dos/posix/files.h"
#include "platform/dos/posix/notes.h"
#include "platform/dos/posix/workers.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dos {

namespace {

// More threads than this stat no faster here; twelve took two thirds of the time of eight.
constexpr unsigned MostThreads = 12;
// Fewer paths than this are not worth a thread.
constexpr std::size_t PathsPerThread = 256;
// Folders kept open for the looks at most, where the limit of open files leaves room for them
// (half of it); each holds a descriptor while the threads work.
constexpr std::size_t MostOpened = 256;
constexpr std::size_t OpenedShare = 2;
std::atomic<std::uint64_t> Changes{0};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

// A directory that looks lie in, resolved once for all of them, and read by one of the threads
// into a listing of its own: the threads never touch the directory cache, so the program goes on
// with its own work meanwhile.
struct Folder {
    DosError error = DOS_OK; // of its resolution, or DOS_PATH_NOT_FOUND when it cannot be read
    std::string hostPath;
    posix::Descriptor fd; // opened, so that a look need not walk the whole path; none where it could not be
    // The hashes of the names looked for in it, folded to upper case, in order. Its listing keeps
    // only the names that may match one of them: a folder of thousands of names that a script
    // takes a few from costs the few.
    std::vector<std::uint64_t> wanted;
    std::unique_ptr<posix::DirectoryListing> listing;
    std::atomic<bool> read{false};
};

constexpr std::uint32_t NoFolder = std::uint32_t(-1);

// What a thread found of one path: small, since there is one for every path of a script.
struct Ahead {
    std::uint32_t folder = std::uint32_t(NoFolder);
    std::uint32_t last = 0; // where the name in the folder begins in the path
    bool known = false;     // false: it could not be looked at ahead, and is looked at when asked
    DosError error = DOS_OK;
    std::int64_t takenAt = 0; // when its stat began
    std::string_view hostName; // in its folder's listing
    FileFacts file;
};

struct LookAhead {
    std::vector<std::string> paths; // as given: the looks are asked for in this order
    std::vector<Ahead> looks;       // one for each path
    // Set by a thread once it has written the look of the same place, for the run to take.
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::vector<std::unique_ptr<Folder>> folders;
    posix::Workers workers;
    // The threads that have not finished their share yet. The last one closes the folders'
    // descriptors, which only the threads use, so that the run has them for its copies.
    std::atomic<std::size_t> working{0};
    // The looks are asked for in the order given, each once or twice in a row; any other is
    // found by its path, once the first thread has made the index (until then it is looked at
    // afresh, which is never wrong).
    std::size_t next = 0;
    // The paths' numbers in the order of their texts, the first of equal ones first: a tenth of
    // the memory of a hash index over thousands of paths, and asked only out of turn.
    std::vector<std::uint32_t> byPath;
    std::atomic<bool> indexed{false};
    // When the stand-in last began to change a file: a look taken before then may tell of a file
    // as it was before the run's latest copy.
    std::int64_t changedAt = 0;

    void reset()
    {
        workers.stop(); // the looks not yet taken are not needed
        working = 0;
        paths.clear();
        looks.clear();
        ready.reset();
        folders.clear();
        next = 0;
        byPath.clear();
        indexed = false;
        changedAt = 0;
    }
    ~LookAhead() { reset(); }
};

LookAhead& lookAhead()
{
    static LookAhead state;
    return state;
}

// A look holds when it was taken after the stand-in last changed a file, and not long ago.
bool stillHolds(const LookAhead& state, const Ahead& ahead)
{
    return ahead.known && ahead.takenAt > state.changedAt && monotonicNow() - ahead.takenAt <= MostAge;
}

// A folder whose listing cannot be had is looked at afresh by the run, which then tells why.
void readFolder(Folder& folder)
{
    if (folder.error == DOS_OK) {
        // Every name that folds as a name looked for is kept, so that a look-up finds in the few
        // what it would find among all: the exact name, the one case-insensitive match, or twins.
        const auto wanted = [&folder](std::string_view name) {
            return std::binary_search(folder.wanted.begin(), folder.wanted.end(), HashFoldingAscii(name));
        };
        auto listing = std::make_unique<posix::DirectoryListing>();
        posix::Descriptor fd(folder.fd ? openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                : open(folder.hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const posix::HostError error = fd ? posix::readNames(std::move(fd), *listing, wanted) : posix::HostError::last();
        if (!error)
            folder.listing = std::move(listing);
        else
            folder.error = DOS_PATH_NOT_FOUND;
        folder.wanted = {};
    }
    folder.read.store(true, std::memory_order_release);
    folder.read.notify_all();
}

// On a thread of its own: the last name of the path looked up in its folder and stat'ed there.
// The stamp words are left to the run: local time takes a lock that threads would only wait for.
void lookAheadAt(const LookAhead& state, std::size_t index, Ahead& ahead)
{
    if (ahead.folder == NoFolder)
        return; // a path of another form, looked at when the run asks
    const Folder& folder = *state.folders[ahead.folder];
    folder.read.wait(false, std::memory_order_acquire);
    ahead.known = true;
    if (folder.error != DOS_OK) {
        ahead.error = folder.error == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : folder.error;
        return;
    }
    const std::string_view last = std::string_view(state.paths[index]).substr(ahead.last);
    if (folder.listing->lookup(last, ahead.hostName) != posix::DirectoryListing::Match::Found) {
        ahead.error = DOS_FILE_NOT_FOUND;
        return;
    }
    struct stat info {};
    ahead.takenAt = monotonicNow();
    const bool found = folder.fd
        ? posix::freshStat(folder.fd.get(), std::string(ahead.hostName).c_str(), info) == 0
        : posix::freshStat(AT_FDCWD, posix::hostJoin(folder.hostPath, ahead.hostName).c_str(), info) == 0;
    if (!found) {
        ahead.error = DOS_FILE_NOT_FOUND;
        return;
    }
    ahead.file.take(info);
    ahead.error = DOS_OK;
}

// One thread's share of the work: its folders read, then its looks taken. Whatever stops it on
// the way (an allocation that fails) leaves the rest of the share to the run, which takes those
// looks afresh: every folder of the share is marked read and every look ready, so that neither
// the other threads nor the run wait for one that will never come.
void takeShare(LookAhead& state, std::size_t first, std::size_t step) noexcept
{
    std::size_t f = first;
    std::size_t i = first;
    try {
        for (; f < state.folders.size(); f += step)
            readFolder(*state.folders[f]);
        for (; i < state.looks.size() && !state.workers.stopping(); i += step) {
            lookAheadAt(state, i, state.looks[i]);
            state.ready[i].store(true, std::memory_order_release);
            state.ready[i].notify_all();
        }
        if (first == 0) {
            std::vector<std::uint32_t> order(state.paths.size());
            std::iota(order.begin(), order.end(), 0u);
            std::stable_sort(order.begin(), order.end(),
                             [&state](std::uint32_t a, std::uint32_t b) { return state.paths[a] < state.paths[b]; });
            state.byPath = std::move(order);
            state.indexed.store(true, std::memory_order_release);
        }
    } catch (...) {
        for (; f < state.folders.size(); f += step) {
            state.folders[f]->error = DOS_PATH_NOT_FOUND;
            state.folders[f]->read.store(true, std::memory_order_release);
            state.folders[f]->read.notify_all();
        }
        for (; i < state.looks.size(); i += step) {
            state.looks[i].known = false;
            state.ready[i].store(true, std::memory_order_release);
            state.ready[i].notify_all();
        }
    }
}

// The look ahead at `dosPath`, once it is there, or null.
const Ahead* aheadAt(LookAhead& state, std::string_view dosPath)
{
    std::size_t index = state.looks.size();
    if (state.next < state.paths.size() && state.paths[state.next] == dosPath) {
        index = state.next++;
    } else if (state.next > 0 && state.paths[state.next - 1] == dosPath) {
        index = state.next - 1;
    } else {
        if (!state.indexed.load(std::memory_order_acquire))
            return nullptr;
        const auto it = std::lower_bound(state.byPath.begin(), state.byPath.end(), dosPath,
                                         [&state](std::uint32_t p, std::string_view path) { return state.paths[p] < path; });
        if (it == state.byPath.end() || state.paths[*it] != dosPath)
            return nullptr;
        index = *it;
    }
    state.ready[index].wait(false, std::memory_order_acquire);
    return &state.looks[index];
}

// Resolves the folders of the paths and starts the threads that look at them.
void startLookAhead(LookAhead& state, std::vector<std::string> paths)
{
    state.paths = std::move(paths);
    state.looks.resize(state.paths.size());
    state.ready = std::make_unique<std::atomic<bool>[]>(state.paths.size());

    // The folders the looks lie in are resolved here, once each; the threads read them. Paths of
    // one folder mostly come in turns, so the last folders are tried before the index.
    std::unordered_map<std::string_view, std::uint32_t> folderOf;
    std::string_view recent[2];
    std::uint32_t recentFolder[2] = {NoFolder, NoFolder};
    const std::size_t mostOpened = posix::descriptorShare(MostOpened, OpenedShare);
    for (std::size_t i = 0; i < state.paths.size(); ++i) {
        const std::string_view path = state.paths[i];
        const std::size_t cut = path.find_last_of("\\/");
        if (cut == std::string_view::npos)
            continue;
        const std::string_view last = path.substr(cut + 1);
        if (last.empty() || last == "." || last == ".." || cut + 1 > UINT32_MAX)
            continue;
        Ahead& ahead = state.looks[i];
        ahead.last = std::uint32_t(cut + 1);
        const std::string_view text = path.substr(0, cut + 1);
        if (text == recent[0] || text == recent[1]) {
            ahead.folder = recentFolder[text == recent[0] ? 0 : 1];
            state.folders[ahead.folder]->wanted.push_back(HashFoldingAscii(last));
            continue;
        }
        auto [it, added] = folderOf.try_emplace(text, std::uint32_t(state.folders.size()));
        ahead.folder = it->second;
        recent[1] = recent[0];
        recentFolder[1] = recentFolder[0];
        recent[0] = text;
        recentFolder[0] = ahead.folder;
        if (!added) {
            state.folders[ahead.folder]->wanted.push_back(HashFoldingAscii(last));
            continue;
        }
        auto folder = std::make_unique<Folder>();
        posix::DosPathParts parts;
        posix::Resolved resolved;
        folder->error =
            posix::parseDosPath(text, parts) ? posix::resolveDosPath(parts, true, resolved) : DOS_PATH_NOT_FOUND;
        if (folder->error == DOS_OK) {
            folder->hostPath = std::move(resolved.hostPath);
            if (state.folders.size() < mostOpened)
                folder->fd.reset(open(folder->hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        folder->wanted.push_back(HashFoldingAscii(last));
        state.folders.push_back(std::move(folder));
    }
    for (const std::unique_ptr<Folder>& folder : state.folders) {
        std::sort(folder->wanted.begin(), folder->wanted.end());
        folder->wanted.erase(std::unique(folder->wanted.begin(), folder->wanted.end()), folder->wanted.end());
    }

    const unsigned hardware = std::max(1u, std::min(MostThreads, std::thread::hardware_concurrency()));
    const unsigned count = unsigned(std::clamp<std::size_t>(state.looks.size() / PathsPerThread, 1, hardware));
    // Each reads its share of the folders first, large directories taking the kernel a while,
    // then looks at its share of the files. The run takes the looks as they come.
    state.working = count;
    // Each thread's share is waited for by the others, so all of them work or none.
    const auto share = [&state, count](std::size_t t) {
        takeShare(state, t, count);
        if (state.working.fetch_sub(1, std::memory_order_acq_rel) == 1)
            for (const std::unique_ptr<Folder>& folder : state.folders)
                folder->fd.reset();
    };
    if (state.workers.start(count, share, true) < count)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

} // namespace

void FileFacts::take(const struct stat& info)
{
    mode = info.st_mode;
    size = S_ISREG(info.st_mode) ? std::uint64_t(info.st_size) : 0;
    modified = posix::fileTimeOf(info.st_mtim);
}

void Look::stamp()
{
    if (!stamped)
        DosStampFromTime(file.modified.seconds, date, time);
    stamped = true;
}

bool lookedAhead(std::string_view dosPath, Look& look)
{
    LookAhead& state = lookAhead();
    if (state.looks.empty())
        return false;
    const Ahead* ahead = aheadAt(state, dosPath);
    if (!ahead || !stillHolds(state, *ahead))
        return false;
    look = {};
    look.error = ahead->error;
    if (ahead->error == DOS_OK) {
        look.name = ahead->hostName;
        look.file = ahead->file;
    }
    return true;
}

DosError lookAt(const posix::DosPathParts& parts, Look& look)
{
    look = {};
    posix::Resolved resolved;
    if (const DosError error = posix::resolveDosPath(parts, true, resolved); error != DOS_OK)
        return look.error = error;
    struct stat info {};
    if (posix::freshStat(AT_FDCWD, resolved.hostPath.c_str(), info) != 0) {
        const posix::HostError error = posix::HostError::last(); // before the path's copy is made for the note
        posix::noteFailure(DosCause::Host, resolved.hostPath, error);
        return look.error = DOS_FILE_NOT_FOUND;
    }
    look.file.take(info);
    if (!resolved.names.empty())
        look.name = std::move(resolved.names.back());
    look.hostPath = std::move(resolved.hostPath);
    return look.error = DOS_OK;
}

std::int64_t monotonicNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::uint64_t changesOfFiles() { return Changes.load(std::memory_order_acquire); }

void changingFiles()
{
    Changes.fetch_add(1, std::memory_order_acq_rel);
    LookAhead& state = lookAhead();
    if (!state.looks.empty())
        state.changedAt = monotonicNow();
}

void endLookAhead() { lookAhead().reset(); }

} // namespace dos

void DosLookAhead(std::vector<std::string> paths)
{
    using namespace dos;
    endLookAhead();
    if (paths.empty() || paths.size() > UINT32_MAX) // numbered in 32 bits
        return;
    LookAhead& state = lookAhead();
    try {
        startLookAhead(state, std::move(paths));
    } catch (...) {
        // A thread that could not be started, or memory that could not be had: without all its
        // threads the looks would never all be ready, so none works and every look is taken fresh.
        state.reset();
    }
}
