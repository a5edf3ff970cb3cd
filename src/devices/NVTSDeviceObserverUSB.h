// The USB device observer: follows our USB devices (vendor 0x4E56) as they come and go through
// IOKit matching notifications, keeps one microphone object per connected microphone or
// interface (audio and DFU mode), answers the queries of the settings reader, writer and main
// window, and tells the application, on the main dispatch queue, when the presence of a DFU-mode
// device or of an unsupported microphone of ours changes.
//
// Threads: create and destroy it on the GUI thread; the notifications and with them every
// rebuild arrive on that thread's run loop (default mode). The queries may come from any thread
// (the polling queue): they take the device-list mutex for their scan and return copies. A
// rebuild holds the device-list mutex and takes a microphone's settings lock under it, so never
// query the observer while holding a microphone's settings lock. The callbacks never run under
// the mutex: each runs later in its own block on the main queue, and not after the observer went.
#pragma once

#include "devices/NVTSDeviceObserverUSBBase.h"
#include "device-support/NVAVResult.h"
#include "iokit/IOKitLib.h"

#include <functional>
#include <memory>

class NVTSDeviceObserverUSB : public NVTSDeviceObserverUSBBase {
public:
    // Arms the notifications; the list is complete when the constructor returns.
    NVTSDeviceObserverUSB();
    ~NVTSDeviceObserverUSB() override;

    // 1, or -1 when no IOKit port can be had.
    NVAVResult ArmDeviceNotifications();
    // 1 when both notifications of the product id were registered, -1 otherwise.
    NVAVResult ArmNotificationsForDeviceWithID(int productID, int vendorID);
    // Lists the connected devices again with new objects; a device listed before (same serial,
    // location and product id) hands its settings images and flags to its new object.
    void rebuildDeviceList();

    bool IsAnyMicrophoneConnected() override;
    bool IsAnyAudioMicrophoneConnected() override;
    bool IsAnyDFUMicrophoneConnected() override;
    std::vector<std::string> GetIDsOfConnectedNorvaneMicrophones() override;
    std::shared_ptr<NVTSUSBMicrophone> GetFirstDFUMicrophoneInterface() override;
    // The first microphone whose serial number is a whole colon-separated piece of the hardware
    // id; a microphone without a serial number matches nothing.
    std::shared_ptr<NVTSUSBMicrophone> GetMicrophoneInterfaceWithHardwareID(const std::string& hardwareID) override;
    bool isUnknownDeviceAMicrophone(const NVAVDeviceID1& deviceID) override;

    // GUI thread.
    virtual void SetDFUMicrophonesChangedCallback(std::function<void()> callback);
    virtual void SetUnsupportedMicrophonesChangedCallback(std::function<void()> callback);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

extern "C" {
// IOKit matching callbacks (reference constant: the observer).
void MicrophoneAdded(void* refCon, io_iterator_t iterator);
void MicrophoneRemoved(void* refCon, io_iterator_t iterator);
}
