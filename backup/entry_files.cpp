// SPDX-License-Identifier: GPL-3.0-or-later
// The files of an entry: one file, a folder's tree, or a folder's files that match a pattern.
#include "backup/entry_files.h"

// Sorts an entry by the form of its source text alone, without a look at the disk, and turns it
// into pairs of full paths, one at a time. EntryStream goes through the entry table: a plain file
// is handed on as it stands, while a folder or pattern is walked by EntryFiles on the side the run
// reads. Such an entry gives EntryBegins, then its findings, then EntryEnds, or Missing or Failed
// in place of that. EachFileOf makes the same walk without these steps.
EntryKind KindOfEntry(std::string_view source)
{
    if (source.ends_with('\\'))
        return EntryKind::Tree;
    // Wildcards count only after the last backslash: C:\A\*.TXT is a pattern, C:\A*\B.TXT a file.
    const std::size_t cut = source.rfind('\\');
    const std::string_view last = cut == std::string_view::npos ? source : source.substr(cut + 1);
    return last.find_first_of("*?") != std::string_view::npos ? EntryKind::Pattern : EntryKind::File;
}

namespace {

// A path up to and with its last backslash, and what follows it.
void SplitLast(const std::string& path, std::string& folder, std::string& last)
{
    const std::size_t cut = path.rfind('\\');
    folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    last = cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string WithBackslash(const std::string& folder)
{
    return folder.ends_with('\\') ? folder : folder + '\\';
}

} // namespace

EntryFiles::EntryFiles(const EntryPair& entry, bool backup, bool lookAhead) : backup_(backup), lookAhead_(lookAhead)
{
    const std::string& from = backup ? entry.source : entry.target;
    const std::string& to = backup ? entry.target : entry.source;
    std::string ignored;
    // The source decides the kind in both directions, so a restore treats the entry as the backup
    // did.
    if (KindOfEntry(entry.source) == EntryKind::Tree) {
        from_ = WithBackslash(from);
        to_ = WithBackslash(to);
    } else {
        // The pattern comes from the side that is read, on a restore the target; the last part of
        // the other path is dropped.
        SplitLast(from, from_, pattern_);
        SplitLast(to, to_, ignored);
    }
    // Below them names match only as the disk has them; the folders themselves are taken as a
    // typed path is.
    from_ = DosNamesOnDisk(from_);
    to_ = DosNamesOnDisk(to_);
}

EntryFiles::Next EntryFiles::next(EntryPair& pair, DosTreeEntry& found)
{
    // An empty walk_ marks the first call, which creates the entry that later calls continue from.
    const DosError error = walk_ ? DosTreeNext(*walk_) : DosTreeFirst(from_, pattern_, lookAhead_ ? to_ : std::string(), walk_.emplace());
    if (error == DOS_NO_MORE_FILES)
        return Next::End;
    if (error != DOS_OK)
        return Next::Failed;
    found = *walk_;
    if (found.kind == DosTreeEntry::Kind::Unnamed)
        return Next::Unnamed;
    if (found.kind != DosTreeEntry::Kind::File) {
        // The caller gets a full path; `found` is a copy, so the walk's own entry keeps its
        // relative name.
        found.relative = from_ + found.relative;
        return Next::LeftOut;
    }
    const std::string from = from_ + found.relative, to = to_ + found.relative;
    // The walked file is the source on a backup and the target on a restore.
    pair = backup_ ? EntryPair{from, to, true} : EntryPair{to, from, true};
    return Next::Pair;
}

// A failed walk ends like a finished one, without telling the caller; files left out or unnamed
// are skipped.
void EachFileOf(const EntryPair& entry, bool backup, const std::function<void(const EntryPair&)>& each)
{
    EntryFiles walk(entry, backup, false);
    EntryPair pair;
    DosTreeEntry found;
    for (EntryFiles::Next next; (next = walk.next(pair, found)) != EntryFiles::Next::End && next != EntryFiles::Next::Failed;) {
        if (next == EntryFiles::Next::Pair) {
            const DosExactNames exact(true);
            each(pair);
        }
    }
}

bool EntryFiles::makeFoldersFor(const EntryPair& pair)
{
    const std::string& from = backup_ ? pair.source : pair.target;
    const std::string& to = backup_ ? pair.target : pair.source;
    const std::string folder = to.substr(0, to.rfind('\\') + 1);
    // Files that follow each other in one folder need one call; the folder is remembered only
    // after success, so a failure is tried again.
    if (folder == lastFolder_)
        return true;
    const DosExactNames exact(true);
    if (DosMakeFoldersFor(to, from) != DOS_OK)
        return false;
    lastFolder_ = folder;
    return true;
}

EntryStream::Step EntryStream::next()
{
    if (walking_) {
        switch (walking_->next(pair_, found_)) {
        case EntryFiles::Next::Pair:
            begun_ = true;
            return Step::Pair;
        case EntryFiles::Next::LeftOut:
            begun_ = true;
            return Step::LeftOut;
        case EntryFiles::Next::Unnamed:
            begun_ = true;
            return Step::Unnamed;
        case EntryFiles::Next::Failed: {
            // A folder of the entry that is not there at all is a missing from-file's case.
            const bool missing = !begun_ && DosGetExtendedError().error == DOS_PATH_NOT_FOUND;
            walking_.reset();
            return missing ? Step::Missing : Step::Failed;
        }
        case EntryFiles::Next::End:
            walking_.reset();
            return Step::EntryEnds;
        }
    }
    if (next_ == entries_.size())
        return Step::End;
    // The index moves on before the entry is judged, so an entry that fails is not met again.
    entry_ = entries_[next_++];
    if (KindOfEntry(entry_.source) == EntryKind::File) {
        pair_ = entry_;
        return Step::Pair;
    }
    walking_.emplace(entry_, backup_);
    begun_ = false;
    // A tree copied into itself would hold a deeper copy of itself after every run.
    if (KindOfEntry(entry_.source) == EntryKind::Tree
        && DosFoldersOverlap(walking_->writtenFolder(), walking_->walkedFolder())) {
        walking_.reset();
        return Step::Failed;
    }
    return Step::EntryBegins;
}

DosErrorInfo EntryStream::unnamedCause() const
{
    // No DOS call failed for such a name, so the cause is filled in by hand.
    DosErrorInfo cause;
    cause.error = DOS_FILE_NOT_FOUND;
    cause.cause = DosCause::NameNotCarried;
    cause.hostPath = found_.relative;
    return cause;
}
