// The platform-neutral part of the USB device observer: which product ids of ours are
// microphones (role 1; every other id role 0), the handling of one discovered device, the
// normalisation of legacy serial numbers and the slow-operation log the microphone objects share.
//
// Threads: the role table and the unsupported flag change only inside the platform class's
// rebuilds, under its device-list mutex; the queries are the platform class's.
#pragma once

#include "device-support/NVAVDeviceID1.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class NVAVSlowLog;
class NVTSUSBMicrophone;

class NVTSDeviceObserverUSBBase {
public:
    NVTSDeviceObserverUSBBase();
    virtual ~NVTSDeviceObserverUSBBase();
    NVTSDeviceObserverUSBBase(const NVTSDeviceObserverUSBBase&) = delete;
    NVTSDeviceObserverUSBBase& operator=(const NVTSDeviceObserverUSBBase&) = delete;

    virtual bool IsAnyMicrophoneConnected() = 0;       // DFU-mode devices count
    virtual bool IsAnyAudioMicrophoneConnected() = 0;  // some device not in DFU mode
    virtual bool IsAnyDFUMicrophoneConnected() = 0;
    virtual std::vector<std::string> GetIDsOfConnectedNorvaneMicrophones() = 0;
    virtual std::shared_ptr<NVTSUSBMicrophone> GetFirstDFUMicrophoneInterface() = 0;
    virtual std::shared_ptr<NVTSUSBMicrophone> GetMicrophoneInterfaceWithHardwareID(const std::string& hardwareID) = 0;

    // Every product id of the role table, ascending (ids added by lookups included).
    virtual std::vector<int> getProductIDsToObserve();
    // The role of the id's product id; an id not in the table is added with role 0.
    virtual int getRoleForDevice(const NVAVDeviceID1& deviceID);
    // Role 1: create() makes and lists the microphone object. Role 0: a device that looks like a
    // microphone marks an unsupported microphone as connected.
    virtual void handleDiscoveredDevice(const NVAVDeviceID1& deviceID, const std::string& serialNumber,
                                        const std::function<void()>& create);
    virtual bool isUnknownDeviceAMicrophone(const NVAVDeviceID1& deviceID);
    // A device of ours that looks like a microphone of a model this version does not support is
    // connected. Set by the rebuilds on the GUI thread's run loop; read there.
    bool IsUnsupportedMicrophoneConnected() const { return unsupportedMicrophoneConnected; }

    // A 14-character serial ending in "--" comes back as its first 12 characters.
    static std::string RestoreLegacySerialNumber(const std::string& serialNumber);

protected:
    bool unsupportedMicrophoneConnected = false;
    std::map<int, int> roles;
    std::shared_ptr<NVAVSlowLog> slowLog;
};
