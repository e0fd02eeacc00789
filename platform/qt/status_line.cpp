// SPDX-License-Identifier: GPL-3.0-or-later
// The status line: a label that says how far a long command has come, and a bar that shows it.
// Assistive technology reads it as a progress bar named by the text, and hears of each change.
#include "platform/qt/status_line.h"

#include "platform/qt/qt_view.h"

#include <QAccessible>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace StandIn {

namespace {

class StatusLine : public QFrame {
public:
    explicit StatusLine(QWidget* parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("statusLine"));
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 2, 4, 2);
        text_ = new QLabel(this);
        text_->setTextFormat(Qt::PlainText);
        bar_ = new QProgressBar(this);
        bar_->setRange(0, 100);
        bar_->setMaximumWidth(120);
        layout->addWidget(text_, 1);
        layout->addWidget(bar_);
        setAccessibleName(QStringLiteral("Status"));
    }

    void show(const QString& text, int percent)
    {
        text_->setText(text);
        bar_->setVisible(percent >= 0);
        bar_->setValue(std::max(percent, 0));
        // The bar is what a screen reader follows: its name is the whole line.
        bar_->setAccessibleName(text);
        text_->setAccessibleName(text);
        QAccessibleValueChangeEvent changed(bar_, percent);
        QAccessible::updateAccessibility(&changed);
        QAccessibleEvent named(bar_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }

private:
    QLabel* text_;
    QProgressBar* bar_;
};

// By its name: without a meta-object of its own a search by type would take any frame for it.
StatusLine* lineOf(const QWidget* topLevel)
{
    return dynamic_cast<StatusLine*>(topLevel->findChild<QFrame*>(QStringLiteral("statusLine"), Qt::FindDirectChildrenOnly));
}

} // namespace

int statusLineHeight(const QWidget* topLevel)
{
    const StatusLine* line = lineOf(topLevel);
    return line ? line->height() : 0;
}

void showStatusLine(QWidget* topLevel, const Window& window)
{
    StatusLine* line = lineOf(topLevel);
    const int before = statusLineHeight(topLevel);
    if (window.statusText.empty()) {
        // Gone, and so from what assistive technology is shown, until a long command needs one.
        if (line) {
            line->hide();
            line->setObjectName(QString());
            line->deleteLater();
            line = nullptr;
        }
    } else {
        if (!line)
            line = new StatusLine(topLevel);
        line->show(toQt(window.statusText), window.statusPercent);
        line->resize(topLevel->width(), line->sizeHint().height());
        line->setVisible(true);
    }
    const int after = statusLineHeight(topLevel);
    if (after != before) {
        const QSize size(topLevel->width(), topLevel->height() - before + after);
        if (topLevel->minimumSize() == topLevel->maximumSize()) {
            topLevel->setFixedSize(size);
        } else {
            topLevel->setMinimumHeight(topLevel->minimumHeight() - before + after);
            topLevel->resize(size);
        }
    }
    placeStatusLine(topLevel);
}

void placeStatusLine(QWidget* topLevel)
{
    if (StatusLine* line = lineOf(topLevel))
        line->setGeometry(0, topLevel->height() - line->height(), topLevel->width(), line->height());
}

} // namespace StandIn
