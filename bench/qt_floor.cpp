// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt Widgets dialog holds: a label and a button, shown offscreen, and nothing of this
// program. Its peak memory is the floor under any figure of the dialog's.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Tervane Backup"));
    layout->addWidget(new QPushButton("OK"));
    dialog.show();
    app.processEvents();
    std::_Exit(0);
}
