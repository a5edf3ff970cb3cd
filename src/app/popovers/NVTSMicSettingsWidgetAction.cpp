/*
 * Lends one microphone settings view to whichever container a menu asks for. createWidget builds a
 * new container at each call but the controller only once, and lays the controller's content into
 * that container; deleteWidget takes the content out again before the container goes. Mix changes
 * come back from the controller through a queued signal, are written into the input's settings and
 * handed to the configuration manager, while firmware requests are passed on as the action's own
 * signal.
 */
#include "app/popovers/NVTSMicSettingsWidgetAction.h"

#include "app-threading/NVTSValueConverter.h"
#include "app/popovers/NVTSMicSettingsViewController.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QGridLayout>
#include <QWidget>

NPL_DBG_MODULE("NVTSMicSettingsWidgetAction");

NVTSMicSettingsWidgetAction::NVTSMicSettingsWidgetAction(std::shared_ptr<NVTSEngineConfigurationManager> manager,
                                                         QObject* parent)
    : QWidgetAction(parent), mConfigurationManager(std::move(manager))
{
}

NVTSMicSettingsWidgetAction::~NVTSMicSettingsWidgetAction()
{
    // As a QObject child the controller would otherwise be deleted by ~QObject, after this class's
    // members are gone. Deleting it here also takes it off the child list, so it is not deleted
    // twice.
    delete mMicSettingsController;
    mMicSettingsController = nullptr;
    mConfigurationManager.reset();
}

QWidget* NVTSMicSettingsWidgetAction::createWidget(QWidget* parent)
{
    auto* container = new QWidget(parent);
    // Later openings reuse the controller with the input chosen here. Without a manager or an
    // available group, input stays null and the controller is made with that.
    if (!mMicSettingsController) {
        std::shared_ptr<NVTSInputConfiguration> input;
        if (mConfigurationManager)
            for (size_t i = 0; i < mConfigurationManager->getInputCount(); ++i) {
                // The manager hands out a weak reference, so a group may be gone by now; it is
                // then skipped like an unavailable one.
                const auto group = mConfigurationManager->getInputGroupAtIndex(i).lock();
                if (!group || !group->GetIsAvailable())
                    continue;
                // The settings, features and device are those of the channel's microphone.
                const auto microphone = group->GetExclusiveCirroMicInput();
                input = microphone ? microphone : std::shared_ptr<NVTSInputConfiguration>(group);
                break;
            }
        mMicSettingsController = new NVTSMicSettingsViewController(mConfigurationManager, input, this);
        NVQTSafeConnect::SafeConnect(mMicSettingsController, &NVTSMicSettingsViewController::updateFirmwareClicked,
                                     this, &NVTSMicSettingsWidgetAction::updateFirmwareClicked);
        // Queued, so the settings are written from the event loop, after the controller's own
        // signal handling has returned.
        NVQTSafeConnect::SafeConnect(mMicSettingsController,
                                     &NVTSMicSettingsViewController::directMonitorVolumeSliderChanged, this,
                                     &NVTSMicSettingsWidgetAction::directMonitorVolumeSliderChanged,
                                     Qt::QueuedConnection);
    }
    auto* layout = new QGridLayout();
    QWidget* content = mMicSettingsController->widgetForSystemTray();
    layout->addWidget(content, 0, 0);
    content->show();  // it may have been hidden when it left an earlier container
    layout->setContentsMargins(6, 1, 6, 1);
    container->setLayout(layout);
    return container;
}

void NVTSMicSettingsWidgetAction::deleteWidget(QWidget* widget)
{
    if (mMicSettingsController && widget) {
        QWidget* content = mMicSettingsController->view();
        // The content has one parent at a time. If a newer container has already taken it over,
        // the deletion of the older one must leave it there.
        if (content && content->parentWidget() == widget) {
            content->hide();
            content->setParent(nullptr);
        }
    }
    // The base class schedules the container and its remaining children for deletion, which is why
    // the content had to leave first.
    QWidgetAction::deleteWidget(widget);
}

void NVTSMicSettingsWidgetAction::directMonitorVolumeSliderChanged(int inNewVolume)
{
    if (!mMicSettingsController)
        return;
    const auto input = mMicSettingsController->input();
    const auto settings = input ? input->GetMicrophoneSettings() : nullptr;
    if (!settings)
        return;
    // The input's settings object is changed in place; the manager then receives the same object
    // under the input's identifier.
    settings->mDirectMonitorVolume = NVTSValueConverter::convertToEngineValue(inNewVolume, false);
    settings->mDialFunction = 3;
    if (mConfigurationManager)
        mConfigurationManager->SetMicrophoneSettingsForInput(input->GetIdentifier(), settings);
}
