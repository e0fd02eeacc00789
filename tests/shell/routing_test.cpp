// SPDX-License-Identifier: GPL-3.0-or-later
// The main window procedure: which commands reach which operation, the colours, Cancel, the
// close box and Help.
#include "tests/support/program_fixture.h"

#include "platform/gdi.h"

namespace testing_support {
namespace {

// Sends commands and simulated user input to the main window procedure, then reads the program's
// globals, the dialog's controls, the script file and the list of modals shown. The fixture pairs
// a start state, an open script with one unsaved row, with a check that this state is intact.
// Commands that must do nothing are judged by that check; commands that must act are judged by the
// modal they raise or by how they leave the window, the lists and the file. An answer to a modal
// is given before the command that raises it.
class RoutingTest : public ProgramTest {
protected:
    // An open script with an unsaved entry, so that any operation that ran would show.
    void StartWithUnsavedEntry()
    {
        // The file says NumFiles=0 while the list below gets one row, so a save that should not
        // have happened would show in the file. It is written before the dialog starts.
        WriteScriptFile("WEEKLY.TVS", "[BACKUP]\r\nNumFiles=0\r\n");
        StartDialog();
        PutRows({{"C:\\A.TXT", "D:\\A.TXT"}});
        // Differs from the listed C:\A.TXT, so an Add that ran by mistake would change the rows.
        SetText(IDC_SOURCEFILE, "C:\\B.TXT");
        // Both flags are set by hand because no Open or Add command ran here.
        ScriptOpen = 1;
        ScriptModified = 1;
    }

