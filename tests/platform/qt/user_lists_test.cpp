// SPDX-License-Identifier: GPL-3.0-or-later
// The LB_ and CB_ messages: searches that start after the start index and wrap, case-insensitive
// matching, whole-text against prefix matching, sorted insertion, the selection across changes,
// invalid indexes that copy nothing, and the -1 results. List boxes and combo boxes share every
// case that means the same for both.
#include "tests/platform/qt/user_support.h"

#include <QComboBox>
#include <QListView>
#include <QScrollBar>

#include <functional>
#include <optional>

namespace testing_support {
namespace {

// The messages of one kind of list, so that a case can run on a list box and a combo box alike.
struct ListMessages {
    // Used as the first half of the test names, so it may hold only letters, digits and
    // underscores.
    const char* name;
    int unsortedId;
    int sortedId;
    // Gives the index where the text landed, which in a sorted list need not be the last.
    std::function<int(HWND, std::string_view)> add;
    // Gives the number of entries left, not an index; -1 for an index outside the list.
    std::function<int(HWND, int)> remove;
    std::function<int(HWND)> reset;
    std::function<int(HWND)> count;
    std::function<int(HWND)> selected;
    // Gives the index now selected. With -1 or an index past the end it clears the selection and
    // gives -1.
    std::function<int(HWND, int)> select;
    // Gives the text's length and copies it into the string; on failure gives -1 and leaves the
    // string alone.
    std::function<int(HWND, int, std::string&)> text;
    // The int is the entry after which the search starts; -1 starts at the top. This holds for the
    // two searches below as well.
    std::function<int(HWND, int, std::string_view)> find;
    std::function<int(HWND, int, std::string_view)> findExact;
    std::function<int(HWND, int, std::string_view)> selectString;
};

// The initialisers are matched to the fields by position. Several fields share a type, such as
// remove and select or the three searches, so two swapped entries would still compile.
const ListMessages ListBoxMessages{
    "ListBox",
    ID_LIST,
    ID_SORTED_LIST,
    [](HWND c, std::string_view t) { return SendMessage(c, LB_ADDSTRING, t); },
    [](HWND c, int i) { return SendMessage(c, LB_DELETESTRING, i); },
    [](HWND c) { return SendMessage(c, LB_RESETCONTENT); },
    [](HWND c) { return SendMessage(c, LB_GETCOUNT); },
    [](HWND c) { return SendMessage(c, LB_GETCURSEL); },
    [](HWND c, int i) { return SendMessage(c, LB_SETCURSEL, i); },
    [](HWND c, int i, std::string& t) { return SendMessage(c, LB_GETTEXT, i, t); },
    [](HWND c, int s, std::string_view t) { return SendMessage(c, LB_FINDSTRING, s, t); },
    [](HWND c, int s, std::string_view t) { return SendMessage(c, LB_FINDSTRINGEXACT, s, t); },
    [](HWND c, int s, std::string_view t) { return SendMessage(c, LB_SELECTSTRING, s, t); },
};

// Must keep the order of ListBoxMessages, with the CB_ message that corresponds to each LB_ one.
const ListMessages ComboBoxMessages{
    "ComboBox",
    ID_COMBO,
    ID_SORTED_COMBO,
    [](HWND c, std::string_view t) { return SendMessage(c, CB_ADDSTRING, t); },
    [](HWND c, int i) { return SendMessage(c, CB_DELETESTRING, i); },
    [](HWND c) { return SendMessage(c, CB_RESETCONTENT); },
    [](HWND c) { return SendMessage(c, CB_GETCOUNT); },
    [](HWND c) { return SendMessage(c, CB_GETCURSEL); },
    [](HWND c, int i) { return SendMessage(c, CB_SETCURSEL, i); },
    [](HWND c, int i, std::string& t) { return SendMessage(c, CB_GETLBTEXT, i, t); },
    [](HWND c, int s, std::string_view t) { return SendMessage(c, CB_FINDSTRING, s, t); },
    [](HWND c, int s, std::string_view t) { return SendMessage(c, CB_FINDSTRINGEXACT, s, t); },
    [](HWND c, int s, std::string_view t) { return SendMessage(c, CB_SELECTSTRING, s, t); },
};

using Rows = std::vector<std::string>;

// One operation on a prepared list, with what it returns and what it leaves behind. The operation
// gets the messages as a parameter, so the same case runs on both kinds of list.
struct ListCase {
    const char* name;
    bool sorted;
    Rows rows;       // added in this order
    // An index into the list as it stands once all rows are added, so in a sorted list it counts
    // in sorted order.
    int selectFirst; // selected before the operation, -1 for none
    std::function<int(const ListMessages&, HWND)> operation;
    // What the operation itself returns: an index, a count or -1, depending on the message.
    int result;
    // Nothing and an empty Rows differ: the first expects the rows unchanged, the second expects
    // an empty list, as after a reset.
    std::optional<Rows> after; // the rows afterwards; nothing: as before
    int selectedAfter;
};

// Two cases traced. Searching {"ab", "x"} for "ab" from start 0 tries "x" first, wraps, and finds
// the start entry itself, so the result is 0. Adding "a" to the sorted {"b", "c"} with entry 1
// selected returns 0 and moves the selection to 2, because "c" stays the selected entry and now
// stands one place lower.
const ListCase Cases[] = {
    // Searches.
    {"FindMatchesAPrefixWithoutRegardToCase", false, {"apple", "Banana", "cherry"}, -1,
     [](auto& m, HWND c) { return m.find(c, -1, "bAN"); }, 1, std::nullopt, -1},
    {"FindStartsAtTheEntryAfterStart", false, {"ab1", "x", "ab2"}, -1,
     [](auto& m, HWND c) { return m.find(c, 0, "ab"); }, 2, std::nullopt, -1},
    {"FindWrapsToTheTop", false, {"ab1", "x", "ab2"}, -1, [](auto& m, HWND c) { return m.find(c, 2, "AB"); }, 0, std::nullopt, -1},
    {"FindLooksAtTheStartEntryLast", false, {"ab", "x"}, -1, [](auto& m, HWND c) { return m.find(c, 0, "ab"); }, 0, std::nullopt, -1},
    {"FindFromAStartOutsideTheListSearchesFromTheTop", false, {"x", "ab"}, -1,
     [](auto& m, HWND c) { return m.find(c, 9, "a"); }, 1, std::nullopt, -1},
    {"FindWithAnEmptyPrefixGivesTheEntryAfterStart", false, {"a", "b", "c"}, -1,
     [](auto& m, HWND c) { return m.find(c, 1, ""); }, 2, std::nullopt, -1},
    {"FindWithoutAMatchGivesMinusOne", false, {"a", "b"}, -1, [](auto& m, HWND c) { return m.find(c, -1, "c"); }, -1, std::nullopt, -1},
    {"FindInAnEmptyListGivesMinusOne", false, {}, -1, [](auto& m, HWND c) { return m.find(c, -1, ""); }, -1, std::nullopt, -1},
    {"FindTakesThePrefixNotTheWholeText", false, {"abc", "AB"}, -1, [](auto& m, HWND c) { return m.find(c, -1, "ab"); }, 0, std::nullopt, -1},
    {"FindExactTakesTheWholeText", false, {"abc", "AB"}, -1, [](auto& m, HWND c) { return m.findExact(c, -1, "ab"); }, 1, std::nullopt, -1},
    {"FindExactWrapsToo", false, {"ab", "x", "ab"}, -1, [](auto& m, HWND c) { return m.findExact(c, 2, "AB"); }, 0, std::nullopt, -1},
    {"FindExactWithoutAMatchGivesMinusOne", false, {"abc"}, -1, [](auto& m, HWND c) { return m.findExact(c, -1, "ab"); }, -1, std::nullopt, -1},
    {"SelectStringSelectsWhatItFinds", false, {"apple", "banana", "cherry"}, 0,
     [](auto& m, HWND c) { return m.selectString(c, 0, "CH"); }, 2, std::nullopt, 2},
    {"SelectStringWrapsLikeFind", false, {"ab1", "x", "ab2"}, -1,
     [](auto& m, HWND c) { return m.selectString(c, 2, "ab"); }, 0, std::nullopt, 0},
    {"SelectStringWithoutAMatchChangesNothing", false, {"apple", "banana"}, 1,
     [](auto& m, HWND c) { return m.selectString(c, -1, "z"); }, -1, std::nullopt, 1},

    // Adding.
    {"AddAppendsToAnUnsortedList", false, {"b", "a"}, -1, [](auto& m, HWND c) { return m.add(c, "c"); }, 2, Rows{"b", "a", "c"}, -1},
    {"AddSortsWithoutRegardToCase", true, {"apple", "Cherry"}, -1, [](auto& m, HWND c) { return m.add(c, "banana"); }, 1,
     Rows{"apple", "banana", "Cherry"}, -1},
    {"AddPutsATextAfterItsEqualsInAnotherCase", true, {"abc", "b"}, -1, [](auto& m, HWND c) { return m.add(c, "ABC"); }, 1,
     Rows{"abc", "ABC", "b"}, -1},
    {"AddFirstInOrder", true, {"b", "c"}, -1, [](auto& m, HWND c) { return m.add(c, "A"); }, 0, Rows{"A", "b", "c"}, -1},
    {"AddKeepsTheSelectedEntrySelected", true, {"b", "c"}, 1, [](auto& m, HWND c) { return m.add(c, "a"); }, 0,
     Rows{"a", "b", "c"}, 2},
    {"AddToAnEmptyListSelectsNothing", false, {}, -1, [](auto& m, HWND c) { return m.add(c, "a"); }, 0, Rows{"a"}, -1},

    // Removing.
    {"DeleteGivesTheEntriesLeftAndMovesLaterOnesUp", false, {"a", "b", "c"}, -1,
     [](auto& m, HWND c) { return m.remove(c, 1); }, 2, Rows{"a", "c"}, -1},
    {"DeleteOfAnEntryBeforeTheSelectionKeepsItSelected", false, {"a", "b", "c"}, 2,
     [](auto& m, HWND c) { return m.remove(c, 0); }, 2, Rows{"b", "c"}, 1},
    {"DeleteOfTheSelectedEntryLeavesNoSelection", false, {"a", "b", "c"}, 1,
     [](auto& m, HWND c) { return m.remove(c, 1); }, 2, Rows{"a", "c"}, -1},
    {"DeleteOfAnIndexPastTheEndIsAnError", false, {"a"}, -1, [](auto& m, HWND c) { return m.remove(c, 1); }, -1, Rows{"a"}, -1},
    {"DeleteOfMinusOneIsAnError", false, {"a"}, -1, [](auto& m, HWND c) { return m.remove(c, -1); }, -1, Rows{"a"}, -1},
    {"ResetContentEmptiesTheList", false, {"a", "b"}, 0, [](auto& m, HWND c) { return m.reset(c); }, 0, Rows{}, -1},

    // The selection.
    {"GetCurSelWithoutSelectionGivesMinusOne", false, {"a"}, -1, [](auto& m, HWND c) { return m.selected(c); }, -1, std::nullopt, -1},
    {"SetCurSelSelectsAndGivesTheIndex", false, {"a", "b"}, -1, [](auto& m, HWND c) { return m.select(c, 1); }, 1, std::nullopt, 1},
    {"SetCurSelMinusOneClearsTheSelection", false, {"a", "b"}, 0, [](auto& m, HWND c) { return m.select(c, -1); }, -1, std::nullopt, -1},
    {"SetCurSelPastTheEndClearsTheSelection", false, {"a", "b"}, 0, [](auto& m, HWND c) { return m.select(c, 2); }, -1, std::nullopt, -1},
    {"GetCountCountsTheEntries", false, {"a", "b", "c"}, -1, [](auto& m, HWND c) { return m.count(c); }, 3, std::nullopt, -1},
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }
// The test parameter holds a pointer, which would otherwise be printed as an address in a failure
// message.
void PrintTo(const ListMessages* m, std::ostream* out) { *out << m->name; }

// The parameter pairs a kind of list with a case. Both tests below run for each pair: one reads
// the result through messages, the other through the widgets.
class ListMessageTest : public UserTest, public ::testing::WithParamInterface<std::tuple<const ListMessages*, ListCase>> {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        OpenControls();
    }

