// The application's usage tracker: "device_initialized" once for each of our microphones found,
// and "usage_report" (channels by kind) after the configuration is loaded and then daily.
// Nothing is sent while the user has switched usage tracking off.
// Threads: GUI thread.
#pragma once

#include "app-services/Tracker.h"

#include <QObject>

#include <list>
#include <memory>
#include <string>

class NVTSDeviceObserverUSB;
class NVTSEngineConfigurationManager;
class QTimer;

class NVTSUsageTrackingMParticle : public Tracker, public QObject {
public:
    // The installed tracker, or the program's own when none is installed.
    static NVTSUsageTrackingMParticle* GetInstance();
    // Puts another tracker in place (tests record the events); null restores the program's own.
    static void SetInstance(NVTSUsageTrackingMParticle* tracker);

    NVTSUsageTrackingMParticle();
    virtual ~NVTSUsageTrackingMParticle();

    void SetConfigurationManager(std::weak_ptr<NVTSEngineConfigurationManager> manager) { mConfigurationManager = manager; }
    void SetDeviceObserverUSB(std::weak_ptr<NVTSDeviceObserverUSB> observer) { mDeviceObserverUSB = observer; }

    void startTracking() override;
    // The event "device_initialized" for that microphone, once per hardware id and run.
    void event_device_initialized(const std::string& hardwareID) override;
    // The event "usage_report" with these counts.
    void event_usage_report(int total, int empty, int single, int multi, int hardwareExtern) override;
    // Counts the channels of the active configuration and reports them.
    virtual void event_usage_report();
    void timerCallback();

    static constexpr int kReportIntervalSeconds = 86400;
    QTimer* ReportTimer() const { return mReportTimer; }

private:
    std::weak_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::weak_ptr<NVTSDeviceObserverUSB> mDeviceObserverUSB;
    std::list<std::string> mReportedHardwareIDs;  // newest first
    QTimer* mReportTimer = nullptr;
    int mReportInterval = kReportIntervalSeconds;
};
