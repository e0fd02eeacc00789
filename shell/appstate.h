// SPDX-License-Identifier: GPL-3.0-or-later
// The application state of Tervane Backup: the handful of values every command works on, in one
// struct that is set back to zero in one place, and the limits and texts the commands keep. The
// control identifiers of the two dialogs come with the resources that define them.
#pragma once

#include "platform/dos.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "resources/control_ids.h"

#include <string>

// ---------------------------------------------------------------------------------------------
// Limits the texts keep.

inline constexpr int PATH_LIMIT = 127;        // a path, in a 128-byte buffer
inline constexpr int NAME_INPUT_LIMIT = 29;   // the name prompt's answer, in 30 bytes
inline constexpr int SCRIPT_NAME_LIMIT = 8;   // a script name
inline constexpr int ENTRY_LIMIT = 9999;      // entries a script file can carry
inline constexpr UINT COPY_BUFFER_SIZE = 32767;

// The attribute word of the file browser's full listing (0x4037): files of every kind,
// subdirectories and drives.
inline constexpr UINT FULL_LISTING = DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_DIRECTORY | DDL_ARCHIVE | DDL_DRIVES;
// The attribute mask of every directory search (0x21): ordinary files, read-only or not.
inline constexpr unsigned ORDINARY_FILES = DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE;

inline constexpr const char* APP_CAPTION = "Tervane Backup";
inline constexpr const char* NO_SCRIPTS = "[-None-]";
inline constexpr const char* SCRIPT_EXTENSION = ".TVS";
inline constexpr const char* COPY_CAPTION = "Copy File";

// The endings of a run's outcome that name a failure.
inline constexpr const char* BACKUP_SOURCE_MISSING = " Doesn't Exist - Aborting BACKUP!";
inline constexpr const char* RESTORE_SOURCE_MISSING = " Doesn't Exist - Aborting RESTORE!";
inline constexpr const char* BACKUP_NOT_A_FILE = " Is Not A File - Aborting BACKUP!";
inline constexpr const char* RESTORE_NOT_A_FILE = " Is Not A File - Aborting RESTORE!";
inline constexpr const char* PATH_STATEMENT_ERROR = " - Error in Path Statement!";

// ---------------------------------------------------------------------------------------------
// The application state: one instance for the life of the program, all zero when WinMain starts.

struct AppState {
    HINSTANCE AppInstance{};
    WORD ScriptOpen = 0;
    WORD ScriptModified = 0;
    std::string ScriptFileName; // NAME.TVS, without a directory
    std::string DialogTitle;
    std::string DialogPrompt;
    std::string InputName;
    std::string DirSpec;
    HBRUSH MainBrush{};
    COLORREF MainTextColor = 0;
    HBRUSH PromptBrush{};
    BYTE* CopyBuffer = nullptr; // the run's transfer buffer, COPY_BUFFER_SIZE bytes while a run works
    WORD RunGoing = 0;          // a run works: every command but Cancel waits for it to end
    WORD RunStopAsked = 0;      // the person has asked the run to stop
};

extern AppState App;

// Each value by its own name, as every command calls it.
inline HINSTANCE& AppInstance = App.AppInstance;
inline WORD& ScriptOpen = App.ScriptOpen;
inline WORD& ScriptModified = App.ScriptModified;
inline std::string& ScriptFileName = App.ScriptFileName;
inline std::string& DialogTitle = App.DialogTitle;
inline std::string& DialogPrompt = App.DialogPrompt;
inline std::string& InputName = App.InputName;
inline std::string& DirSpec = App.DirSpec;
inline HBRUSH& MainBrush = App.MainBrush;
inline COLORREF& MainTextColor = App.MainTextColor;
inline HBRUSH& PromptBrush = App.PromptBrush;
inline BYTE*& CopyBuffer = App.CopyBuffer;
inline WORD& RunGoing = App.RunGoing;
inline WORD& RunStopAsked = App.RunStopAsked;

// Sets every value back to zero, as at the program's start (tests and the runner use it).
void ResetAppState();