    // Reads the rows back with the messages under test, so it also checks for each row that the
    // returned length agrees with the copied text. It changes nothing in the list.
    Rows RowsOf(const ListMessages& m, HWND control) const
    {
        Rows rows;
        for (int i = 0; i < m.count(control); ++i) {
            std::string row;
            const int length = m.text(control, i, row);
            EXPECT_EQ(length, int(row.size()));
            rows.push_back(row);
        }
        return rows;
    }

    // The case's list, with its rows and its selection before the operation.
    HWND Prepared(const ListMessages& m, const ListCase& c)
    {
        // Whether a list sorts is a property of the control, so the case picks between two
        // controls of the same kind.
        const HWND control = Item(c.sorted ? m.sortedId : m.unsortedId);
        for (const std::string& row : c.rows)
            m.add(control, row);
        // Done after the rows are added, since the index must exist and later insertions into a
        // sorted list could move the selection. A value of -1 leaves nothing selected.
        m.select(control, c.selectFirst);
        return control;
    }
};

TEST_P(ListMessageTest, DoesWhatTheProgramReliesOn)
{
    const auto& [messages, c] = GetParam();
    const ListMessages& m = *messages;
    const HWND control = Prepared(m, c);
    // Taken before the operation, as the expected rows for a case that names none.
    const Rows before = RowsOf(m, control);

    EXPECT_EQ(c.operation(m, control), c.result);
    EXPECT_EQ(RowsOf(m, control), c.after.value_or(before));
    // Checked apart from the result, because the two can differ: a failed selectString gives -1
    // but keeps the old selection.
    EXPECT_EQ(m.selected(control), c.selectedAfter);
}

// The widgets show the rows and the selection of the state after each message: the list's model is
// a view of the state's rows, never a copy that could fall behind.
TEST_P(ListMessageTest, TheViewShowsWhatTheStateHolds)
{
    const auto& [messages, c] = GetParam();
    const ListMessages& m = *messages;
    const HWND control = Prepared(m, c);
    c.operation(m, control);
    // The widgets are read only after this, once the view has had the chance to take up the
    // change.
    Settle();

    QWidget* widget = WidgetOf(control);
    auto* combo = qobject_cast<QComboBox*>(widget);
    // A combo box keeps its rows in the item view of its drop-down list, while a list box's widget
    // is such a view itself. From here on both are read the same way.
    auto* list = combo ? combo->view() : qobject_cast<QAbstractItemView*>(widget);
    ASSERT_TRUE(list);
    Rows shown;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        shown.push_back(list->model()->index(row, 0).data().toString().toStdString());
    // Compared with the state and not with the case's expected rows, which the test above already
    // checks.
    EXPECT_EQ(shown, RowsOf(m, control));
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    // An empty selection in the view stands for the -1 that the message gives.
    EXPECT_EQ(selected.isEmpty() ? -1 : selected.first().row(), m.selected(control));
    // A combo box has a current index besides the selection in its drop-down view, and the two
    // could disagree, so both are checked.
    if (combo) {
        EXPECT_EQ(combo->currentIndex(), m.selected(control));
    }
}

// Runs each case once for each kind of list, under names such as ListBox_FindWrapsToTheTop.
// Googletest requires the names to be unique, so no two cases may share one.
INSTANTIATE_TEST_SUITE_P(Cases, ListMessageTest,
                         ::testing::Combine(::testing::Values(&ListBoxMessages, &ComboBoxMessages), ::testing::ValuesIn(Cases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)->name) + "_" + std::get<1>(info.param).name;
                         });

