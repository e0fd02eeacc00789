// SPDX-License-Identifier: GPL-3.0-or-later
// The base of the program's behaviour tests: the real main dialog, made as start-up makes it, on
// the window services' state without a view, with every message box and name prompt answered from
// a queue that the test fills, and the user's clicks and choices made through the hooks.
#pragma once

#include "platform/hooks.h"
#include "backup/backup.h"
#include "entries/entries.h"
#include "scripts/scripts.h"
#include "shell/shell.h"
#include "tests/support/fixture.h"
#include "tests/support/script_text.h"

#include <deque>
#include <string>
#include <vector>

namespace testing_support {

class ProgramTest : public PlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;
    ResourceTable Resources() override { return TervaneResources(); }
    void AfterRestart() override; // answers boxes from the queue, also after MapDrive

    // Starts the main dialog as start-up does (after any files the test has laid out).
    void StartDialog();

    // The next modal box gets this answer: IDOK, IDYES or IDNO for a message box; for the name
    // prompt IDOK or IDCANCEL after typing `typed`. A box without a queued answer fails the test.
    void Answer(int result, std::string typed = {});
    // Every box shown so far, in order; and their texts alone.
    const std::vector<ShownModal>& Shown() const { return shown_; }
    std::vector<std::string> ShownTexts() const;
    void ClearShown() { shown_.clear(); }

    // The main dialog and its controls.
    HWND Dialog() const { return dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    std::vector<std::string> Rows(int listId) const;  // a list box's rows
    std::vector<std::string> Items(int comboId) const; // a combo box's items
    std::string SelectedItem(int comboId) const;
    std::string Text(int id) const;
    void SetText(int id, const std::string& text) { SetDlgItemText(dialog_, id, text); }
    // Rows put straight into the entry table, as a script file could have held them; the flags
    // are left as they are.
    void PutRows(const std::vector<Entry>& rows);

    // User actions, each followed by the message loop's handling of what they caused.
    void Click(int id);
    void DoubleClickRow(int listId, int row);
    void ChooseItem(int comboId, int index);
    void ChooseItem(int comboId, const std::string& text);

private:
    HWND dialog_;
    std::deque<ModalAnswer> answers_;
    std::vector<ShownModal> shown_;
};

} // namespace testing_support
