// The base of device observers that are engine objects: an engine identity and the read-only
// integer property "Device ObserverNotification", through which attached KVObservers learn
// that the observed device set changed (NotifyChanges, forced, so every call reaches them).
// Threads: attach, detach and notification may come from different threads (the property's
// observer list has its own lock); the kind and the enabled flag belong to the deriving
// observer's own thread.
#pragma once

#include "av-engine/NVAVObject.h"

#include <cstdint>
#include <memory>
#include <string>

// Kinds of change an observer may announce; only the initial kind is announced so far.
enum NVTSDeviceNotification : int32_t {
    NVTSDeviceNotificationNone = 0,
};

class NVTSDeviceObserverBase : public NVAVObject {
public:
    explicit NVTSDeviceObserverBase(const std::string& friendlyName);
    ~NVTSDeviceObserverBase() override;

    virtual NVAVResult Init() = 0;
    virtual void Deinit() = 0;
    virtual bool IsInitialized() = 0;

    virtual void SetEnabled(bool enabled);
    // ErrNotFound when the class has no "Device ObserverNotification"; attaching twice keeps one.
    virtual NVAVResult AttachObserver(KVObserver* observer);
    virtual NVAVResult DetachObserver(KVObserver* observer);
    virtual void SetNotification(NVTSDeviceNotification kind);
    // While enabled, announces the pending kind to every attached observer.
    virtual void NotifyChanges();

    NVTSDeviceNotification GetNotification() const { return *mNotification; }
    // The property's getter: always 0.
    int DeviceObserverChange() const { return 0; }

    static KVCMap* GetMyObjectProperties();
    static constexpr const char* kDeviceObserverNotification = "Device ObserverNotification";

private:
    std::unique_ptr<NVTSDeviceNotification> mNotification;
    bool enabled = true;
};
