// Usage analytics over the events endpoint. So far the least form: the singleton and the
// event the configuration-observer hub sends, which records nothing yet.
// Threads: GUI thread.
#pragma once

#include <memory>
#include <string>

class NVTSDeviceObserverUSB;
class NVTSEngineConfigurationManager;

class NVTSUsageTrackingMParticle {
public:
    // The installed tracker, or the program's own when none is installed.
    static NVTSUsageTrackingMParticle* GetInstance();
    // Puts another tracker in place (tests record the events); null restores the program's own.
    static void SetInstance(NVTSUsageTrackingMParticle* tracker);

    NVTSUsageTrackingMParticle() = default;
    virtual ~NVTSUsageTrackingMParticle() = default;
    NVTSUsageTrackingMParticle(const NVTSUsageTrackingMParticle&) = delete;
    NVTSUsageTrackingMParticle& operator=(const NVTSUsageTrackingMParticle&) = delete;

    void SetConfigurationManager(std::weak_ptr<NVTSEngineConfigurationManager> manager) { mConfigurationManager = manager; }
    void SetDeviceObserverUSB(std::weak_ptr<NVTSDeviceObserverUSB> observer) { mDeviceObserverUSB = observer; }
    virtual void startTracking();
    virtual void stopTracking();
    // The event "device_initialized" for that microphone.
    virtual void event_device_initialized(const std::string& microphoneID);
    // The event "usage_report": which microphones and mixes are in use.
    virtual void event_usage_report();

private:
    std::weak_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::weak_ptr<NVTSDeviceObserverUSB> mDeviceObserverUSB;
};
