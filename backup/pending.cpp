// Copies that are whole and carry their from-files' times, waiting to take their to-files' places.
// Each is flushed to the disk and renamed over its to-file in the order the run made them; many
// committed one after another, their write-back started as each was finished, reach the disk in
// a fraction of the time that flushing each before the next is written takes.
#include "shell/appstate.h"

#include "platform/dos.h"

namespace {

// Chosen by measurement (bench/backup_bench.sh): groups of 64 small files take a third of the
// time of one flush after another, larger groups gain little more. The bytes keep a slow disk
// from holding much unwritten; the time keeps a copy from waiting long for a group to fill.
constexpr std::size_t GroupCopies = 64;
constexpr std::int64_t GroupBytes = 16 << 20;
constexpr DWORD GroupWait = 1000; // milliseconds

} // namespace

void AddPendingCopy(PendingCopies& pending, DosHandle handle, std::string_view to, std::int64_t length)
{
    DosStartWriteBack(handle);
    if (pending.copies.empty())
        pending.since = GetTickCount();
    pending.copies.push_back({handle, std::string(to)});
    pending.bytes += length;
}

bool PendingCopiesDue(const PendingCopies& pending, std::int64_t adding)
{
    return !pending.copies.empty()
        && (pending.copies.size() >= GroupCopies || pending.bytes + adding > GroupBytes
            || GetTickCount() - pending.since >= GroupWait);
}

bool PendingFor(const PendingCopies& pending, std::string_view from, std::string_view to)
{
    return !pending.copies.empty() && (DosReplacing(from) || DosReplacing(to));
}

bool CommitPendingCopies(HWND window, PendingCopies& pending)
{
    std::vector<PendingCopies::Copy> copies;
    copies.swap(pending.copies);
    pending.bytes = 0;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (DosCommitReplacement(copies[i].handle) == DOS_OK) {
            ++FilesCopied;
            continue;
        }
        // The run stops at this copy, as it would have had it been committed at once; what was
        // written after it is given up.
        for (std::size_t later = i + 1; later < copies.size(); ++later)
            DosAbandonReplacement(copies[later].handle);
        pending.failedTo = copies[i].to;
        MessageBox(window,
                   "Copying stopped: the copy could not be stored in place of the target (disk full?). "
                   "The target file was left as it was.",
                   COPY_CAPTION, MB_ICONSTOP);
        return false;
    }
    return true;
}
