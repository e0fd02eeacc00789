// The application state: the globals that every command works on.
#include "shell/appstate.h"

HINSTANCE AppInstance;
WORD ScriptOpen = 0;
WORD ScriptModified = 0;
std::string ScriptFileName;
std::string DialogTitle;
std::string DialogPrompt;
std::string InputName;
std::string DirSpec;
HBRUSH MainBrush;
COLORREF MainTextColor = 0;
HBRUSH PromptBrush;
BYTE* CopyBuffer = nullptr;

void ResetAppState()
{
    AppInstance = HINSTANCE();
    ScriptOpen = 0;
    ScriptModified = 0;
    ScriptFileName.clear();
    DialogTitle.clear();
    DialogPrompt.clear();
    InputName.clear();
    DirSpec.clear();
    MainBrush = HBRUSH();
    MainTextColor = 0;
    PromptBrush = HBRUSH();
    CopyBuffer = nullptr;
}
