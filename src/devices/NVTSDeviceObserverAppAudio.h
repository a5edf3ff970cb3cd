// Which other applications run, which can be offered as application-audio inputs and which are
// captured. The observer posts "AppInstanceLaunchedNotification" and
// "AppInstanceTerminatedNotification" ("AppInstanceIdKey": the bundle identifier as
// std::string) on the default notification center and announces every change through
// NotifyChanges. The static operations keep the process-wide list of application-audio
// sources, one per bundle identifier, and start and stop capture per application and mix.
//
// Threads: everything on the GUI thread (main queue); capture callbacks run on the kit's IO
// thread (see NVTSARKAudioSource).
#pragma once

#include "devices/NVTSARKAudioSource.h"
#include "devices/NVTSDeviceObserverBase.h"

#include <memory>
#include <string>
#include <vector>

class NVTSEngineConfigurationManager;

using NVTSARKAudioSourceList = std::vector<std::shared_ptr<NVTSARKAudioSource>>;

class NVTSDeviceObserverAppAudio : public NVTSDeviceObserverBase {
public:
    // The notification names and key (the system device manager observes them under these texts).
    static constexpr const char* AppInstanceLaunchedNotification = "AppInstanceLaunchedNotification";
    static constexpr const char* AppInstanceTerminatedNotification = "AppInstanceTerminatedNotification";
    static constexpr const char* AppInstanceIdKey = "AppInstanceIdKey";
    // What a successful activation answers.
    static constexpr const char* kActivationSucceeded = "9999";

    // The manager is not kept: nothing here reads it.
    explicit NVTSDeviceObserverAppAudio(NVTSEngineConfigurationManager* manager = nullptr);
    ~NVTSDeviceObserverAppAudio() override;

    NVAVResult Init() override;
    void Deinit() override;
    bool IsInitialized() override;
    std::string GetLastChangedBundleId() const;

    // The running applications that can be captured (regular ones, the one allowed accessory;
    // never this program), added to the list; a copy of the whole list.
    static NVTSARKAudioSourceList GetAppAudioSources();
    static std::shared_ptr<NVTSARKAudioSource> AppAudioForBundleIdentifier(const std::string& bundleIdentifier);
    // Registers the callback for the mix and starts capture: "9999", or empty when the
    // application does not run or capture cannot start.
    static std::string ActivateAppAudioDevice(const std::string& bundleIdentifier, ARKAudioReceivedCallback callback,
                                              void* context, std::string mixerID);
    static void RemoveAppAudioCallback(const std::string& bundleIdentifier, void* context, const std::string& mixerID);
    // Stops capture; the callbacks stay registered for the next activation.
    static void DeactivateAppAudioDevice(const std::string& bundleIdentifier);
    static void DeactiveAllAppAudioDevices();

    static int CopyImageData(const std::string& bundleIdentifier, void** out, int width, int height, bool resize);
    static int CopyImageDataFromBundleID(const std::string& bundleIdentifier, void** out, int width, int height,
                                         bool resize);
    static bool ImageExistsForBundleIdentifier(const std::string& bundleIdentifier);
    static bool IsAppInstalled(const std::string& bundleIdentifier);
    static bool UpdateIsInstalledFlag(const std::string& bundleIdentifier);
    static void UpdateIsInstalledFlagForAllAppAudioInputSelectors();
    // Launches the installed application; false when none is installed or the launch fails.
    static bool OpenApp(const std::string& bundleIdentifier);
    static std::string GetBundleIDOfFrontmostApplication();

    struct Private;

private:
    static bool HasActiveACEAppAudio();
    std::unique_ptr<Private> d;
};
