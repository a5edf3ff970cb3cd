// The platform-neutral half of the power-state observer: the current power state, an enabled
// switch and the application's callback, called once per stored change.
//
// Threads: the GUI thread (creation, the setters and the notifications, which arrive on its
// run loop).
#pragma once

#include <cstdint>
#include <functional>

enum NVTSPowerState : int32_t {
    NVTSPowerStatePoweredOn = 0,  // also the state at start and after waking
    NVTSPowerStateWillSleep = 1,
    // Accepted by the application's callback; no observer here produces them.
    NVTSPowerStateWillPowerOff = 2,
    NVTSPowerStateWillRestart = 3,
};

class NVTSPowerStateObserverBase {
public:
    using Callback = std::function<void(NVTSPowerState)>;

    NVTSPowerStateObserverBase() = default;
    virtual ~NVTSPowerStateObserverBase() = default;
    NVTSPowerStateObserverBase(const NVTSPowerStateObserverBase&) = delete;
    NVTSPowerStateObserverBase& operator=(const NVTSPowerStateObserverBase&) = delete;

    virtual void SetPowerStateCallback(Callback callback);
    void SetEnabled(bool isEnabled);
    // Logs "Powerstate: <n>: " and stores the state; does not notify.
    void SetPowerState(NVTSPowerState state);
    // Calls the callback with the stored state when enabled and set.
    void NotifyChanges();
    NVTSPowerState GetPowerState() const { return powerState; }

private:
    Callback callback;
    NVTSPowerState powerState = NVTSPowerStatePoweredOn;
    bool enabled = true;
};
