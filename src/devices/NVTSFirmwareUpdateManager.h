// The one entry point for firmware updates of our microphones: checks the image, runs one
// NVTSFirmwareUpdateOperation per update (at most one per input id at a time), turns their
// states into calls of the application's delegate, forwards their progress and drops an
// operation once it finished or failed. Also finds the image the program ships for a model.
//
// Threads: the manager runs on the main thread (the operations post to the main queue); hold it
// in a shared pointer, since the operations reach it through a weak reference. The static
// lookups run on any thread.
#pragma once

#include "devices/NVTSFirmwareUpdateOperation.h"
#include "devices/NVTSFirmwareVersion.h"
#include "device-support/NVAVResult.h"

#include <memory>
#include <string>
#include <vector>

class NVTSUSBMicrophone;
class NVTSUSBSettingsReader;

// Implemented by the application; called on the main thread with the update's input id.
class NVTSFirmwareUpdateDelegateInterface {
public:
    virtual void firmwareUpdateManagerDidStartUpdate(const std::string& inputID) = 0;
    virtual void firmwareUpdateManagerDidFinishUpdate(const std::string& inputID) = 0;
    virtual void firmwareUpdateManagerDidFailUpdate(const std::string& inputID) = 0;
    virtual void firmwareUpdateDidChangeProgress(const std::string& inputID, NVTSDfuState state, int progress) = 0;
    // The chosen image was refused (not an image for this model, or a Mini image over 64 KiB).
    virtual void firmwareUpdateManagerWrongFileFormat(const std::string& inputID) = 0;
    virtual ~NVTSFirmwareUpdateDelegateInterface() = default;
};

// "Idle", "Initializing", ..., "Failed"; an empty text for other values.
std::string ToString(NVTSDfuState state);

class NVTSFirmwareUpdateManager : public std::enable_shared_from_this<NVTSFirmwareUpdateManager> {
public:
    // Without a sleep function the operations' workers sleep for real.
    explicit NVTSFirmwareUpdateManager(std::shared_ptr<NVTSUSBSettingsReader> settingsReader,
                                       NVTSFirmwareUpdateOperation::SleepFunction sleep = nullptr);
    virtual ~NVTSFirmwareUpdateManager() = default;

    // Empty when no microphone of the id is connected, the image is refused or missing, or an
    // update of the id is still running. An empty path takes the image shipped for the model.
    virtual std::shared_ptr<NVTSFirmwareUpdateOperation> startFirmwareUpdateForInput(const std::string& inputID,
                                                                                     const std::string& firmwarePath);
    // A refused image is reported through firmwareUpdateManagerWrongFileFormat.
    bool validateFirmwareFileForInput(const std::string& inputID, const std::string& firmwarePath);
    // Also for a microphone stuck in DFU mode ("BrokenUSBDevice", empty path).
    std::shared_ptr<NVTSFirmwareUpdateOperation> startFirmwareUpdateForMicrophoneInterface(
        std::shared_ptr<NVTSUSBMicrophone> microphone, const std::string& inputID, const std::string& firmwarePath);
    void postOperationStateChangeToDelegate(const std::string& inputID, NVTSDfuState state);
    void removeOperationForInputID(const std::string& inputID);
    virtual bool hasRunningOperations() const;
    // "dfu" or "rfw" for the model of the connected microphone; empty when none.
    virtual std::string getFirmwareExtensionForInput(const std::string& hardwareID);

    // Sets path to the image of the product (the Cirro Mini's: the first ".rfw" file of the
    // folder in name order); leaves it as passed when the product has no image. Ok when a file
    // exists at path afterwards, else ErrNotFound.
    static NVAVResult GetFirmwarePathForDevice(NorvaneUSBProductID productID, std::string& path);

    std::shared_ptr<NVTSFirmwareUpdateDelegateInterface> delegate;

private:
    // The main bundle's resource folder, with a trailing "/"; empty without a main bundle.
    static std::string GetResourceFolder();
    // The image is one this microphone may take.
    static bool IsFileAcceptable(const NVTSUSBMicrophone& microphone, const std::string& path);

    std::shared_ptr<NVTSUSBSettingsReader> settingsReader;
    std::vector<std::shared_ptr<NVTSFirmwareUpdateOperation>> operations;
    NVTSFirmwareUpdateOperation::SleepFunction sleep;
};
