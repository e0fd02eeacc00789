// SPDX-License-Identifier: GPL-3.0-or-later
// System services of the Windows face (KERNEL): the local heap, string helpers, the Windows
// directory, the profile (INI) functions and OpenFile. The window services' state layer
// (platform/window/) implements the heap, the strings, the Windows directory and OpenFile over
// the DOS side; the profile functions are the DOS side's own.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Local heap.

enum : UINT {
    LMEM_FIXED = 0x0000,
    LMEM_ZEROINIT = 0x0040,
};

HLOCAL LocalAlloc(UINT flags, UINT bytes);
void* LocalLock(HLOCAL memory);
BOOL LocalUnlock(HLOCAL memory);
// Gives the null handle on success.
HLOCAL LocalFree(HLOCAL memory);

// ---------------------------------------------------------------------------------------------
// Strings. Texts are UTF-8 in std::string; these keep the calling pattern of the program.

void lstrcpy(std::string& destination, std::string_view source);
void lstrcat(std::string& destination, std::string_view source);
int lstrlen(std::string_view text);
// Formats `format` with its "%d" replaced by `value`; gives the length written.
int wsprintf(std::string& destination, std::string_view format, int value);

// ---------------------------------------------------------------------------------------------
// Time: milliseconds since the system started, wrapping after 49.7 days.

DWORD GetTickCount();

// ---------------------------------------------------------------------------------------------
// The Windows directory, as a DOS path (drive letter, colon, backslashes). It ends in '\' only
// at the root of a drive. Copies at most size - 1 characters; gives the full length.

UINT GetWindowsDirectory(std::string& path, UINT size);

// ---------------------------------------------------------------------------------------------
// Profiles. A file named without a directory lies in the Windows directory. Sections and keys
// are found without regard to case. Writes go to a parsed copy that reads see; the file itself
// is rewritten atomically when the program flushes it with
// WritePrivateProfileString(nullptr, nullptr, nullptr, file), which gives whether it is now on
// disk, and otherwise when the command returns to the message loop.
//
// WritePrivateProfileString(section, nullptr, nullptr, file) removes the whole section.
// WritePrivateProfileString(section, key, value, file) adds or replaces the key. A value that
// holds CR or LF is refused (FALSE). Gives FALSE when the file cannot be read or made.

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            std::string& value, int size, const char* file);
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
// Every key of the first section of that name with its value, in file order, read in one pass:
// what GetPrivateProfileString would give for each of them. Gives the number of keys.
int GetPrivateProfileSection(const char* section, std::vector<std::pair<std::string, std::string>>& entries,
                             const char* file);
// Forgets the pending changes of one profile without writing them; reads see the disk again.
void DiscardPrivateProfile(const char* file);

// ---------------------------------------------------------------------------------------------
// OpenFile, for deleting a file.

using HFILE = int;
inline constexpr HFILE HFILE_ERROR = -1;

enum : UINT {
    OF_READ = 0x0000,
    OF_EXIST = 0x4000,
    OF_DELETE = 0x0200,
};

struct OFSTRUCT {
    BYTE cBytes = 0;
    BYTE fFixedDisk = 0;
    WORD nErrCode = 0;
    std::string szPathName;
};

// With OF_DELETE deletes the file that `path` names; gives a non-negative value on success.
HFILE OpenFile(std::string_view path, OFSTRUCT& info, UINT style);
