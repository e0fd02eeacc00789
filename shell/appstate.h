// The application state of Tervane Backup: the handful of globals every command works on, the
// limits and texts they keep, and the procedures that the routing table calls. The control
// identifiers of the two dialogs come with the resources that define them.
#pragma once

#include "platform/dos.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "resources/control_ids.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

extern HINSTANCE AppInstance;
extern WORD ScriptOpen;
extern WORD ScriptModified;
extern std::string ScriptFileName; // NAME.TVS, without a directory
extern std::string DialogTitle;
extern std::string DialogPrompt;
extern std::string InputName;
extern std::string DirSpec;
extern HBRUSH MainBrush;
extern COLORREF MainTextColor;
extern HBRUSH PromptBrush;
extern BYTE* CopyBuffer; // the run's transfer buffer, COPY_BUFFER_SIZE bytes while a run works

// Sets every global back to zero, as at the program's start (tests and the runner use it).
void ResetAppState();

// ---------------------------------------------------------------------------------------------
// The shell.

int WinMain(HINSTANCE instance, HINSTANCE previous, const std::string& commandLine, int showState);
// Registers the main window class and creates, prepares and fills the main dialog, not yet shown:
// the part of start-up that the headless runner and the tests share with WinMain.
HWND StartMainDialog(HINSTANCE instance);
int InitMainDialog(HWND dialog);
LRESULT TERVANEPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINPUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Desktop centering, shared by both dialogs: the client area's size centred on the desktop, each
// coordinate clamped at 0, in signed 16-bit arithmetic; the size does not change.
void CenterOnDesktop(HWND window);

// The resources of the program: the dialog templates "TERVANE" and "INPUT", the icon "TERVANE",
// and the directories of the help document.
ResourceTable TervaneResources();

// Cutting at '.': the text ends at the first '.' that follows some other character; leading dots
// stay. NAME.TVS gives NAME.
std::string CutAtDot(std::string_view text);
// The full path of a script file: the Windows directory, a '\' unless it ends in one, the name.
std::string ScriptFilePath(std::string_view fileName);
// Raises the letters a to z to A to Z and leaves every other character alone.
void RaiseLetters(std::string& text);
// Whether a script name (already cut at '.') can name a file of the Windows directory: 1 to 8
// characters, leading dots, then letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~ only.
bool IsScriptName(std::string_view name);

// Empties both entry lists and both edit boxes.
void EmptyEntryTable(HWND dialog);

// ---------------------------------------------------------------------------------------------
// The commands, one procedure each, all taking the main dialog.

int FillScriptList(HWND dialog);
// The number of entries that a script file's "NumFiles" gives: blanks, a sign and the digits up to
// the first other character, 0 without digits or below zero. False when it has more digits than
// the four of a count a script can carry (ENTRY_LIMIT); `digits` then holds them as written.
bool ReadEntryCount(const std::string& fileName, int& count, std::string& digits);
// Selects the item of Speed Scripts that is exactly `name`, looked for from the top; when there is
// none the selection stays.
void SelectScriptName(HWND dialog, std::string_view name);
void OpenScript(HWND dialog);
void SaveScript(HWND dialog);
// The answer to an offer to save the current script's changes before they are dropped.
enum class SaveOffer { Declined, Saved, SaveFailed };
// Asks `question` with Yes and No; on Yes runs SaveScript. A save that failed has said so and kept
// the entries; the caller then leaves everything as it is, so that nothing is lost.
SaveOffer OfferToSave(HWND dialog, const std::string& question);
void CreateScript(HWND dialog);
void SwitchScript(HWND dialog);
void RemoveScript(HWND dialog);

int PickBrowserEntry(HWND dialog);
int BrowseInto(HWND dialog, int listId);
void AddEntry(HWND dialog);
void SubEntry(HWND dialog);

void RunBackupRestore(HWND dialog);
// The stamp words, and the time they stand for to the nanosecond: beyond the years 1980 to 2107
// the words hold a limit that many times share, and only the time itself tells them apart.
void GetFileStamp(std::string_view path, WORD& time, WORD& date, DosFileTime& exact);
// What a run finds of a pair before it copies anything, judged on its files as they are now.
enum class PairVerdict {
    UpToDate,    // the stamps are equal: the pair is left as it is
    Copy,        // the stamps differ
    FromMissing, // the from-file does not exist: the run stops
    NotAFile,    // the from path, or the to path, names a folder or anything else that is not a
                 // regular file: the run stops
};
// Judges the pair of an entry in the run's direction (Back Up reads the source, Restore the
// target); `at` is the path that the run stops at, `fromSize` the length of the file to copy.
PairVerdict JudgePair(std::string_view source, std::string_view target, bool backup, std::string& at,
                      std::uint64_t& fromSize);
// Whether a path names something that is there and is no regular file (a folder, a device), or
// ends as only a folder's path does.
bool NamesNoFile(std::string_view path);
// What the run found at a path without a DOS call failing, in the words of the extended error.
DosErrorInfo FoundAt(std::string_view path, DosCause cause, DosError error, bool folder = false);
// Why a path is no file to copy.
DosErrorInfo NotAFileCause(std::string_view path);

// Copies of a run that are whole but not yet in place. They are committed in groups: the run
// commits them before it looks at a file that one of them is to replace, when the group is full
// or has waited long enough, before any failure is reported and before the outcome.
struct PendingCopies {
    struct Copy {
        DosHandle handle;
        std::string to;
        std::string source; // its pair, as the edit boxes show it
        std::string target;
        std::int64_t length;
        int number;    // among the run's copies, for its observer
        bool deciding; // its pair was being decided again
    };
    bool backup = true; // the run's direction
    std::vector<Copy> copies;
    std::int64_t bytes = 0;
    DWORD since = 0; // when the oldest was added
    int made = 0;    // copies added so far
    int placed = 0;  // and put in place
    // A copy given up at its commit because its to-file or from-file had changed since it was
    // made: its pair is to be decided again, before the copies after it go in place. A pair
    // decided again whose copy is outdated once more stops the run.
    std::optional<Copy> outdated;
    bool deciding = false; // the run is deciding such a pair again
    std::string source, target; // the pair being decided, as the edit boxes show it
    std::string stop;      // the outcome of a stop met while the copies were put in place
};
// Adds a whole copy of the pair being decided.
void AddPendingCopy(PendingCopies& pending, DosHandle handle, std::string_view to, std::int64_t length);
// Whether the group is to be committed now, before `adding` more bytes are written.
bool PendingCopiesDue(const PendingCopies& pending, std::int64_t adding);
// Commits the copies in the order they were added, up to one whose files changed since it was
// made, which becomes `outdated`; the copies after it wait on. On a failure shows its pair again in
// the edit boxes and the failure in the "Copy File" box, gives up the copies after it, sets
// `stop` and gives false.
bool CommitPendingCopies(HWND window, PendingCopies& pending);
// The outcome of a run that stopped at a copy: its to path, then " - Error in Path Statement!".
std::string StoppedAt(std::string_view to);
// Puts every waiting copy in place, deciding an outdated pair again in its turn. False when the
// run stops there; `stop` then holds the outcome.
bool SettlePendingCopies(HWND dialog, PendingCopies& pending);
// Copies one file into a replacement of the to-file and adds it to `pending`. On a failure,
// commits the group first; when that fails the group's failure is the one shown.
int CopyOneFile(HWND window, std::string_view fromPath, std::string_view toPath, PendingCopies& pending);
