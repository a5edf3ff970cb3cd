// The tray menu's microphone settings in the light mode: a widget action holding the content of
// one microphone settings controller, made at the first opening for the first channel whose
// device is present and kept for the action's life. It applies the mic/PC mix itself.
// Threads: GUI thread.
#pragma once

#include <QWidgetAction>

#include <memory>
#include <string>

class NVTSEngineConfigurationManager;
class NVTSMicSettingsViewController;

class NVTSMicSettingsWidgetAction : public QWidgetAction {
    Q_OBJECT
public:
    NVTSMicSettingsWidgetAction(std::shared_ptr<NVTSEngineConfigurationManager> manager, QObject* parent);
    // Deletes the controller, whose closing save runs.
    ~NVTSMicSettingsWidgetAction() override;

    NVTSMicSettingsViewController* controller() const { return mMicSettingsController; }

Q_SIGNALS:
    void updateFirmwareClicked(const std::string& inInputIdentifier, bool inUseFileDialog);

private Q_SLOTS:
    void directMonitorVolumeSliderChanged(int inNewVolume);

protected:
    QWidget* createWidget(QWidget* parent) override;
    // The controller's content outlives the menu's container: it is taken out first.
    void deleteWidget(QWidget* widget) override;

private:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    NVTSMicSettingsViewController* mMicSettingsController = nullptr;
};
