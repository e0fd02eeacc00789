// SPDX-License-Identifier: GPL-3.0-or-later
// WM_CTLCOLOR: the dialog's procedure is asked once for each kind of control and for the dialog,
// and what it answers colours the controls of that kind; an answer of 0 leaves the platform's
// colours, white edit boxes and lists among them.
#include "tests/platform/qt/user_support.h"

#include "platform/gdi.h"

#include <QPixmap>

namespace testing_support {
namespace {

const QColor Grey(192, 192, 192);
const QColor Navy(0, 0, 128);
const QColor White(255, 255, 255);

class ColourTest : public UserTest {
protected:
    QPalette PaletteOf(int id) const { return WidgetOf(Item(id))->palette(); }

    // A pixel of the dialog as drawn, near the top-left corner inside a control.
    QColor PixelIn(HWND dialog, int id, QPoint offset = QPoint(3, 3)) const
    {
        const QImage image = WidgetOf(dialog)->grab().toImage();
        const RECT r = ControlGeometry(GetDlgItem(dialog, id));
        return image.pixelColor(QPoint(r.left, r.top) + offset);
    }
};

TEST_F(ColourTest, AskedOnceForEachKindOfControlAndForTheDialog)
{
    OpenControls();
    std::vector<WORD> kinds = recorded().colourKinds;
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<WORD>{CTLCOLOR_EDIT, CTLCOLOR_LISTBOX, CTLCOLOR_BTN, CTLCOLOR_DLG, CTLCOLOR_STATIC}));
}

TEST_F(ColourTest, TheAnswerColoursButtonsRadioButtonsStaticsAndTheDialog)
{
    OpenControls();
    EXPECT_EQ(PaletteOf(ID_BUTTON).color(QPalette::Button), Grey);
    EXPECT_EQ(PaletteOf(ID_BUTTON).color(QPalette::ButtonText), Navy);
    EXPECT_EQ(PaletteOf(ID_FIRST_RADIO).color(QPalette::Button), Grey);
    EXPECT_EQ(PaletteOf(ID_FIRST_RADIO).color(QPalette::WindowText), Navy);
    EXPECT_EQ(WidgetOf(Dialog())->palette().color(QPalette::Window), Grey);

    EXPECT_EQ(PixelIn(Dialog(), ID_FIRST_RADIO, QPoint(1, 1)), Grey);
    const QImage dialog = WidgetOf(Dialog())->grab().toImage();
    EXPECT_EQ(dialog.pixelColor(dialog.width() - 2, dialog.height() - 2), Grey); // the dialog's own background
    EXPECT_EQ(PixelIn(Dialog(), ID_BUTTON, QPoint(4, 4)), Grey);
}

TEST_F(ColourTest, EditBoxesAndListsKeepTheirOrdinaryColours)
{
    OpenControls();
    for (int id : {ID_UPPER_EDIT, ID_EDIT, ID_LIST, ID_SORTED_LIST, ID_COMBO}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(PaletteOf(id).color(QPalette::Base), White);
    }
    EXPECT_EQ(PixelIn(Dialog(), ID_UPPER_EDIT, QPoint(5, 5)), White);
    EXPECT_EQ(PixelIn(Dialog(), ID_LIST, QPoint(5, 5)), White);
    // The face of a drop-down list too, not only its list.
    EXPECT_EQ(PixelIn(Dialog(), ID_SORTED_COMBO, QPoint(5, 5)), White);
}

TEST_F(ColourTest, AnAnswerOfZeroLeavesThePlatformColours)
{
    recorded().colourBrush = HBRUSH();
    OpenControls();
    EXPECT_NE(WidgetOf(Dialog())->palette().color(QPalette::Window), Grey);
    EXPECT_NE(PaletteOf(ID_BUTTON).color(QPalette::Button), Grey);
    EXPECT_EQ(PaletteOf(ID_LIST).color(QPalette::Base), White);
}

TEST_F(ColourTest, ADialogProcedureGivesItsBrushAsItsResult)
{
    recorded().colourBrush = CreateSolidBrush(RGB(192, 192, 192));
    HWND prompt = CreateDialog(Instance(), "prompt", HWND(), TestDialogProc);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(WidgetOf(prompt)->palette().color(QPalette::Window), Grey);
    EXPECT_EQ(WidgetOf(GetDlgItem(prompt, IDOK))->palette().color(QPalette::Button), Grey);
    EXPECT_EQ(WidgetOf(GetDlgItem(prompt, ID_PROMPT_TEXT))->palette().color(QPalette::WindowText), Navy);
    EXPECT_EQ(WidgetOf(GetDlgItem(prompt, ID_PROMPT_EDIT))->palette().color(QPalette::Base), White);
    EXPECT_EQ(PixelIn(prompt, ID_PROMPT_TEXT, QPoint(158, 1)), Grey);
    DeleteObject(recorded().colourBrush);
}

} // namespace
} // namespace testing_support
