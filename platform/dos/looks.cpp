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
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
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

constexpr std::uint32_t NoFolder = std::uint32_t(-1);
constexpr std::uint32_t NoText = std::uint32_t(-1);

// A directory that looks lie in, resolved once for all of them, and read by one of the threads,
// which notes for each path looked for there how its last name is matched: the threads never
// touch the directory cache, so the program goes on with its own work meanwhile.
struct Folder {
    DosError error = DOS_OK; // of its resolution, or DOS_PATH_NOT_FOUND when it cannot be read
    std::uint32_t text = NoText; // its DOS path in the texts, up to its last separator
    std::uint32_t textLength = 0;
    std::uint32_t hostPath = 0; // in the host paths, ended by a NUL
    // Its paths in `wanted`, by the hashes of their last names.
    std::uint32_t firstWanted = 0;
    std::uint32_t wantedCount = 0;
    posix::Descriptor fd; // opened, so that a look need not walk the whole path; none where it could not be
    std::atomic<bool> read{false};
};

// How the names of its folder match the last name of a path.
enum class Match : std::uint8_t {
    None,      // no name does
    Exact,     // one is the same
    OneOther,  // one other does without regard to case: the name the look stats
    Twins,     // several others do, and none is the same
    Unsure,    // one other does, but its case is more than can be noted: looked at when asked
};

// The letters of a name of at most this many bytes whose case another name has the other way
// are noted in two words.
constexpr std::size_t MostFlipped = 128;

// What a thread found of one path: small, since there is one for every path of a script. Its
// folder and name are set before the threads start and never change.
struct Ahead {
    // The file's stamp and size once it is stat'ed; before that, while its folder is read, which
    // bytes of the name have the other case in the one other name that matches it.
    union Found {
        struct {
            std::int64_t seconds;
            std::uint64_t size; // 0 for anything but a regular file
        } file;
        std::uint64_t flipped[2];
    } found{};
    std::uint32_t folder = NoFolder;
    std::uint32_t name = 0; // its last name in the texts; the whole path where it has no folder
    std::uint32_t nanoseconds = 0;
    std::uint32_t takenAt = 0; // when its stat began, in microseconds after the start, rounded down
    std::uint16_t nameLength = 0;
    std::uint16_t mode = 0;
    Match match = Match::None;
    bool known = false; // false: it could not be looked at ahead, and is looked at when asked
};
static_assert(S_IFMT <= 0xFFFF && sizeof(Ahead) <= 40);

// A path by its last name's hash, among those of its folder.
struct Wanted {
    std::uint32_t hash;
    std::uint32_t path;
};

struct LookAhead {
    // The paths' texts end to end: each folder's once, then the last names.
    std::string texts;
    std::string hostPaths;
    std::vector<Ahead> looks; // one for each path given: the looks are asked for in this order
    // Set by a thread once it has written the look of the same place, for the run to take.
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::deque<Folder> folders;
    // By folder, and within each by hash once its folder is being read; needed until every folder
    // has been read.
    std::vector<Wanted> wanted;
    posix::Workers workers;
    std::int64_t startedAt = 0;
    // The threads that have not finished their share yet. The last one closes the folders'
    // descriptors, which only the threads use, so that the run has them for its copies; the run
    // then gives back what only the threads needed.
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

    std::string_view folderText(const Ahead& ahead) const
    {
        if (ahead.folder == NoFolder)
            return {};
        const Folder& folder = folders[ahead.folder];
        return std::string_view(texts).substr(folder.text, folder.textLength);
    }
    std::string_view nameOf(const Ahead& ahead) const
    {
        return std::string_view(texts).substr(ahead.name, ahead.nameLength);
    }

