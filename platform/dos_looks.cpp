// Looks at files, fresh or fetched ahead on a few threads.
#include "platform/dos.h"
#include "platform/posix_dircache.h"
#include "platform/posix_drives.h"
#include "platform/posix_looks.h"
#include "platform/posix_stop.h"

#include <algorithm>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace posix {

namespace {

// More threads than this stat no faster: the kernel's locks on the directories are shared.
constexpr unsigned MostThreads = 8;
// Fewer paths than this are not worth a thread.
constexpr std::size_t PathsPerThread = 256;

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

struct Ahead {
    std::string dosPath;
    std::string hostPath; // as resolved, when it was
    bool known = false;   // false: it could not be looked at ahead, and is looked at when asked
    Look look;
};

struct LookAhead {
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> byPath;
    std::vector<Ahead> looks;
    // What the stand-in has changed since the looks were taken.
    std::unordered_set<std::string> written;
    std::set<std::pair<dev_t, ino_t>> replaced;
    bool made = false;
};

LookAhead& lookAhead()
{
    static LookAhead state;
    return state;
}

bool stillHolds(const LookAhead& state, const Ahead& ahead)
{
    if (!ahead.known || state.written.count(ahead.hostPath))
        return false;
    if (ahead.look.error != DOS_OK)
        return !state.made; // a file made since may be the one that was missing
    return !state.replaced.count({ahead.look.info.st_dev, ahead.look.info.st_ino});
}

int freshLook(const DosPathParts& parts, Look& look)
{
    Resolved resolved;
    look = {};
    if (const int error = resolveDosPath(parts, true, resolved))
        return look.error = error;
    if (stat(resolved.hostPath.c_str(), &look.info) != 0)
        return look.error = DOS_FILE_NOT_FOUND;
    if (!resolved.names.empty())
        look.name = resolved.names.back();
    return look.error = DOS_OK;
}

// On a thread of its own, over the listings that were read before the threads started.
void lookAheadAt(Ahead& ahead)
{
    DosPathParts parts;
    Resolved resolved;
    if (!parseDosPath(ahead.dosPath, parts) || parts.components.empty())
        return;
    const int error = resolveKnownDosPath(parts, resolved);
    if (error < 0)
        return;
    ahead.known = true;
    ahead.hostPath = resolved.hostPath;
    if (error) {
        ahead.look.error = error;
        return;
    }
    if (stat(resolved.hostPath.c_str(), &ahead.look.info) != 0) {
        ahead.look.error = DOS_FILE_NOT_FOUND;
        return;
    }
    ahead.look.error = DOS_OK;
    if (!resolved.names.empty())
        ahead.look.name = resolved.names.back();
}

} // namespace

int lookAt(std::string_view dosPath, const DosPathParts& parts, Look& look)
{
    const LookAhead& state = lookAhead();
    if (!state.looks.empty()) {
        auto it = state.byPath.find(dosPath);
        if (it != state.byPath.end() && stillHolds(state, state.looks[it->second])) {
            look = state.looks[it->second].look;
            return look.error;
        }
    }
    return freshLook(parts, look);
}

void changedFile(const std::string& hostPath, const struct stat* before)
{
    LookAhead& state = lookAhead();
    if (state.looks.empty())
        return;
    state.written.insert(hostPath);
    if (before)
        state.replaced.insert({before->st_dev, before->st_ino});
    else
        state.made = true;
}

void endLookAhead() { lookAhead() = {}; }

} // namespace posix

void DosLookAhead(const std::vector<std::string>& paths)
{
    using namespace posix;
    endLookAhead();
    LookAhead& state = lookAhead();
    for (const std::string& path : paths) {
        if (state.byPath.count(path))
            continue;
        state.byPath.emplace(path, state.looks.size());
        state.looks.push_back({path, {}, false, {}});
    }
    if (state.looks.empty())
        return;

    // The listings on the way are read here, once for each directory, so that the threads only
    // look names up in them.
    directoryCache().sync();
    std::unordered_set<std::string_view> directories;
    for (const Ahead& ahead : state.looks) {
        const std::string_view path = ahead.dosPath;
        const std::size_t cut = path.find_last_of("\\/");
        if (cut == std::string_view::npos || !directories.insert(path.substr(0, cut + 1)).second)
            continue;
        DosPathParts parts;
        Resolved resolved;
        if (parseDosPath(path.substr(0, cut + 1), parts) && resolveDosPath(parts, true, resolved) == DOS_OK)
            (void)directoryCache().listing(resolved.hostPath); // a directory that cannot be read is looked at later
    }

    const unsigned threads = unsigned(std::clamp<std::size_t>(state.looks.size() / PathsPerThread, 1,
                                                              std::max(1u, std::min(MostThreads, std::thread::hardware_concurrency()))));
    std::vector<std::thread> workers;
    {
        // The threads never take a stop signal: its handler must find the main thread's state whole.
        const StopSignalsBlocked blocked;
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back([&state, t, threads] {
                for (std::size_t i = t; i < state.looks.size(); i += threads)
                    lookAheadAt(state.looks[i]);
            });
    }
    for (std::size_t i = 0; i < state.looks.size(); i += threads)
        lookAheadAt(state.looks[i]);
    for (std::thread& worker : workers)
        worker.join();
}
