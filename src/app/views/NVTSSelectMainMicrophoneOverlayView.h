// Shown when a new microphone of ours is connected while the configured ones are gone: lists
// the hardware inputs not yet in use (first row chosen, list focused) and adds a channel for
// the chosen one.
// Threads: GUI thread.
#pragma once

#include "app/views/NVTSFormOverlayView.h"
#include "app/views/NVTSMicrophoneOverlayForm.h"

#include <memory>

class NVTSDeviceListViewController;
class NVTSEngineConfigurationManager;
class NVTSMicrophoneSetupChangeManager;

class NVTSSelectMainMicrophoneOverlayView : public NVTSFormOverlayView<NVTSMicrophoneOverlayForm> {
    Q_OBJECT
public:
    NVTSSelectMainMicrophoneOverlayView(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                        std::shared_ptr<NVTSMicrophoneSetupChangeManager> setupChangeManager,
                                        QWidget* parent = nullptr);
    ~NVTSSelectMainMicrophoneOverlayView() override;

    void setupUi();
    NVTSDeviceListViewController* deviceList() const { return mDeviceList; }

protected Q_SLOTS:
    void addSelectedInput();

protected:
    void setupConnections() override;
    std::string leftMicrophonePNGName() override { return "ActivateMicrophone"; }

private:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSMicrophoneSetupChangeManager> mSetupChangeManager;
    NVTSDeviceListViewController* mDeviceList = nullptr;
};
