/*
 * Fills an overlay form with a notice that a newer application is installed and offers one button.
 * A click on it is passed on to uninstallTessaro2.
 */
#include "app/views/NVTSTessaro3AlreadyInstalledOverlay.h"

#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSLabel.h"
#include "qt-core/Components/NVQTSafeConnect.h"

NVTSTessaro3AlreadyInstalledOverlay::NVTSTessaro3AlreadyInstalledOverlay(QWidget* parent)
    : NVTSFormOverlayView(parent != nullptr) {
    mForm.setupUi(this, "NVTSTessaro3AlreadyInstalledOverlay", "buttonUninstallTessaro2",
                  "TESSARO 3 IS ALREADY INSTALLED",
                  "Tessaro 3 is already installed on your system. Please use Tessaro 3 to control your Cirro device.",
                  "Uninstall Tessaro 2.0");
}

NVTSTessaro3AlreadyInstalledOverlay::~NVTSTessaro3AlreadyInstalledOverlay() = default;

// Gives access to the button while the form itself stays internal.
QAbstractButton* NVTSTessaro3AlreadyInstalledOverlay::actionButton() const { return mForm.actionButton; }

// Makes the base class connections first, then adds the one for this overlay's button.
void NVTSTessaro3AlreadyInstalledOverlay::setupConnections() {
    NVTSOverlayView::setupConnections();
    NVQTSafeConnect::SafeConnect(mForm.actionButton, &QAbstractButton::clicked, this,
                                 &NVTSTessaro3AlreadyInstalledOverlay::uninstallTessaro2, Qt::AutoConnection, true);
}
