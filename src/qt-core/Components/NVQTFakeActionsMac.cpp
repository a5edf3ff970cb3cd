/*
 * Fills a window's menu bar with a quit entry and the usual editing entries, each with its
 * platform shortcut.
 */
#include "qt-core/Components/NVQTFakeActionsMac.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

void NVQTFakeActionsMac::CreateGlobalFakeActions(QMainWindow* window) {
    if (window == nullptr) return;
    QMenu* application = window->menuBar()->addMenu(QString());
    auto* quit = new QAction(QCoreApplication::translate("Quit menu item", "Quit"), window);
    // A standard key resolves to the platform's own combination, Command+Q on macOS.
    quit->setShortcut(QKeySequence::Quit);
    application->addAction(quit);

    QMenu* edit = window->menuBar()->addMenu(QCoreApplication::translate("Menu bar item", "Edit"));
    const struct {
        const char* text;
        QKeySequence::StandardKey key;
    } entries[] = {{"Cut", QKeySequence::Cut},
                   {"Copy", QKeySequence::Copy},
                   {"Paste", QKeySequence::Paste},
                   {"Select All", QKeySequence::SelectAll}};
    for (const auto& entry : entries) {
        auto* action = new QAction(QCoreApplication::translate("Edit menu item", entry.text), window);
        action->setShortcut(entry.key);
        // Qt does not fire the shortcut of a disabled action, so the key press stays available to
        // the focused text field, which does the real editing.
        action->setEnabled(false);
        edit->addAction(action);
    }
}
