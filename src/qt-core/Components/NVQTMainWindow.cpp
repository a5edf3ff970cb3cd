/*
 * Sets up the main window's frame and ties its geometry to the preferences: showing reads the
 * saved record and closing writes the current one under the same key.
 */
#include "qt-core/Components/NVQTMainWindow.h"

#include "qt-core/Components/NVQTFakeActionsMac.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSystemUtility.h"

#include "portable-core/log/DebugPrint.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QShowEvent>

NPL_DBG_MODULE("NVQTMainWindow");

namespace {

const char* const kMainGeometryKey = "main";

}  // namespace

NVQTMainWindow::NVQTMainWindow(const QString& titleImage, QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags()), NVQTWindowGeometryHelper(this) {
    setProperty("nqss-win-title-image", titleImage);
    setProperty("nqss-win-title-height", 28);
    NVQTFakeActionsMac::CreateGlobalFakeActions(this);
    setWindowTitle(QStringLiteral("Tessaro"));
    menuBar()->setObjectName(QStringLiteral("MainWindowMenuBar"));
    // Hiding the bar leaves its menus and actions in place, as they belong to the window.
    menuBar()->hide();
}

NVQTMainWindow::~NVQTMainWindow() = default;

void NVQTMainWindow::BringWindowToFront() { NVQTSystemUtility::BringWindowToFront(this, false); }

void NVQTMainWindow::showEvent(QShowEvent*) {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    // Without preferences the record is empty, and the geometry helper is still called with the
    // centring flags.
    const QByteArray record = preferences ? preferences->GetWindowGeometry(kMainGeometryKey) : QByteArray();
    applyGeometry(record, WindowStates(wsfAlignHCenter | wsfAlignVCenter | wsfRestoreOnce), QSize(-1, -1),
                  QSize(-1, -1));
}

// The event is not touched: Qt delivers it accepted, so the window goes on to close after the
// geometry is stored.
void NVQTMainWindow::closeEvent(QCloseEvent*) {
    if (NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance())
        preferences->SetWindowGeometry(kMainGeometryKey, retrieveGeometry(WindowStates()));
}
