/*
 * Shows, raises and activates a window, or runs a dialog modally, in which case the call returns
 * only when the dialog finishes.
 */
#include "qt-core/Components/NVQTSystemUtility.h"

#include <QDialog>
#include <QWidget>

void NVQTSystemUtility::BringWindowToFront(QWidget* window, bool modal) {
    if (window == nullptr) return;
    if (!modal) {
        window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->exec();
}