// For tests that need only the kind of list and build their own rows.
class ListTextTest : public UserTest, public ::testing::WithParamInterface<const ListMessages*> {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        OpenControls();
    }
};

TEST_P(ListTextTest, GetTextCopiesAnEntryAndAnInvalidIndexCopiesNothing)
{
    const ListMessages& m = *GetParam();
    const HWND control = Item(m.unsortedId);
    m.add(control, "C:\\Long Names\\Résumé.txt");
    std::string text = "untouched";
    // The length counts bytes, not characters: each é takes two bytes in UTF-8.
    EXPECT_EQ(m.text(control, 0, text), int(std::string("C:\\Long Names\\Résumé.txt").size()));
    EXPECT_EQ(text, "C:\\Long Names\\Résumé.txt");
    // With one entry in the list, these are an index below the range, the first one past the end,
    // and one far beyond it.
    for (int invalid : {-1, 1, 100}) {
        SCOPED_TRACE(invalid);
        // Set again on each round, so that a wrong copy at one index cannot affect the check of
        // the next.
        text = "untouched";
        EXPECT_EQ(m.text(control, invalid, text), -1);
        EXPECT_EQ(text, "untouched");
    }
}

TEST_P(ListTextTest, MessagesToAWindowOfAnotherKindGiveMinusOne)
{
    const ListMessages& m = *GetParam();
    // Two controls that are no lists, the null window, and the dialog itself. The find below uses
    // an empty prefix, so its -1 cannot come from a mere lack of matching text.
    for (HWND other : {Item(ID_BUTTON), Item(ID_EDIT), HWND(), Dialog()}) {
        SCOPED_TRACE(other.id);
        std::string text = "untouched";
        EXPECT_EQ(m.add(other, "a"), -1);
        EXPECT_EQ(m.count(other), -1);
        EXPECT_EQ(m.selected(other), -1);
        EXPECT_EQ(m.find(other, -1, ""), -1);
        EXPECT_EQ(m.text(other, 0, text), -1);
        EXPECT_EQ(text, "untouched");
    }
}