    // Repeats the exact values set by StartWithUnsavedEntry, so the two must change together. It
    // only reads, so a test may call it more than once.
    void ExpectUntouched()
    {
        // Even a refusal message counts as a reaction.
        EXPECT_TRUE(Shown().empty());
        EXPECT_TRUE(IsWindow(Dialog()));
        EXPECT_EQ(ScriptOpen, 1);
        EXPECT_EQ(ScriptModified, 1);
        EXPECT_EQ(ScriptFileName, "WEEKLY.TVS");
        EXPECT_EQ(Rows(IDC_SOURCELIST), std::vector<std::string>{"C:\\A.TXT"});
        EXPECT_EQ(Rows(IDC_TARGETLIST), std::vector<std::string>{"D:\\A.TXT"});
        EXPECT_EQ(Text(IDC_SOURCEFILE), "C:\\B.TXT");
        EXPECT_EQ(ScriptFile("WEEKLY.TVS"), "[BACKUP]\r\nNumFiles=0\r\n");
    }
};

struct Command {
    const char* name;
    int id;
    WORD notification;
    // GoogleTest finds this overload by argument lookup and prints the name instead of the raw
    // bytes of the struct.
    friend void PrintTo(const Command& c, std::ostream* out) { *out << c.name; }
};

class UnroutedCommandTest : public RoutingTest, public ::testing::WithParamInterface<Command> {};

TEST_P(UnroutedCommandTest, DoesNothing)
{
    StartWithUnsavedEntry();
    // The 16-bit layout of WM_COMMAND: the identifier in wParam, the notification code in the high
    // word of lParam, and the control's window, here 0, in the low word.
    SendMessage(Dialog(), WM_COMMAND, WPARAM(GetParam().id), MAKELPARAM(0, GetParam().notification));
    // Runs whatever the command may have posted, so a delayed operation would show as well.
    PumpMessages();
    ExpectUntouched();
}

// Some rows use controls that do react to another code: IDC_SCRIPTS switches scripts on
// CBN_SELCHANGE, but must ignore 3 and LBN_DBLCLK. The names become test name suffixes, so they
// have to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Commands, UnroutedCommandTest,
                         ::testing::Values(Command{"Ok", IDOK, BN_CLICKED}, Command{"Escape", IDCANCEL, BN_CLICKED},
                                           Command{"BackUp", IDC_BACKUP, BN_CLICKED},
                                           Command{"Restore", IDC_RESTORE, BN_CLICKED},
                                           Command{"SourceFile", IDC_SOURCEFILE, 0x300},
                                           Command{"TargetPath", IDC_TARGETPATH, 0x300},
                                           Command{"SourceListDoubleClick", IDC_SOURCELIST, LBN_DBLCLK},
                                           Command{"TargetListDoubleClick", IDC_TARGETLIST, LBN_DBLCLK},
                                           Command{"ScriptsOtherThanSelChange", IDC_SCRIPTS, 3},
                                           Command{"ScriptsDoubleClickCode", IDC_SCRIPTS, LBN_DBLCLK},
                                           Command{"BrowserSelChangeCode", IDC_BROWSER, 1},
                                           Command{"BrowserClickCode", IDC_BROWSER, BN_CLICKED},
                                           Command{"Nine", 9, BN_CLICKED}, Command{"TwentySeven", 27, BN_CLICKED},
                                           Command{"Static", 0xFFFF, BN_CLICKED}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutingTest, EscapeAndUserInputOutsideTheButtonsDoNothing)
{
    StartWithUnsavedEntry();
    UserKey(Dialog(), "Escape");
    PumpMessages();
    UserClickRow(Item(IDC_SOURCELIST), 0);
    UserClickRow(Item(IDC_BROWSER), 0);
    UserDoubleClickRow(Item(IDC_TARGETLIST), 0);
    PumpMessages();
    ExpectUntouched();

    // Clicking Restore must move the check mark and change nothing else. ExpectUntouched does not
    // look at these two buttons, so they are checked on their own.
    UserClick(Item(IDC_RESTORE));
    PumpMessages();
    EXPECT_EQ(IsDlgButtonChecked(Dialog(), IDC_RESTORE), 1u);
    EXPECT_EQ(IsDlgButtonChecked(Dialog(), IDC_BACKUP), 0u);
    ExpectUntouched();
}

// Push buttons act on any command that carries their identifier; each reaches its own operation,
// which shows by its first refusal when nothing is open.
struct RoutedCommand {
    const char* name;
    int id;
    WORD notification;
    const char* message;
    friend void PrintTo(const RoutedCommand& c, std::ostream* out) { *out << c.name; }
};

class RoutedCommandTest : public ProgramTest, public ::testing::WithParamInterface<RoutedCommand> {};

// No script is opened first, so each operation stops at its refusal, and the text of that refusal
// identifies it.
TEST_P(RoutedCommandTest, ReachesItsOperation)
{
    StartDialog();
    Answer(IDOK);
    SendMessage(Dialog(), WM_COMMAND, WPARAM(GetParam().id), MAKELPARAM(0, GetParam().notification));
    PumpMessages();
    // Fatal on purpose: the lines below index the first entry, which must exist.
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, GetParam().message);
    EXPECT_EQ(Shown()[0].caption, "Tervane Backup");
}

// OpenAnyCode and SaveAnyCode repeat a button with the codes 7 and 5 and expect the same text as
// with BN_CLICKED, which pins down that the code is not looked at for them.
INSTANTIATE_TEST_SUITE_P(
    Commands, RoutedCommandTest,
    ::testing::Values(RoutedCommand{"Open", IDC_OPEN, BN_CLICKED, "Invalid Script"},
                      RoutedCommand{"OpenAnyCode", IDC_OPEN, 7, "Invalid Script"},
                      RoutedCommand{"Add", IDC_ADD, BN_CLICKED, "Script Must Be Open!"},
                      RoutedCommand{"Sub", IDC_SUB, BN_CLICKED, "Script Must Be Open!"},
                      RoutedCommand{"Save", IDC_SAVE, BN_CLICKED, "Invalid or Unopened Script"},
                      RoutedCommand{"SaveAnyCode", IDC_SAVE, 5, "Invalid or Unopened Script"},
                      RoutedCommand{"Remove", IDC_REMOVE, BN_CLICKED, "No Scripts To Remove!"},
                      RoutedCommand{"Run", IDC_RUN, BN_CLICKED, "Script Not Open!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Create opens a dialog box instead of a message, so it is recognised by the kind of modal and not
// by a text. IDCANCEL ends the prompt.
TEST_F(RoutingTest, CreateRunsTheNamePrompt)
{
    StartDialog();
    Answer(IDCANCEL);
    Click(IDC_CREATE);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].kind, ShownModal::Kind::DialogBox);
}

TEST_F(RoutingTest, OnlyASelectionChangeOfSpeedScriptsSwitches)
{
    StartWithUnsavedEntry();
    // The entry is marked as saved because this test gives no answer for a question.
    ScriptModified = 0;
    SendMessage(Dialog(), WM_COMMAND, WPARAM(IDC_SCRIPTS), MAKELPARAM(0, CBN_SELCHANGE));
    PumpMessages();
    // The reverse of ExpectUntouched: the script is closed and the row C:\A.TXT is gone.
    EXPECT_EQ(ScriptOpen, 0);
    EXPECT_TRUE(Rows(IDC_SOURCELIST).empty());
}

TEST_F(RoutingTest, CtlColourGreysButtonsLabelsAndTheDialogOnly)
{
    StartDialog();
    // Relies on the CTLCOLOR_ constants being consecutive, from CTLCOLOR_MSGBOX at 0 to
    // CTLCOLOR_STATIC at 6, so that all seven kinds are tried.
    for (WORD kind = CTLCOLOR_MSGBOX; kind <= CTLCOLOR_STATIC; ++kind) {
        SCOPED_TRACE(kind);
        bool grey = kind == CTLCOLOR_BTN || kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC;
        // Calls the procedure directly to see its raw result: the brush for the three grey kinds,
        // 0 for edit fields, list boxes, scroll bars and message boxes.
        LRESULT result = TERVANEPROC(Dialog(), WM_CTLCOLOR, 0, MAKELPARAM(0, kind));
        EXPECT_EQ(result, grey ? LRESULT(MainBrush.id) : 0);
    }
    EXPECT_EQ(BrushColour(MainBrush), RGB(192, 192, 192));
}

struct CancelCase {
    const char* name;
    int modified;
    int answer; // 0: no question expected
    // Whether the script file must hold the listed row afterwards.
    bool saved;
    friend void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }
};

class CancelTest : public RoutingTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, ClosesAfterItsQuestion)
{
    StartWithUnsavedEntry();
    // Overrides the 1 that StartWithUnsavedEntry has just set.
    ScriptModified = WORD(GetParam().modified);
    if (GetParam().answer)
        Answer(GetParam().answer);
    Click(IDC_EXIT);

