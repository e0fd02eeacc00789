// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications come from the user alone: a real double-click on a row, a real change of a combo
// box's selection by mouse or keyboard, a real click on a button; never from a message, from
// choosing what is already chosen, or from opening and closing the drop-down list.
#include "tests/platform/qt/user_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

namespace testing_support {
namespace {

class NotifyTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        OpenControls();
        FillLists();
        Settle();
        ClearCommands();
    }

    std::vector<std::pair<int, WORD>> Notifications() const
    {
        std::vector<std::pair<int, WORD>> received;
        for (const Command& command : Commands())
            received.emplace_back(command.id, command.code);
        return received;
    }
};

using Received = std::vector<std::pair<int, WORD>>;

TEST_F(NotifyTest, DoubleClickOnARowOfANotifyingListSendsLbnDblclk)
{
    QtDoubleClickRow(Item(ID_LIST), 1);
    Settle();
    EXPECT_EQ(Notifications(), (Received{{ID_LIST, LBN_DBLCLK}}));
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_LIST, LB_GETCURSEL), 1);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].window, Dialog());
    EXPECT_EQ(Commands()[0].control, Item(ID_LIST).id);
}

// The list scrolled a row that was only partly in sight fully into it at the press, so the second
// click of a double-click landed on the next row and nothing was sent.
TEST_F(NotifyTest, ADoubleClickOnARowPartlyInSightSendsLbnDblclkForThatRow)
{
    for (int row = 3; row < 30; ++row)
        SendDlgItemMessage(Dialog(), ID_LIST, LB_ADDSTRING, "row " + std::to_string(row));
    Settle();
    auto* list = qobject_cast<QAbstractItemView*>(WidgetOf(Item(ID_LIST)));
    ASSERT_TRUE(list);
    const QRect sight = list->viewport()->rect();
    int partly = -1;
    for (int row = 0; row < list->model()->rowCount() && partly < 0; ++row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        if (rect.intersects(sight) && !sight.contains(rect))
            partly = row;
    }
    ASSERT_GE(partly, 0) << "no row is partly in sight";
    const QPoint at = list->visualRect(list->model()->index(partly, 0)).intersected(sight).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    Settle();
    EXPECT_EQ(Notifications(), (Received{{ID_LIST, LBN_DBLCLK}}));
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_LIST, LB_GETCURSEL), partly);
}

TEST_F(NotifyTest, ListsSendNothingForClicksMessagesOrWithoutLbsNotify)
{
    QtClickRow(Item(ID_LIST), 2);
    SendDlgItemMessage(Dialog(), ID_LIST, LB_SETCURSEL, 0);
    SendDlgItemMessage(Dialog(), ID_LIST, LB_SELECTSTRING, -1, "gam");
    QtDoubleClickRow(Item(ID_QUIET_LIST), 0);
    Settle();
    EXPECT_EQ(Notifications(), Received{});
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_QUIET_LIST, LB_GETCURSEL), 0);
}

TEST_F(NotifyTest, ChoosingAnotherItemByMouseSendsCbnSelchange)
{
    QtChooseItem(Item(ID_COMBO), 2);
    Settle();
    EXPECT_EQ(Notifications(), (Received{{ID_COMBO, CBN_SELCHANGE}}));
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_COMBO, CB_GETCURSEL), 2);
}

TEST_F(NotifyTest, ArrowKeysOnTheClosedComboSendCbnSelchangeForEachChange)
{
    QtChooseItemByKey(Item(ID_COMBO), true);
    QtChooseItemByKey(Item(ID_COMBO), true);
    QtChooseItemByKey(Item(ID_COMBO), true); // already at the last item: no change
    QtChooseItemByKey(Item(ID_COMBO), false);
    Settle();
    EXPECT_EQ(Notifications(), (Received{{ID_COMBO, CBN_SELCHANGE}, {ID_COMBO, CBN_SELCHANGE}, {ID_COMBO, CBN_SELCHANGE}}));
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_COMBO, CB_GETCURSEL), 1);
}

TEST_F(NotifyTest, ChoosingTheSelectedItemOrOpeningAndClosingSendsNothing)
{
    QtChooseItem(Item(ID_COMBO), 0);
    Settle();
    auto* combo = qobject_cast<QComboBox*>(WidgetOf(Item(ID_COMBO)));
    ASSERT_TRUE(combo);
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(combo->view()->isVisible());
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_EQ(Notifications(), Received{});
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_COMBO, CB_GETCURSEL), 0);
}

TEST_F(NotifyTest, SelectionsMadeByMessagesSendNothingAndCountAsSeen)
{
    SendDlgItemMessage(Dialog(), ID_COMBO, CB_SETCURSEL, 2);
    SendDlgItemMessage(Dialog(), ID_COMBO, CB_SELECTSTRING, -1, "be");
    Settle();
    EXPECT_EQ(Notifications(), Received{});
    // The user now sees "beta"; choosing it again is no change, choosing "gamma" is one.
    QtChooseItem(Item(ID_COMBO), 1);
    QtChooseItem(Item(ID_COMBO), 2);
    Settle();
    EXPECT_EQ(Notifications(), (Received{{ID_COMBO, CBN_SELCHANGE}}));
}

TEST_F(NotifyTest, ButtonsAndRadioButtonsSendBnClickedWhenClicked)
{
    QtClick(Item(ID_BUTTON));
    QtClick(Item(ID_SECOND_RADIO));
    SendDlgItemMessage(Dialog(), ID_FIRST_RADIO, BM_SETCHECK, 1);
    Settle();
    EXPECT_EQ(Notifications(), (Received{{ID_BUTTON, BN_CLICKED}, {ID_SECOND_RADIO, BN_CLICKED}}));
}

TEST_F(NotifyTest, AMnemonicPressesItsButton)
{
    QtKey(Dialog(), "Alt+F");
    QtKey(Dialog(), "Alt+R");
    Settle();
    EXPECT_EQ(Notifications(), (Received{{ID_BUTTON, BN_CLICKED}, {ID_SECOND_RADIO, BN_CLICKED}}));
    EXPECT_EQ(IsDlgButtonChecked(Dialog(), ID_SECOND_RADIO), 1u);
}

} // namespace
} // namespace testing_support