// Rows removed by the hundred, as Sub removes entries, leave the texts of the others whole and in
// their order, an empty one among them, also for rows added afterwards.
TEST_P(ListTextTest, RowsKeepTheirTextsAfterMostOthersAreDeleted)
{
    const ListMessages& m = *GetParam();
    const HWND control = Item(m.unsortedId);
    Rows expected;
    for (int i = 0; i < 900; ++i) {
        // Row 450 is the empty one. As a multiple of ten it is among the 90 rows that are kept.
        const std::string row = i == 450 ? "" : "H:\\LETTERS\\" + std::to_string(i) + ".TXT";
        m.add(control, row);
        if (i % 10 == 0)
            expected.push_back(row);
    }
    // Goes from the end to the front, because deleting a row moves the later ones up. Going
    // forward, i would no longer name the row that was added as number i.
    for (int i = 899; i >= 0; --i) {
        if (i % 10 != 0) {
            // The result is the number of entries left, so any value from 0 up is a success and -1
            // a failure.
            ASSERT_GE(m.remove(control, i), 0);
        }
    }
    // Added once 810 rows are gone, and appended because the list is unsorted, which makes 93
    // rows. The second empty text stands among them at index 91.
    for (const char* row : {"A:\\NEW.TXT", "", "A:\\LAST.TXT"}) {
        m.add(control, row);
        expected.push_back(row);
    }
    ASSERT_EQ(m.count(control), int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) {
        // Not empty at the start, so that reading an empty row has to clear it; otherwise a read
        // that copied nothing would pass for the rows at 45 and 91.
        std::string text = "untouched";
        EXPECT_EQ(m.text(control, i, text), int(expected[std::size_t(i)].size()));
        EXPECT_EQ(text, expected[std::size_t(i)]) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListTextTest, ::testing::Values(&ListBoxMessages, &ComboBoxMessages),
                         [](const auto& info) { return std::string(info.param->name); });

class ListBoxTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        OpenControls();
    }
};

TEST_F(ListBoxTest, HorizontalExtentSetsHowFarTheRowsScrollSideways)
{
    auto* list = qobject_cast<QListView*>(WidgetOf(Item(ID_LIST)));
    ASSERT_TRUE(list);
    SendDlgItemMessage(Dialog(), ID_LIST, LB_ADDSTRING, "short");
    Settle();
    // A range of 0 means that the short row fits and there is nothing to scroll.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_LIST, LB_SETHORIZONTALEXTENT, 400), 0);
    Settle();
    // The extent is the full width of the rows in pixels, so the scroll range is the part of the
    // 400 that the viewport does not show.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 400 - list->viewport()->width());
    // A button has no rows, so the message is refused as the other list messages are.
    EXPECT_EQ(SendDlgItemMessage(Dialog(), ID_BUTTON, LB_SETHORIZONTALEXTENT, 400), LB_ERR);
}

} // namespace
} // namespace testing_support
