/*
 * Fills the shared version form with the upgrade texts and ties its action button to the update
 * manager. The constructor only builds widgets; setupConnections links the click, and the slot
 * behind it asks for a manual update check instead of opening a page itself.
 */
#include "app/views/NVTSUpgradeToTS3Overlay.h"

#include "app/controller/NVTSUpdateManager.h"
#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSLabel.h"
#include "qt-core/Components/NVQTSafeConnect.h"

NVTSUpgradeToTS3Overlay::NVTSUpgradeToTS3Overlay(QWidget* parent) : NVTSFormOverlayView(parent != nullptr) {
    // The second argument is the translation context of these texts, so changing it loses their
    // existing translations.
    mForm.setupUi(this, "NVTSUpgradeToTS3Overlay", "buttonDownloadNewVersion", "UPGRADE TESSARO",
                  "A newer version of Tessaro is required to use your Cirro device. Please visit the Norvane "
                  "website and download a free upgrade.",
                  "Download New Version");
}

NVTSUpgradeToTS3Overlay::~NVTSUpgradeToTS3Overlay() = default;

QAbstractButton* NVTSUpgradeToTS3Overlay::actionButton() const { return mForm.actionButton; }

void NVTSUpgradeToTS3Overlay::setupConnections() {
    NVTSOverlayView::setupConnections();
    // Once per overlay: an overlay shown again must not start one more check per press.
    NVQTSafeConnect::SafeConnect(mForm.actionButton, &QAbstractButton::clicked, this,
                                 &NVTSUpgradeToTS3Overlay::openDownloadLink, Qt::AutoConnection, true);
}

void NVTSUpgradeToTS3Overlay::openDownloadLink() {
    NVTSUpdateManager::GetInstance()->onCheckForUpdate(NVQTSWUpdateManager::Manual);
}
