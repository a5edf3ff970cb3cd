// Asks the user to install (or finish installing) the capture kit's audio engine that
// application capture needs, and installs it with mixing paused.
// Threads: GUI thread; the installation itself runs on a global dispatch queue.
#pragma once

#include <functional>
#include <memory>

class NVTSAudioEngineInterface;

class NVTSACESDKUIHelper {
public:
    // Posts the prompt to the main queue and returns; it runs after the current event.
    static void ShowAlertAndInstallSDKDelayed();
    // The prompt itself: nothing for a usable kit, the instructions box when it is installed
    // but not authorised, the install box when it is missing.
    static void ShowAlertAndInstallSDK();
    // Stops mixing, 2 s later installs on a worker that holds the engine, and 2 s after the
    // installer returns starts mixing on the main queue. Nothing without an engine.
    static void InstallSDKOnBackgroundThread();
    static void InstallSDKOnBackgroundThread(std::shared_ptr<NVTSAudioEngineInterface> engine);
    // Where the engine comes from (the program sets it to its controller's engine).
    static void SetAudioEngineProvider(std::function<std::shared_ptr<NVTSAudioEngineInterface>()> provider);
    // The installer help link, without a language, in the default browser.
    static void OpenInstructionURL();
};
