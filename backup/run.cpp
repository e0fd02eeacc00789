// The OK command: a backup or a restore over every entry of the open script, copying each pair
// whose file stamps differ, then the outcome, the offer to save, and the closing of the script.
#include "shell/appstate.h"

#include "platform/dos.h"

// The outcome of a run that stopped at a copy.
static std::string StoppedAt(const std::string& to)
{
    std::string outcome = to;
    lstrcat(outcome, PATH_STATEMENT_ERROR);
    return outcome;
}

static void ReleaseCopyBuffer(HLOCAL memory)
{
    LocalUnlock(memory);
    LocalFree(memory);
    CopyBuffer = nullptr;
}

void RunBackupRestore(HWND dialog)
{
    if (ScriptOpen == 0) {
        MessageBox(dialog, "Script Not Open!", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }

    HLOCAL memory = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, COPY_BUFFER_SIZE);
    CopyBuffer = static_cast<BYTE*>(LocalLock(memory));
    if (CopyBuffer == nullptr) {
        MessageBox(dialog, "Unable To Allocate Memory", COPY_CAPTION, MB_ICONSTOP);
        LocalFree(memory);
        return;
    }

    SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));

    bool backup = SendDlgItemMessage(dialog, IDC_BACKUP, BM_GETCHECK) != 0;

    HWND sources = GetDlgItem(dialog, IDC_SOURCELIST);
    HWND targets = GetDlgItem(dialog, IDC_TARGETLIST);
    int count = SendMessage(sources, LB_GETCOUNT);
    if (count == 0) {
        SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
        ReleaseCopyBuffer(memory);
        MessageBox(dialog, "No Script Entries", APP_CAPTION, MB_ICONINFORMATION);
        return;
    }

    std::string outcome = backup ? "All Files Up To Date - Nothing BACKED Up!"
                                 : "All Files Up To Date - Nothing RESTORED!";
    SetDlgItemText(dialog, IDC_TARGETPATH, "Accessing Drive...");

    PendingCopies pending;
    for (int i = 0; i < count; ++i) {
        std::string source;
        std::string target;
        SendMessage(sources, LB_GETTEXT, i, source);
        SendMessage(targets, LB_GETTEXT, i, target);
        const std::string& from = backup ? source : target;
        const std::string& to = backup ? target : source;

        // The waiting copies are put in place before a file that one of them is to replace is
        // looked at, and before a copy that would fill their group.
        if (PendingCopiesDueAt(pending, from, to) && !CommitPendingCopies(dialog, pending)) {
            outcome = StoppedAt(pending.failedTo);
            break;
        }

        unsigned attributes = 0;
        if (DosGetAttributes(from, attributes) != DOS_OK) {
            outcome = from;
            lstrcat(outcome, backup ? BACKUP_SOURCE_MISSING : RESTORE_SOURCE_MISSING);
            break;
        }

        const bool upToDate = PairUpToDate(source, target);

        SetDlgItemText(dialog, IDC_SOURCEFILE, source);
        SetDlgItemText(dialog, IDC_TARGETPATH, target);
        if (upToDate)
            continue;

        if (CopyOneFile(dialog, from, to, pending) != 0) {
            outcome = StoppedAt(pending.failedTo.empty() ? to : pending.failedTo);
            break;
        }
        outcome = backup ? "BACKUP Complete!" : "RESTORE Complete!";
    }
    // The outcome is told once every copy is in place.
    if (!CommitPendingCopies(dialog, pending))
        outcome = StoppedAt(pending.failedTo);

    SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
    ReleaseCopyBuffer(memory);

    MessageBox(dialog, outcome, APP_CAPTION, MB_ICONINFORMATION);

    // A save that failed has said so and kept the entries; the script then stays open with them.
    if (ScriptModified != 0 && OfferToSave(dialog, "Current Script Not Saved!  Save?") == SaveOffer::SaveFailed)
        return;

    ScriptModified = 0;
    EmptyEntryTable(dialog);
    HWND browser = GetDlgItem(dialog, IDC_BROWSER);
    SendMessage(browser, LB_RESETCONTENT);
    SendMessage(browser, LB_DIR, FULL_LISTING, "*.*");
    ScriptOpen = 0;
}
