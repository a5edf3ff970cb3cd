/*
 * Fills an overlay form with texts and a device list, and adds the chosen device to the
 * configuration. Construction runs in two stages: the form creates its labels, button and layouts,
 * then setupUi puts the final message and the list into them. A click on the action button reads
 * the list's selection, looks the identifier up among the inputs not yet configured and adds a
 * channel for the match.
 */
#include "app/views/NVTSSelectMainMicrophoneOverlayView.h"

#include "app/popovers/NVTSDeviceListViewController.h"
#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSLabel.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSMicrophoneSetupChangeManager.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace {
const char* const kSelectMainMicContext = "NVTSSelectMainMicrophoneOverlayView";
}

NVTSSelectMainMicrophoneOverlayView::NVTSSelectMainMicrophoneOverlayView(
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
    std::shared_ptr<NVTSMicrophoneSetupChangeManager> setupChangeManager, QWidget* parent)
    : NVTSFormOverlayView(parent != nullptr, nullptr),
      mConfigurationManager(std::move(configurationManager)),
      mSetupChangeManager(std::move(setupChangeManager))
{
    mForm.setupUi(this, QString::fromLatin1(kSelectMainMicContext), QStringLiteral("verticalLayout_2"),
                  QStringLiteral("useAsMainMicrophoneButton"), false, false);
    resize(782, 398);
    setWindowTitle(QStringLiteral("Form"));
    NVTSLabel* body = mForm.labelMessageBody;
    body->setMaximumWidth(480);
    body->setText(QStringLiteral("[message body]"));  // replaced by setupUi
    body->setAlignment(Qt::AlignVCenter);
    mForm.labelCirroImage->setText(QCoreApplication::translate(kSelectMainMicContext, "Cirro"));
    mForm.labelMessageHeader->setText(QCoreApplication::translate(kSelectMainMicContext, "NEW DEVICE DETECTED"));
    mForm.actionButton->setText(QCoreApplication::translate(kSelectMainMicContext, "Activate New Device"));
    // Must come after the form's own setupUi, because it uses the label and the layout created
    // there.
    setupUi();
}

NVTSSelectMainMicrophoneOverlayView::~NVTSSelectMainMicrophoneOverlayView() = default;

// Call once: each call would create another device list and add its view to the layout.
void NVTSSelectMainMicrophoneOverlayView::setupUi()
{
    mForm.labelMessageBody->setText(QCoreApplication::translate(
        "", "Tessaro turns your Cirro device into a powerful hub that lets you mix vocals and audio sources with "
            "ultra-low latency. Please select your main Cirro device now."));
    NVTSDeviceListConfig config;
    config.listTessaroMicrophones = true;
    config.showSelectionIcon = true;
    config.selectionMode = 1;
    config.selectionIconMode = 1;
    mDeviceList = new NVTSDeviceListViewController(mConfigurationManager, config, this);
    mDeviceList->setCheckboxesHidden(true, false);
    mForm.verticalLayout_3->addWidget(mDeviceList->getView());
    // The rows have to be filled in before row 0 can be checked in the next step.
    mDeviceList->updateUI();
    mDeviceList->addCheckedIndex(0, true);
    mDeviceList->setFocus(Qt::OtherFocusReason);
}

// Runs the base class connections first. The unique connection keeps a repeated call from making
// one click add the device twice.
void NVTSSelectMainMicrophoneOverlayView::setupConnections()
{
    NVTSOverlayView::setupConnections();
    NVQTSafeConnect::SafeConnect(mForm.actionButton, &QAbstractButton::clicked, this,
                                 &NVTSSelectMainMicrophoneOverlayView::addSelectedInput, Qt::UniqueConnection);
}

// Does nothing without a list, a manager or a selected row.
void NVTSSelectMainMicrophoneOverlayView::addSelectedInput()
{
    if (!mDeviceList || !mConfigurationManager)
        return;
    const std::string identifier = mDeviceList->getFirstSelectedIdentifier();
    if (identifier.empty())
        return;
    // The inputs are fetched anew at the click, not remembered from when the list was filled. A
    // device that has since been unplugged or configured finds no match, and nothing is added.
    for (const auto& device : mConfigurationManager->GetAllUnconfiguredInputs()) {
        if (device->mIdentifier != identifier)
            continue;
        NVTSEngineConfigurationTools::AddInputConfigGroupForInitialDevice(
            device->mIdentifier, device->mName, NVTSEngineItemTypeSystemDevice, mConfigurationManager);
        // Stops at the first match, so one click adds at most one channel, and the loop does not
        // go on after the configuration has changed.
        return;
    }
}
