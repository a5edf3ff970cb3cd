// The configuration manager's view of the devices and applications that can become inputs
// and outputs. Lists are built from the system-audio and application-audio observers, kept
// in per-item-type caches until a device or application change makes them stale, filtered
// (the capture kit's aggregates, our own loop-back devices, blocked applications, the
// per-microphone outputs in the user-visible list) and every change is handed to the
// configuration manager. The manager owns both observers and its seven notification
// registrations.
// Threads: GUI thread only (the observers post there); no locks.
#pragma once

#include "mixer-config/model/NVTSAudioDeviceBase.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class NVTSEngineConfigurationManager;
class NVTSDeviceObserverSystemAudio;
class NVTSDeviceObserverAppAudio;

class NVTSSystemDeviceManager {
public:
    // The manager is a back pointer, not owned. Creates and initialises both observers and
    // registers the five device handlers and the two application handlers.
    explicit NVTSSystemDeviceManager(NVTSEngineConfigurationManager* configurationManager);
    virtual ~NVTSSystemDeviceManager();
    NVTSSystemDeviceManager(const NVTSSystemDeviceManager&) = delete;
    NVTSSystemDeviceManager& operator=(const NVTSSystemDeviceManager&) = delete;

    void setupDeviceAudioNotifications();
    virtual void setupAppAudioNotifications();

    void systemDidAddDeviceAudioInputs(const NVTSAudioDeviceBaseList& inputs, bool moreComing);
    void systemDidRemoveDeviceAudioInputs(const NVTSAudioDeviceBaseList& inputs, bool moreComing);
    void systemDidAddDeviceAudioOutputs(const NVTSAudioDeviceBaseList& outputs, bool moreComing);
    void systemDidRemoveDeviceAudioOutputs(const NVTSAudioDeviceBaseList& outputs, bool moreComing);
    void systemDidChangeDefaultDeviceAudioOutput(const std::string& deviceID, bool moreComing);
    void otherAppLaunched(const std::string& bundleIdentifier);
    void otherAppTerminated(const std::string& bundleIdentifier);

    // Fresh listings, no cache. Item type 3: running applications; 1, 2: hardware and virtual
    // devices; any other value: devices without a transport type (outputs: all).
    NVTSSystemInputDeviceList GetAvailableInputs(NVTSEngineItemType itemType) const;
    NVTSSystemOutputDeviceList GetAvailableOutputs(NVTSEngineItemType itemType) const;

    // Cached lists. Item types 1 to 4 give that type's inputs; any other value all inputs
    // (internal, application, virtual, then system).
    NVTSSystemInputDeviceList GetAudioInputs(NVTSEngineItemType itemType);
    NVTSSystemInputDeviceList GetSystemAudioInputs();
    NVTSSystemInputDeviceList GetVirtualAudioInputs();
    NVTSSystemInputDeviceList GetAppAudioInputs();
    NVTSSystemInputDeviceList GetInternalAudioInputs();
    NVTSSystemInputDeviceList GetAllAudioInputs();
    // Callers pass item type 0: every output, the default-output entry last.
    NVTSSystemOutputDeviceList GetAudioOutputs(NVTSEngineItemType itemType);
    // Hardware, then virtual outputs, without the per-microphone "Cirro Mic <n>" outputs.
    NVTSSystemOutputDeviceList GetAllUserVisibleAudioOutputs();

    std::shared_ptr<NVTSSystemInputDevice> GetSystemAudioInputWithIdentifier(const std::string& identifier);
    std::shared_ptr<NVTSSystemOutputDevice> GetSystemAudioOutputWithIdentifier(const std::string& identifier);
    // The first output with the system-default flag: the default-output entry.
    std::shared_ptr<NVTSSystemOutputDevice> GetSystemDefaultOutput();
    std::shared_ptr<NVTSSystemOutputDevice> GetStreamVirtualOutput();
    std::shared_ptr<NVTSSystemOutputDevice> GetMicrophoneFXVirtualOutput();
    bool GetSystemHasNorvaneMicrophoneInputs();
    bool GetSystemHasNorvaneMicrophoneOutputs();

    // The "moreComing" flag of a device notification; false when missing or null.
    static bool GetMoreNotificationsComing(const NVTSNotificationUserInfo& userInfo);

    void InvalidateAllInputsCacheExceptVirtual();
    void InvalidateAppVirtualAudioCache();
    void InvalidateInternalAudioInputsCache();

    // Fills the caches with the given lists as if they had been listed; the next change
    // that makes a cache stale lists the system again.
    void SetAvailableDevices(NVTSSystemInputDeviceList inputs, NVTSSystemOutputDeviceList outputs);

    // Runs the function with device notifications not handed on (they still mark the caches
    // stale); the flag is cleared also when the function throws.
    void performIgnoringSystemDeviceChanges(const std::function<void()>& function);
    bool GetIsIgnoringSystemDeviceChanges() const { return mIgnoringDeviceChanges; }

    // Replaces the process-wide list of blocked applications (compared lower-cased); applies
    // from the next application listing.
    static void setBlacklistedApps(std::vector<std::string> bundleIdentifiers);

    static bool IsRunningOnMac() { return true; }
    static bool IsRunningOnWindows() { return false; }

    static const char* const AppInstanceLaunchedNotification;
    static const char* const AppInstanceTerminatedNotification;
    static const char* const AppInstanceIdKey;

private:
    NVTSSystemInputDeviceList& cachedInputs(NVTSEngineItemType itemType);

    static std::vector<std::string> mBlacklistedApps;

    bool mIgnoringDeviceChanges = false;
    bool mSystemInputsValid = false;
    NVTSSystemInputDeviceList mSystemInputs;
    bool mUserVisibleOutputsValid = false;
    NVTSSystemOutputDeviceList mUserVisibleOutputs;
    bool mAppInputsValid = false;
    NVTSSystemInputDeviceList mAppInputs;
    bool mVirtualInputsValid = false;
    NVTSSystemInputDeviceList mVirtualInputs;
    bool mInternalInputsValid = false;
    NVTSSystemInputDeviceList mInternalInputs;
    bool mOutputsValid = false;
    NVTSSystemOutputDeviceList mOutputs;
    NVTSEngineConfigurationManager* mConfigurationManager;
    std::vector<std::pair<std::string, NVTSNotificationCenter::observer_itr_t>> mObserverRegistrations;
    std::unique_ptr<NVTSDeviceObserverSystemAudio> mSystemAudioObserver;
    std::unique_ptr<NVTSDeviceObserverAppAudio> mAppAudioObserver;
};
