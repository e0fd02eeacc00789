// SPDX-License-Identifier: GPL-3.0-or-later
// The versions kept of a script's files, and putting back what the last run of a script replaced.
#include "backup/check.h"
#include "backup/copy.h"
#include "backup/entry_files.h"

#include <deque>
#include <set>
#include <vector>

namespace {

// The files of an entry whose versions are listed: its two files, or for a folder or wildcard
// entry each file of either side's tree (a file that no longer is there has its versions in its
// folder's folder of versions all the same, where no walk finds them).
void EntryFilesWithVersions(const EntryPair& pair, const std::function<void(const std::string&)>& each)
{
    if (KindOfEntry(pair.source) == EntryKind::File) {
        each(pair.source);
        each(pair.target);
        return;
    }
    for (bool source : {true, false})
        EachFileOf(pair, source, [&](const EntryPair& file) { each(source ? file.source : file.target); });
}

} // namespace

VersionsTaken ListEntryVersions(HWND dialog, const std::function<void(const EntryPair&, const std::vector<KeptVersion>&)>& tell)
{
    std::set<std::string> counted;
    VersionsTaken taken;
    const EntryTable entries(dialog);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryPair pair = entries[i];
        std::vector<KeptVersion> versions;
        std::deque<std::string> files; // of the versions listed
        EntryFilesWithVersions(pair, [&](const std::string& file) {
            std::vector<DosVersion> kept = DosVersionsOf(file);
            if (kept.empty())
                return;
            files.push_back(file);
            for (DosVersion& version : kept) {
                if (counted.insert(version.hostPath).second)
                    taken.bytes += version.blocks;
                versions.push_back({&files.back(), std::move(version)});
            }
        });
        tell(pair, versions);
    }
    taken.count = counted.size();
    return taken;
}

namespace {

// Copies a version back over the file it was, as a run copies: into a replacement that takes the
// file's place once whole, carrying the version's time, keeping the file it replaces as a version.
// A version that changes while it is read would put back something nobody kept, and is not.
bool PutBack(const DosReplaced& file, DosErrorInfo& cause)
{
    DosHandle from = DOS_NO_HANDLE, to = DOS_NO_HANDLE;
    if (DosOpenVersion(file, from) != DOS_OK) {
        cause = DosGetExtendedError();
        return false;
    }
    std::vector<BYTE> buffer(1 << 20);
    CopyPasses passes;
    std::int64_t length = 0;
    CopyFailure failure;
    if (!CopyIntoReplacement(from, file.versionPath, file.dosPath, buffer, passes, to, length, failure)) {
        cause = failure.cause;
        return false;
    }
    if (DosCommitReplacement(to) != DOS_OK) {
        cause = DosGetExtendedError();
        return false;
    }
    return true;
}

} // namespace

bool UndoLastRun(const std::string& name, bool check, const std::function<void(const UndoneFile&)>& tell)
{
    const std::vector<DosReplaced> last = DosLastReplaced(name);
    // What this puts back, it replaces: the record of this is the last run's now, so that a second
    // undo takes it back.
    if (!check)
        DosRecordReplacementsAs(name);
    std::set<std::string> seen;
    for (const DosReplaced& file : last) {
        // A file the run replaced more than once was what its first version holds before it.
        if (!seen.insert(file.hostPath).second)
            continue;
        const auto found = [&](UndoneFile::Finding finding, std::string why, std::int64_t replaced, DosErrorInfo cause) {
            tell({file.dosPath, finding, std::move(why), replaced, std::move(cause)});
        };
        DosVersion version;
        if (file.versionPath.empty())
            found(UndoneFile::Finding::NoVersionKept, file.whyNone, 0, {});
        else if (!DosVersionOf(file, version))
            found(UndoneFile::Finding::VersionGone, file.versionPath, 0, {});
        else if (check)
            found(UndoneFile::Finding::WouldPutBack, {}, version.replaced, {});
        else if (DosErrorInfo cause; !PutBack(file, cause))
            found(UndoneFile::Finding::NotPutBack, {}, version.replaced, cause);
        else
            found(UndoneFile::Finding::PutBack, {}, version.replaced, {});
    }
    if (!check) {
        DosRecordReplacementsAs({});
        DosPruneVersions();
    }
    return !last.empty();
}
