// One firmware update of one of our microphones over DFU 1.1: the microphone detaches into its
// DFU mode, the DFU-mode device at the same USB location is opened, the image goes down in
// blocks while the device's status is polled, and the update waits until the device has left
// DFU mode and the microphone is back. State and progress reach the owner on the main queue.
//
// The image is read whole when the update starts; a ".dfu" image must carry an intact DFU
// suffix naming this model (the Cirro Mini's ".rfw" image is sent whole). Every wait is bounded.
//
// Threads: construction, the setters and StartFirmwareUpdate on the main thread; the work runs
// on a worker of the global queue; the callbacks run on the main queue. The getters may be
// called from any thread. Always held by a shared pointer: the worker and every posted call
// keep the operation alive until they have finished.
#pragma once

#include "device-support/NVAVResult.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NVTSUSBMicrophone;

enum NVTSDfuState : int32_t {
    NVTSDfuStateIdle = 0,
    NVTSDfuStateInitializing = 1,
    NVTSDfuStateEnteringDFUMode = 2,
    NVTSDfuStateInProgress = 3,
    NVTSDfuStateEnteringAppMode = 4,
    NVTSDfuStateFinished = 5,
    NVTSDfuStateFailed = 6,
};

class NVTSFirmwareUpdateOperation : public std::enable_shared_from_this<NVTSFirmwareUpdateOperation> {
public:
    using StateChangeCallback = std::function<void(const std::string& inputID, NVTSDfuState state)>;
    using ProgressCallback = std::function<void(const std::string& inputID, NVTSDfuState state, int progress)>;
    // The worker's waits; tests pass one that returns at once.
    using SleepFunction = std::function<void(uint32_t milliseconds)>;

    // Limits of the waits: the DFU-mode device's appearance, the status polls of one block, the
    // device's return to dfuIDLE after the download, the microphone's return.
    static constexpr int kOpenAttempts = 50;
    static constexpr uint32_t kBlockStatusLimitMs = 10000;
    static constexpr uint32_t kIdleWaitLimitMs = 30000;
    static constexpr int kMicrophonePasses = 50;

    // Without a sleep function the worker sleeps for real.
    NVTSFirmwareUpdateOperation(std::shared_ptr<NVTSUSBMicrophone> microphone, std::string inputID,
                                std::string firmwarePath, SleepFunction sleep = nullptr);
    virtual ~NVTSFirmwareUpdateOperation();
    NVTSFirmwareUpdateOperation(const NVTSFirmwareUpdateOperation&) = delete;
    NVTSFirmwareUpdateOperation& operator=(const NVTSFirmwareUpdateOperation&) = delete;

    // Once. Ok when the worker was started; ErrCouldNotOpenFile for an image that cannot be read
    // whole, ErrInvalidFormat for a refused image, -18 without a device. Failures post state 6.
    virtual NVAVResult StartFirmwareUpdate();
    virtual int GetFirmwareUpdateProgress();
    virtual NVTSDfuState GetDfuState();
    // Until state 5 or 6 (Idle included).
    virtual bool IsRunning() const;
    virtual void SetStateChangeCallback(StateChangeCallback callback);
    virtual void SetProgressCallback(ProgressCallback callback);
    virtual const std::string& GetInputID() const;

    // The image may be sent to this microphone: a Mini image of at most 64 KiB, else an intact
    // DFU suffix naming the model's application or DFU id.
    static bool IsImageAcceptable(const NVTSUSBMicrophone& microphone, const std::vector<uint8_t>& image);
    // The model's product id in application mode and in DFU mode.
    static uint16_t ApplicationProductID(uint16_t productID);
    static uint16_t DFUProductID(uint16_t productID);

private:
    struct DeviceBlock;

    void advanceState(NVTSDfuState state);
    void UpdateProgress(int progress);
    void Run(bool alreadyInDFUMode, uint32_t locationID);
    NVAVResult DetachMicInterface();
    NVAVResult OpenDFUInterface(uint32_t locationID);
    NVAVResult DownloadFirmwareToDFUInterface(bool cirroMini);
    NVAVResult WaitForDFUIdle(bool underLock);
    NVAVResult WaitForDFUDeviceDisconnect();
    void WaitForMicInterface(uint32_t locationID);
    void Sleep(uint32_t milliseconds);

    StateChangeCallback stateChangeCallback;
    ProgressCallback progressCallback;
    std::unique_ptr<DeviceBlock> device;
    std::atomic<NVTSDfuState> state{NVTSDfuStateIdle};
    int progress = 0;
    std::shared_ptr<NVTSUSBMicrophone> microphone;
    std::string inputID;
    std::string firmwarePath;
    std::vector<uint8_t> image;
    SleepFunction sleep;
};
