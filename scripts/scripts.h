// SPDX-License-Identifier: GPL-3.0-or-later
// The script commands (the Speed Scripts list, Open, Save, Create, Switch, Remove) and the names and
// paths of script files.
#pragma once

#include "shell/appstate.h"

#include <string>
#include <string_view>

// Cutting at '.': the text ends at the first '.' that follows some other character; leading dots
// stay. NAME.TVS gives NAME.
std::string CutAtDot(std::string_view text);
// The full path of a script file: the Windows directory, a '\' unless it ends in one, the name.
std::string ScriptFilePath(std::string_view fileName);
// Whether a script name (already cut at '.') can name a file of the Windows directory: 1 to 8
// characters, leading dots, then letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~ only.
bool IsScriptName(std::string_view name);

// Empties both entry lists and both edit boxes.
void EmptyEntryTable(HWND dialog);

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