    void reset()
    {
        workers.stop(); // the looks not yet taken are not needed
        working = 0;
        std::string().swap(texts);
        std::string().swap(hostPaths);
        std::vector<Ahead>().swap(looks);
        ready.reset();
        std::deque<Folder>().swap(folders);
        std::vector<Wanted>().swap(wanted);
        next = 0;
        std::vector<std::uint32_t>().swap(byPath);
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

// When the look was taken, rounded down: never later than it was.
std::int64_t takenAt(const LookAhead& state, const Ahead& ahead)
{
    return state.startedAt + std::int64_t(ahead.takenAt) * 1000;
}

// A look holds when it was taken after the stand-in last changed a file, and not long ago.
bool stillHolds(const LookAhead& state, const Ahead& ahead)
{
    return ahead.known && takenAt(state, ahead) > state.changedAt && monotonicNow() - takenAt(state, ahead) <= MostAge;
}

// The texts `head` + `tail` and `otherHead` + `otherTail` compared, as one text each.
int compareJoined(std::string_view head, std::string_view tail, std::string_view otherHead, std::string_view otherTail)
{
    const std::string_view parts[2] = {head, tail};
    const std::string_view others[2] = {otherHead, otherTail};
    std::size_t p = 0, o = 0;
    std::string_view a = parts[0], b = others[0];
    for (;;) {
        if (a.empty() && ++p < 2) {
            a = parts[p];
            continue;
        }
        if (b.empty() && ++o < 2) {
            b = others[o];
            continue;
        }
        if (a.empty() || b.empty())
            break;
        const std::size_t n = std::min(a.size(), b.size());
        if (const int order = std::memcmp(a.data(), b.data(), n); order != 0)
            return order;
        a.remove_prefix(n);
        b.remove_prefix(n);
    }
    return a.empty() && b.empty() ? 0 : a.empty() ? -1 : 1;
}

// The first of the folder's paths whose hash is not below `hash`. The hashes are spread evenly,
// so the search starts where the hash would be and widens from there: a few neighbouring entries
// are read where a plain halving would wander across the whole of a large folder's.
std::vector<Wanted>::iterator firstWithHash(LookAhead& state, const Folder& folder, std::uint32_t hash)
{
    const auto first = state.wanted.begin() + folder.firstWanted;
    const auto last = first + folder.wantedCount;
    const auto below = [](const Wanted& w, std::uint32_t h) { return w.hash < h; };
    const auto guess = first + std::ptrdiff_t((std::uint64_t(hash) * folder.wantedCount) >> 32);
    auto low = guess, high = guess;
    for (std::ptrdiff_t step = 1; low != first && low->hash >= hash; step *= 2)
        low = low - first > step ? low - step : first;
    for (std::ptrdiff_t step = 1; high != last && high->hash < hash; step *= 2)
        high = last - high > step ? high + step : last;
    return std::lower_bound(low, high, hash, below);
}

// Notes how `name`, found in the folder, matches the paths looked for there.
void matchName(LookAhead& state, const Folder& folder, std::string_view name)
{
    const std::uint32_t hash = std::uint32_t(HashFoldingAscii(name));
    for (auto it = firstWithHash(state, folder, hash), last = state.wanted.begin() + folder.firstWanted + folder.wantedCount;
         it != last && it->hash == hash; ++it) {
        Ahead& ahead = state.looks[it->path];
        const std::string_view typed = state.nameOf(ahead);
        if (name == typed) {
            ahead.match = Match::Exact;
            continue;
        }
        if (ahead.match == Match::Exact || ahead.match == Match::Twins || !EqualFoldingAscii(name, typed))
            continue;
        if (typed.size() > MostFlipped) {
            ahead.match = ahead.match == Match::None ? Match::Unsure : Match::Twins;
            continue;
        }
        std::uint64_t flipped[2] = {0, 0};
        for (std::size_t i = 0; i < typed.size(); ++i)
            if (name[i] != typed[i])
                flipped[i / 64] |= std::uint64_t(1) << (i % 64);
        if (ahead.match == Match::None) {
            ahead.match = Match::OneOther;
            std::copy(flipped, flipped + 2, ahead.found.flipped);
        } else if (!std::equal(flipped, flipped + 2, ahead.found.flipped)) {
            // Another name; the same one listed again (it moved while the folder was read) is not.
            ahead.match = Match::Twins;
        }
    }
}

// Reads the folder's names, noting which of its paths they match. A folder that cannot be read
// is looked at afresh by the run, which then tells why.
void readFolder(LookAhead& state, Folder& folder)
{
    if (folder.error == DOS_OK) {
        // Every name that folds as a name looked for is weighed, so that a look finds what it
        // would find among all: the exact name, the one case-insensitive match, or twins.
        const auto first = state.wanted.begin() + folder.firstWanted;
        std::sort(first, first + folder.wantedCount,
                  [](const Wanted& a, const Wanted& b) { return a.hash != b.hash ? a.hash < b.hash : a.path < b.path; });
        const posix::Descriptor fd(folder.fd
                                       ? openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                       : open(state.hostPaths.c_str() + folder.hostPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd) {
            alignas(std::uint64_t) char buffer[posix::DirectoryReader::BufferBytes];
            posix::DirectoryReader reader(fd.get(), buffer);
            for (std::string_view name; reader.next(name);)
                matchName(state, folder, name);
            if (reader.error())
                folder.error = DOS_PATH_NOT_FOUND;
        } else {
            folder.error = DOS_PATH_NOT_FOUND;
        }
    }
    folder.read.store(true, std::memory_order_release);
    folder.read.notify_all();
}

// On a thread of its own: the file the folder's names matched stat'ed there, on what the thread's
// stack holds. The stamp words are left to the run: local time takes a lock that threads would
// only wait for.
void lookAheadAt(const LookAhead& state, Ahead& ahead)
{
    if (ahead.folder == NoFolder)
        return; // a path of another form, looked at when the run asks
    const Folder& folder = state.folders[ahead.folder];
    folder.read.wait(false, std::memory_order_acquire);
    if (folder.error != DOS_OK || (ahead.match != Match::Exact && ahead.match != Match::OneOther))
        return; // missing, or several names that match, or a folder that cannot be read: told afresh
    const std::string_view typed = state.nameOf(ahead);
    const std::string_view hostPath = state.hostPaths.c_str() + folder.hostPath;
    char path[PATH_MAX];
    std::size_t at = 0;
    if (!folder.fd) {
        if (hostPath.size() + 1 + typed.size() >= sizeof path)
            return;
        at = hostPath.copy(path, hostPath.size());
        if (at == 0 || path[at - 1] != '/')
            path[at++] = '/';
    } else if (typed.size() >= sizeof path) {
        return;
    }
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const bool flip = ahead.match == Match::OneOther && (ahead.found.flipped[i / 64] >> (i % 64) & 1) != 0;
        path[at + i] = !flip ? typed[i] : typed[i] == AsciiUpper(typed[i]) ? AsciiLower(typed[i]) : AsciiUpper(typed[i]);
    }
    path[at + typed.size()] = '\0';
    struct stat info {};
    const std::int64_t began = monotonicNow();
    if (began - state.startedAt >= std::int64_t(UINT32_MAX) * 1000)
        return; // beyond what its time can hold: so long after the start that it would not hold anyway
    if (posix::freshStat(folder.fd ? folder.fd.get() : AT_FDCWD, path, info) != 0)
        return;
    FileFacts facts;
    facts.take(info);
    ahead.found.file = {facts.modified.seconds, facts.size};
    ahead.nanoseconds = std::uint32_t(facts.modified.nanoseconds);
    ahead.mode = std::uint16_t(facts.mode);
    ahead.takenAt = std::uint32_t((began - state.startedAt) / 1000);
    ahead.known = true;
}

// One thread's share of the work: its folders read, then its looks taken; the first thread then
// sorts the index. None of it allocates.
void takeShare(LookAhead& state, std::size_t first, std::size_t step) noexcept
{
    for (std::size_t f = first; f < state.folders.size(); f += step)
        readFolder(state, state.folders[f]);
    for (std::size_t i = first; i < state.looks.size() && !state.workers.stopping(); i += step) {
        lookAheadAt(state, state.looks[i]);
        state.ready[i].store(true, std::memory_order_release);
        state.ready[i].notify_all();
    }
    if (first == 0 && !state.workers.stopping()) {
        std::sort(state.byPath.begin(), state.byPath.end(), [&state](std::uint32_t a, std::uint32_t b) {
            const Ahead& x = state.looks[a];
            const Ahead& y = state.looks[b];
            const int order = x.folder == y.folder
                ? state.nameOf(x).compare(state.nameOf(y))
                : compareJoined(state.folderText(x), state.nameOf(x), state.folderText(y), state.nameOf(y));
            return order != 0 ? order < 0 : a < b;
        });
        state.indexed.store(true, std::memory_order_release);
    }
}

// Whether the path of look `index` is `dosPath`.
bool isPathOf(const LookAhead& state, std::size_t index, std::string_view dosPath)
{
    const Ahead& ahead = state.looks[index];
    const std::string_view folder = state.folderText(ahead);
    return dosPath.size() == folder.size() + ahead.nameLength && dosPath.starts_with(folder)
        && dosPath.substr(folder.size()) == state.nameOf(ahead);
}

// The look ahead at `dosPath`, once it is there, or null.
const Ahead* aheadAt(LookAhead& state, std::string_view dosPath)
{
    if (state.working.load(std::memory_order_acquire) == 0 && !state.hostPaths.empty()) {
        // The threads are done: what only they needed goes.
        std::string().swap(state.hostPaths);
        std::vector<Wanted>().swap(state.wanted);
    }
    std::size_t index = state.looks.size();
    if (state.next < state.looks.size() && isPathOf(state, state.next, dosPath)) {
        index = state.next++;
    } else if (state.next > 0 && isPathOf(state, state.next - 1, dosPath)) {
        index = state.next - 1;
    } else {
        if (!state.indexed.load(std::memory_order_acquire))
            return nullptr;
        const auto it = std::lower_bound(state.byPath.begin(), state.byPath.end(), dosPath,
                                         [&state](std::uint32_t p, std::string_view path) {
                                             const Ahead& ahead = state.looks[p];
                                             return compareJoined(state.folderText(ahead), state.nameOf(ahead), path, {}) < 0;
                                         });
        if (it == state.byPath.end() || !isPathOf(state, *it, dosPath))
            return nullptr;
        index = *it;
    }
    state.ready[index].wait(false, std::memory_order_acquire);
    return &state.looks[index];
}

// Keeps the paths' texts, resolves their folders, and starts the threads that look at them. The
// paths given are emptied as they are kept, so that the folders' resolution, which fills the
// directory cache, takes the memory they held.
void startLookAhead(LookAhead& state, std::vector<std::string>& paths)
{
    state.looks.resize(paths.size());
    state.ready = std::make_unique<std::atomic<bool>[]>(paths.size());
    state.startedAt = monotonicNow();

    // The paths by folder. Paths of one folder mostly come in turns, so the last folders are
    // tried before the index.
    std::size_t textBytes = 0;
    {
        std::unordered_map<std::string_view, std::uint32_t> folderOf;
        std::string_view recent[2];
        std::uint32_t recentFolder[2] = {NoFolder, NoFolder};
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string_view path = paths[i];
            if (path.size() > UINT16_MAX)
                throw std::length_error("a path too long to look at ahead");
            Ahead& ahead = state.looks[i];
            ahead.nameLength = std::uint16_t(path.size());
            textBytes += path.size();
            const std::size_t cut = path.find_last_of("\\/");
            if (cut == std::string_view::npos)
                continue;
            const std::string_view last = path.substr(cut + 1);
            if (last.empty() || last == "." || last == "..")
                continue;
            ahead.nameLength = std::uint16_t(last.size());
            textBytes -= cut + 1;
            const std::string_view text = path.substr(0, cut + 1);
            if (text == recent[0] || text == recent[1]) {
                ahead.folder = recentFolder[text == recent[0] ? 0 : 1];
                continue;
            }
            auto [it, added] = folderOf.try_emplace(text, std::uint32_t(state.folders.size()));
            ahead.folder = it->second;
            recent[1] = recent[0];
            recentFolder[1] = recentFolder[0];
            recent[0] = text;
            recentFolder[0] = ahead.folder;
            if (added) {
                state.folders.emplace_back().textLength = std::uint32_t(text.size());
                textBytes += text.size();
            }
        }
    }
    if (textBytes > UINT32_MAX)
        throw std::length_error("too many paths to look at ahead");

    // The texts, each folder's where its first path comes.
    state.texts.reserve(textBytes);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Ahead& ahead = state.looks[i];
        const std::string_view path = paths[i];
        if (ahead.folder != NoFolder) {
            Folder& folder = state.folders[ahead.folder];
            if (folder.text == NoText) {
                folder.text = std::uint32_t(state.texts.size());
                state.texts.append(path.substr(0, folder.textLength));
            }
            ++folder.wantedCount;
        }
        ahead.name = std::uint32_t(state.texts.size());
        state.texts.append(path.substr(path.size() - ahead.nameLength));
        std::string().swap(paths[i]);
    }
    std::vector<std::string>().swap(paths);

