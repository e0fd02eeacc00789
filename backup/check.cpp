// SPDX-License-Identifier: GPL-3.0-or-later
// The pairs of a script judged without copying: what a run would copy or stop at, and whether the
// copies whose stamps are equal hold the same bytes.
#include "backup/check.h"

#include "backup/entry_files.h"

#include <cstring>

namespace {

// Whether two files hold the same bytes; `readable` is false when either cannot be read through.
bool SameBytes(const std::string& one, const std::string& other, bool& readable)
{
    readable = false;
    DosHandle first = -1, second = -1;
    if (DosOpen(one, first) != DOS_OK)
        return false;
    if (DosOpen(other, second) != DOS_OK) {
        (void)DosClose(first); // both are opened for reading only, so closing loses nothing
        return false;
    }
    std::vector<char> firstBytes(1 << 16), secondBytes(1 << 16);
    bool same = true;
    readable = true;
    for (;;) {
        unsigned firstDone = 0, secondDone = 0;
        if (DosRead(first, firstBytes.data(), unsigned(firstBytes.size()), firstDone) != DOS_OK
            || DosRead(second, secondBytes.data(), unsigned(secondBytes.size()), secondDone) != DOS_OK) {
            readable = false;
            same = false;
            break;
        }
        if (firstDone != secondDone || std::memcmp(firstBytes.data(), secondBytes.data(), firstDone) != 0) {
            same = false;
            break;
        }
        if (firstDone < firstBytes.size())
            break;
    }
    (void)DosClose(first);
    (void)DosClose(second);
    return same;
}

// Whether a run that copies the pair would get as far as making the copy: its from-file can be
// opened and a copy can be made in its to-file's place. `cause` tells why not.
bool CopyWouldStart(const std::string& from, const std::string& to, DosErrorInfo& cause)
{
    DosHandle file = DOS_NO_HANDLE;
    if (DosOpen(from, file) != DOS_OK) {
        cause = DosGetExtendedError();
        return false;
    }
    (void)DosClose(file); // opened for reading only
    if (DosCheckReplacement(to) != DOS_OK) {
        cause = DosGetExtendedError();
        return false;
    }
    return true;
}

// The run's own judgement of the pair, and then what its copy would meet.
PairCheck CheckPair(const EntryPair& pair, bool backup, bool verify)
{
    const DosExactNames exact(pair.exact);
    const std::string& from = backup ? pair.source : pair.target;
    const std::string& to = backup ? pair.target : pair.source;
    std::string at;
    std::uint64_t size = 0;
    switch (JudgePair(pair.source, pair.target, backup, at, size)) {
    case PairVerdict::FromMissing:
        return {PairCheck::Finding::WouldFail, DosGetExtendedError()};
    case PairVerdict::NotAFile:
        return {PairCheck::Finding::WouldFail, NotAFileCause(at)};
    case PairVerdict::Copy: {
        DosErrorInfo cause;
        // The folders that a file of a tree goes to are made as the run needs them.
        if (pair.exact && DosNameTakenByTwin(to))
            return {PairCheck::Finding::WouldFail, DosGetExtendedError()};
        if (!CopyWouldStart(from, to, cause) && !(pair.exact && cause.cause == DosCause::MissingFolder))
            return {PairCheck::Finding::WouldFail, cause};
        return {PairCheck::Finding::WouldCopy, {}};
    }
    case PairVerdict::UpToDate:
        break;
    }
    bool readable = false;
    if (verify && !SameBytes(from, to, readable))
        return readable ? PairCheck{PairCheck::Finding::ContentsDiffer, {}}
                        : PairCheck{PairCheck::Finding::Unreadable, DosGetExtendedError()};
    return {PairCheck::Finding::UpToDate, {}};
}

// The files of a folder or pattern entry found only on the side a run writes: those a backup
// never removes from a target, or that a restore leaves in the source.
std::size_t OnlyWritten(const EntryPair& entry, bool backup)
{
    std::size_t count = 0;
    EachFileOf(entry, !backup, [&](const EntryPair& pair) {
        unsigned attributes = 0;
        if (DosGetAttributes(backup ? pair.source : pair.target, attributes) != DOS_OK)
            ++count;
    });
    return count;
}

} // namespace

void CheckEntries(HWND dialog, bool backup, bool verify, const std::function<void(const EntryPair&, const PairCheck&)>& tell)
{
    const EntryTable entries(dialog);
    LookAheadAtPairs(entries, backup);
    EntryStream stream(entries, backup);
    for (;;) {
        switch (stream.next()) {
        case EntryStream::Step::End:
            return;
        case EntryStream::Step::Pair:
            tell(stream.pair(), CheckPair(stream.pair(), backup, verify));
            break;
        case EntryStream::Step::EntryBegins:
            tell(stream.entry(), {PairCheck::Finding::EntryBegun, {}});
            break;
        case EntryStream::Step::EntryEnds:
            tell(stream.entry(), {PairCheck::Finding::EntryEnded, {}, OnlyWritten(stream.entry(), backup)});
            break;
        case EntryStream::Step::LeftOut:
            tell({stream.found().relative, {}}, {PairCheck::Finding::LeftOut, {}});
            break;
        case EntryStream::Step::Unnamed:
            tell(stream.entry(), {PairCheck::Finding::WouldFail, stream.unnamedCause()});
            break;
        case EntryStream::Step::Missing:
        case EntryStream::Step::Failed:
            tell(stream.entry(), {PairCheck::Finding::WouldFail, DosGetExtendedError()});
            break;
        }
    }
}
