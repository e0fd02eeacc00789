// SPDX-License-Identifier: GPL-3.0-or-later
// The program test fixture: the real main dialog and scripted answers to its boxes.
#include "tests/support/program_fixture.h"

namespace testing_support {

// Drives the real main dialog from a test and stands in for the user at its modal boxes.
// StartDialog creates and shows the window, the click and choose helpers act on a control and then
// pump messages, and the readers copy control contents out as strings. Boxes raised on the way
// reach the modal handler, which logs them in shown_ and takes the oldest entry of answers_. A
// test therefore queues its answers before the action that raises the boxes, and TearDown reports
// any left over.
void ProgramTest::SetUp()
{
    PlatformTest::SetUp();
    ResetAppState();
}

void ProgramTest::AfterRestart()
{
    // The lambda captures this, so TearDown unsets the handler before the fixture goes away.
    SetModalHandler([this](const ShownModal& box) {
        shown_.push_back(box);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected box: \"" << box.caption << "\" \"" << box.text << "\"";
            // The failure above does not stop the test, so the box still needs a reply: IDNO where
            // there are yes/no buttons, IDCANCEL for a dialog box, otherwise IDOK.
            return ModalAnswer{(box.flags & MB_YESNO) ? IDNO : (box.kind == ShownModal::Kind::DialogBox ? IDCANCEL : IDOK), {}};
        }
        ModalAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
}

void ProgramTest::TearDown()
{
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " queued answer(s) were not used";
    SetModalHandler(nullptr);
    PlatformTest::TearDown();
    ResetAppState();
}

void ProgramTest::StartDialog()
{
    AppInstance = Instance();
    dialog_ = StartMainDialog(Instance());
    // A failed assertion leaves only this method; the calling test runs on.
    ASSERT_TRUE(dialog_);
    ShowWindow(dialog_, SW_SHOWNORMAL);
    PumpMessages();
}

void ProgramTest::Answer(int result, std::string typed) { answers_.push_back({result, std::move(typed)}); }

std::vector<std::string> ProgramTest::ShownTexts() const
{
    std::vector<std::string> texts;
    for (const ShownModal& box : shown_)
        texts.push_back(box.text);
    return texts;
}

std::vector<std::string> ProgramTest::Rows(int listId) const
{
    std::vector<std::string> rows;
    HWND list = Item(listId);
    int count = SendMessage(list, LB_GETCOUNT);
    for (int i = 0; i < count; ++i) {
        std::string row;
        SendMessage(list, LB_GETTEXT, i, row);
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> ProgramTest::Items(int comboId) const
{
    std::vector<std::string> items;
    HWND combo = Item(comboId);
    int count = SendMessage(combo, CB_GETCOUNT);
    for (int i = 0; i < count; ++i) {
        std::string item;
        SendMessage(combo, CB_GETLBTEXT, i, item);
        items.push_back(item);
    }
    return items;
}

std::string ProgramTest::SelectedItem(int comboId) const
{
    std::string item;
    HWND combo = Item(comboId);
    SendMessage(combo, CB_GETLBTEXT, SendMessage(combo, CB_GETCURSEL), item);
    return item;
}

std::string ProgramTest::Text(int id) const
{
    std::string text;
    GetDlgItemText(dialog_, id, text, 4096);
    return text;
}

void ProgramTest::Click(int id)
{
    UserClick(Item(id));
    PumpMessages();
}

void ProgramTest::PutRows(const std::vector<Entry>& rows)
{
    for (const Entry& row : rows) {
        // Both lists gain one row per entry, because ScriptTest::Entries pairs them by index.
        SendMessage(Item(IDC_SOURCELIST), LB_ADDSTRING, row.source);
        SendMessage(Item(IDC_TARGETLIST), LB_ADDSTRING, row.target);
    }
}

void ProgramTest::DoubleClickRow(int listId, int row)
{
    UserDoubleClickRow(Item(listId), row);
    PumpMessages();
}

void ProgramTest::ChooseItem(int comboId, int index)
{
    UserChooseItem(Item(comboId), index);
    PumpMessages();
}

void ProgramTest::ChooseItem(int comboId, const std::string& text)
{
    // The -1 makes the search cover the list from its first item.
    int index = SendMessage(Item(comboId), CB_FINDSTRINGEXACT, -1, text);
    ASSERT_NE(index, CB_ERR) << text << " is not listed";
    ChooseItem(comboId, index);
}

} // namespace testing_support