    // The folders the looks lie in are resolved here, once each; the threads read them.
    const std::size_t mostOpened = posix::descriptorShare(MostOpened, OpenedShare);
    for (std::size_t f = 0; f < state.folders.size(); ++f) {
        Folder& folder = state.folders[f];
        posix::DosPathParts parts;
        posix::Resolved resolved;
        folder.error = posix::parseDosPath(std::string_view(state.texts).substr(folder.text, folder.textLength), parts)
            ? posix::resolveDosPath(parts, true, resolved)
            : DOS_PATH_NOT_FOUND;
        if (folder.error != DOS_OK)
            continue;
        if (f < mostOpened)
            folder.fd.reset(open(resolved.hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        folder.hostPath = std::uint32_t(state.hostPaths.size());
        state.hostPaths.append(resolved.hostPath).push_back('\0');
        if (state.hostPaths.size() > UINT32_MAX)
            throw std::length_error("too many folders to look at ahead");
    }
    state.hostPaths.shrink_to_fit();

    // The paths by folder, each folder's put in the order of their hashes by the thread that
    // reads it.
    std::uint32_t wanted = 0;
    for (Folder& folder : state.folders) {
        folder.firstWanted = wanted;
        wanted += folder.wantedCount;
        folder.wantedCount = 0;
    }
    state.wanted.resize(wanted);
    for (std::size_t i = 0; i < state.looks.size(); ++i) {
        const Ahead& ahead = state.looks[i];
        if (ahead.folder == NoFolder)
            continue;
        Folder& folder = state.folders[ahead.folder];
        state.wanted[folder.firstWanted + folder.wantedCount++] = {std::uint32_t(HashFoldingAscii(state.nameOf(ahead))),
                                                                  std::uint32_t(i)};
    }
    state.byPath.resize(state.looks.size());
    std::iota(state.byPath.begin(), state.byPath.end(), 0u);

    const unsigned hardware = std::max(1u, std::min(MostThreads, std::thread::hardware_concurrency()));
    const unsigned count = unsigned(std::clamp<std::size_t>(state.looks.size() / PathsPerThread, 1, hardware));
    // Each reads its share of the folders first, large directories taking the kernel a while,
    // then looks at its share of the files. The run takes the looks as they come.
    state.working = count;
    // Each thread's share is waited for by the others, so all of them work or none.
    const auto share = [&state, count](std::size_t t) {
        takeShare(state, t, count);
        if (state.working.fetch_sub(1, std::memory_order_acq_rel) == 1)
            for (Folder& folder : state.folders)
                folder.fd.reset();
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
    look.error = DOS_OK;
    look.name = state.nameOf(*ahead);
    look.file.mode = ahead->mode;
    look.file.size = ahead->found.file.size;
    look.file.modified = {ahead->found.file.seconds, std::int32_t(ahead->nanoseconds)};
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
        startLookAhead(state, paths);
    } catch (...) {
        // A thread that could not be started, or memory that could not be had: without all its
        // threads the looks would never all be ready, so none works and every look is taken fresh.
        state.reset();
    }
}
