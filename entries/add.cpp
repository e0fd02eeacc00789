// SPDX-License-Identifier: GPL-3.0-or-later
// The Add command: one new entry from the Source File and Target Path boxes, appended to the
// entry table unless the table already holds its source and its target.
#include "entries/entries.h"

#include "backup/backup.h"
#include "backup/entry_files.h"

#include <algorithm>

// The piece of a source text that names the file: the text after its last backslash, where
// backslashes at the very end count as part of the name (C:\DATA\ gives DATA\, C:\ gives C:\).
static std::string FileNamePart(const std::string& source)
{
    std::string part(source.rbegin(), source.rend());
    std::size_t name = part.find_first_not_of('\\');
    if (name != std::string::npos) {
        std::size_t cut = part.find('\\', name);
        if (cut != std::string::npos)
            part.resize(cut);
    }
    std::reverse(part.begin(), part.end());
    return part;
}

static void Refuse(HWND dialog, const char* text)
{
    MessageBox(dialog, text, APP_CAPTION, MB_ICONINFORMATION);
}

void AddEntry(HWND dialog)
{
    if (ScriptOpen == 0) {
        Refuse(dialog, "Script Must Be Open!");
        return;
    }

    // The boxes are read with room for more than a path, even where the read stops short of a
    // character cut in two, so that a longer text is seen and refused instead of being cut into
    // another path.
    constexpr int readLimit = 4 * (PATH_LIMIT + 1);
    std::string source;
    std::string target;
    GetDlgItemText(dialog, IDC_SOURCEFILE, source, readLimit);
    GetDlgItemText(dialog, IDC_TARGETPATH, target, readLimit);

    if (source.empty() || target.empty()) {
        Refuse(dialog, "Both Source File And Target Path Must Contain Entries");
        return;
    }
    if (lstrlen(source) > PATH_LIMIT) {
        Refuse(dialog, "Source File Is Longer Than 127 Characters - Not Added!");
        return;
    }

    // A folder, named with or without its backslash, stands for its whole tree; a last name
    // with wildcards for the matching files of its folder.
    unsigned attributes = 0;
    EntryKind kind = KindOfEntry(source);
    if (kind == EntryKind::File && DosGetAttributes(source, attributes) == DOS_OK && (attributes & DOS_ATTR_DIRECTORY)) {
        lstrcat(source, "\\");
        kind = EntryKind::Tree;
        if (lstrlen(source) > PATH_LIMIT) {
            Refuse(dialog, "Source File Is Longer Than 127 Characters - Not Added!");
            return;
        }
    }

    if (target.back() != '\\')
        lstrcat(target, "\\");
    // A drive's root as a folder entry puts its tree into the target folder itself.
    const std::string name = FileNamePart(source);
    if (!(kind == EntryKind::Tree && name.size() >= 2 && name[1] == ':'))
        lstrcat(target, name);
    if (lstrlen(target) > PATH_LIMIT) {
        Refuse(dialog, "Target Path With File Name Is Longer Than 127 Characters - Not Added!");
        return;
    }

    if (kind == EntryKind::File) {
        // A run can copy only a file over a file: a folder there would never be copied, nor copied over.
        for (const std::string* path : {&source, &target}) {
            if (NamesNoFile(*path)) {
                Refuse(dialog, (*path + " Is Not A File - Not Added!").c_str());
                return;
            }
        }
    } else {
        // The folders of a folder or pattern entry: either may still be to be made, but neither
        // may be a file, and a tree never goes into itself.
        for (const std::string* path : {&source, &target}) {
            std::string folder = path->substr(0, path->rfind('\\'));
            if (folder.ends_with(':'))
                folder += '\\';
            if (DosGetAttributes(folder, attributes) == DOS_OK && !(attributes & DOS_ATTR_DIRECTORY)) {
                Refuse(dialog, (folder + " Is Not A Folder - Not Added!").c_str());
                return;
            }
        }
        if (kind == EntryKind::Tree && DosFoldersOverlap(source, target)) {
            Refuse(dialog, "The Target Folder Lies Inside The Source Folder, Or Holds It - Not Added!");
            return;
        }
    }

    HWND sources = GetDlgItem(dialog, IDC_SOURCELIST);
    HWND targets = GetDlgItem(dialog, IDC_TARGETLIST);
    if (SendMessage(sources, LB_FINDSTRINGEXACT, 0, source) != LB_ERR
        && SendMessage(targets, LB_FINDSTRINGEXACT, 0, target) != LB_ERR) {
        Refuse(dialog, "Duplicate Entry - Not Added!");
        return;
    }

    SendMessage(sources, LB_ADDSTRING, source);
    SendMessage(targets, LB_ADDSTRING, target);

    // Each search begins after its start row and wraps, so an earlier row that begins with the
    // same text may be the one selected instead of the new row.
    int k = SendMessage(sources, LB_FINDSTRING, 0, source);
    SendMessage(sources, LB_SELECTSTRING, k, source);
    k = SendMessage(targets, LB_FINDSTRING, 0, target);
    SendMessage(targets, LB_SELECTSTRING, k, target);

    ScriptModified = 1;
}
