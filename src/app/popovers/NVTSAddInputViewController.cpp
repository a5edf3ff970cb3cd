/*
 * Builds a small panel with a caption and a device picker, and turns a pick in it into a new input
 * channel. The constructor creates the panel and its layout, then the picker, then the signal
 * hookup, and each step uses what the one before it made. A selection change carries an identifier
 * to addInputForIdentifier, which resolves it, extends the configuration held by the manager and
 * saves it; didAddInputWithIdentifier goes out only after that returned true. The popover is held
 * through a QPointer, so the code can tell whether it still exists.
 */
#include "app/popovers/NVTSAddInputViewController.h"
#include "app/popovers/NVTSPopoverContent.h"

#include "app/controller/NVTSACESDKUIHelper.h"
#include "app/popovers/NVTSDeviceListSorting.h"
#include "app/popovers/NVTSDeviceListViewController.h"
#include "app/widgets/NVTSPopoverView.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "devices-ace/NVTSACESDKChecker.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

NPL_DBG_MODULE("NVTSFilterConfigurationManager");

NVTSAddInputViewController::NVTSAddInputViewController(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                                       QWidget* parent)
    : QObject(parent), mManager(std::move(manager))
{
    // Created without a parent, so the destructor deletes it. The layout has to be installed
    // before setupUI runs, because that method adds the picker's view through
    // mContentWidget->layout().
    mContentWidget = new QWidget();
    mContentWidget->setObjectName(QStringLiteral("AddInputView"));
    mContentWidget->resize(183, 16);
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    policy.setHeightForWidth(mContentWidget->sizePolicy().hasHeightForWidth());
    mContentWidget->setSizePolicy(policy);
    mContentWidget->setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(mContentWidget);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(mContentWidget);
    label->setObjectName(QStringLiteral("label"));
    label->setText(QCoreApplication::translate("AddInputView", "Add Audio Input:"));
    layout->addWidget(label);
    setupUI();
    setupConnections();
}

NVTSAddInputViewController::~NVTSAddInputViewController()
{
    // The picker goes first, while the content widget it was constructed with still exists. The
    // QPointer turns null when the popover is destroyed elsewhere, so the last check prevents a
    // second delete.
    delete mDeviceList;
    mDeviceList = nullptr;
    delete mContentWidget;
    if (mPopover)
        delete mPopover.data();
}

void NVTSAddInputViewController::setupUI()
{
    NVTSDeviceListConfig config;
    config.listUnconfiguredTessaroMicrophones = true;
    config.listInputGroups = true;
    config.listUnconfiguredSystemInputs = true;
    config.selectionMode = 1;
    config.selectionIconMode = 1;
    mDeviceList = new NVTSDeviceListViewController(mManager, config, mContentWidget);
    mDeviceList->setCheckboxesHidden(true, false);
    mContentWidget->layout()->addWidget(mDeviceList->getView());
}

void NVTSAddInputViewController::setupConnections()
{
    // Of the four signal arguments only the identifier is used. A refused or unknown identifier
    // emits nothing.
    NVQTSafeConnect::SafeConnect(mDeviceList, &NVTSDeviceListViewController::deviceSelectionChanged, this,
                                 [this](int, const QString& identifier, const QString&, bool) {
                                     if (addInputForIdentifier(identifier))
                                         Q_EMIT didAddInputWithIdentifier(identifier);
                                 });
}

void NVTSAddInputViewController::updateUI()
{
    mDeviceList->updateUI();
}

void NVTSAddInputViewController::showInPopover(QWidget* anchor)
{
    NVTSPresentDeviceListPopover(this, mDeviceList, mContentWidget, anchor, &mPopover,
                                 [this] { Q_EMIT popoverClosed(); });
}

void NVTSAddInputViewController::closePopover()
{
    // Null before the first showing and again once the popover object is gone; closing then does
    // nothing.
    if (mPopover)
        mPopover->close();
}

bool NVTSAddInputViewController::shouldAddInputForDevice(std::shared_ptr<NVTSSystemInputDevice> device)
{
    // Other item types pass without a status query, and so does a null device, which
    // addInputForIdentifier has already skipped.
    if (!device || device->mItemType != NVTSEngineItemTypeApplicationAudio)
        return true;
    const int status = NVTSACESDKChecker::GetACESDKStatus();
    // Refusing here makes addInputForIdentifier return before the configuration is touched.
    if (status == 1 || status == 2) {
        NVTSACESDKUIHelper::ShowAlertAndInstallSDKDelayed();
        return false;
    }
    return true;
}

bool NVTSAddInputViewController::addInputForIdentifier(const QString& inIdentifier)
{
    if (!mManager)
        return false;
    const std::string identifier = inIdentifier.toStdString();
    std::string name;
    NVTSEngineItemType itemType = NVTSEngineItemType(0);
    bool found = false;
    // Predefined groups are searched before devices, so a group wins when a device has the same
    // identifier. The loop only gathers the name and type.
    for (const auto& groupID : mManager->GetUnconfiguredInputConfigGroupIDs(NVTSDeviceListSorting::sortPriorityIdentifiers)) {
        const auto group = NVTSEngineConfigurationTools::CreatePredefinedInputGroupForIdentifier(groupID);
        if (group && group->GetIdentifier() == identifier) {
            name = group->GetName();
            itemType = group->GetItemType();
            found = true;
            break;
        }
    }
    if (!found)
        for (const auto& device : mManager->GetAllUnconfiguredInputs()) {
            if (!device || device->mIdentifier != identifier)
                continue;
            // Asked only once the identifier has matched, so the install alert can appear only for
            // the device that was picked.
            if (!shouldAddInputForDevice(device))
                return false;
            name = device->mName;
            itemType = device->mItemType;
            found = true;
            break;
        }
    if (!found)
        return false;
    // Reached only with name and type filled from a match; an unknown identifier has returned
    // above with nothing changed or saved.
    NVTSEngineConfigurationTools::AddInputConfigGroupForInitialDevice(identifier, name, itemType, mManager);
    auto* files = NVTSConfigurationFileManager::sharedManager();
    // The channel has already been added at this point, so a missing file manager or a failed save
    // is logged and does not turn the result into false.
    if (!files || !files->SavePersistentConfiguration(mManager->GetActiveConfiguration()))
        NPL_ERR("saving configuration to file failed");
    return true;
}

NVTSPopoverView* NVTSAddInputViewController::popover() const
{
    return mPopover.data();
}