    EXPECT_FALSE(IsWindow(Dialog()));
    if (GetParam().answer) {
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].text, "Script Not Saved!  Save??");
        EXPECT_EQ(Shown()[0].caption, "Tervane Backup");
        EXPECT_EQ(Shown()[0].flags, UINT(MB_ICONQUESTION | MB_YESNO));
    } else {
        EXPECT_TRUE(Shown().empty());
    }
    // A save turns NumFiles=0 into NumFiles=1 and writes the row as File_1 in both sections.
    // C:\B.TXT, typed but never added, must not appear.
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), GetParam().saved ? "[BACKUP]\r\nNumFiles=1\r\n\r\n[SOURCE]\r\nFile_1=C:\\A.TXT\r\n\r\n"
                                                            "[TARGET]\r\nFile_1=D:\\A.TXT\r\n"
                                                          : "[BACKUP]\r\nNumFiles=0\r\n");
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelTest,
                         ::testing::Values(CancelCase{"NothingModified", 0, 0, false},
                                           CancelCase{"Yes", 1, IDYES, true}, CancelCase{"No", 1, IDNO, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The script is still marked as modified here, yet no question may come and the unsaved row is
// dropped: the file keeps NumFiles=0. The Cancel button asks in the same state.
TEST_F(RoutingTest, CloseBoxNeverAsks)
{
    StartWithUnsavedEntry();
    UserClose(Dialog());
    PumpMessages();
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(IsWindow(Dialog()));
    EXPECT_EQ(ScriptFile("WEEKLY.TVS"), "[BACKUP]\r\nNumFiles=0\r\n");
}

TEST_F(RoutingTest, HelpDoesNotHoldTheProgramUp)
{
    StartDialog();
    Click(IDC_HELP);
    EXPECT_TRUE(Shown().empty());
    Answer(IDOK);
    // Save still reaches its refusal after Help, which shows that the program goes on taking
    // commands. The list must hold that one text, so Help itself added nothing.
    Click(IDC_SAVE);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Invalid or Unopened Script"});
}

} // namespace
} // namespace testing_support
