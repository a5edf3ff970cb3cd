// Sets up crash reporting once at start-up (release, environment, DSN, database and handler
// paths, the user id) and closes it when destroyed. The DSN is the preference
// "crashReportingDSN", defaulting to the program's own.
//
// Threads: GUI thread (constructed before any other thread records a breadcrumb).
#pragma once

#include <memory>
#include <string>

class NVTSDeviceObserverUSB;

class NVTSSentryWrapper {
public:
    NVTSSentryWrapper();
    virtual ~NVTSSentryWrapper();
    NVTSSentryWrapper(const NVTSSentryWrapper&) = delete;
    NVTSSentryWrapper& operator=(const NVTSSentryWrapper&) = delete;

    void Init();
    void Deinit();

    void SetDeviceObserverUSB(const std::shared_ptr<NVTSDeviceObserverUSB>& observer) { mDeviceObserverUSB = observer; }
    std::weak_ptr<NVTSDeviceObserverUSB> GetDeviceObserverUSB() const { return mDeviceObserverUSB; }

    static const char* const kDSNPreferenceKey;
    static const char* const kDefaultDSN;

private:
    std::weak_ptr<NVTSDeviceObserverUSB> mDeviceObserverUSB;
};
