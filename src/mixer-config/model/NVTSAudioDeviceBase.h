// The plain record the platform device layer fills for every audio device it enumerates.
// Threads: filled where the device layer enumerates, then copied by value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Engine enumerations of the AV engine (transport: 1 virtual, 2 other; terminal: 0 none,
// 1 speaker, 2 headphones, 3 microphone, 4 headphone output of our USB microphones, 5
// application audio). Declared opaquely so that the engine's own definition stays the only one.
enum NVAVAudioTransportType : int32_t;
enum NVAVAudioTerminalType : int32_t;

class NVTSAudioDeviceBase {
public:
    std::string GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    std::string GetDevicePath() const { return mDevicePath; }
    void SetDevicePath(const std::string& path) { mDevicePath = path; }
    void SetHardwareId(const std::string& hardwareId) { mHardwareId = hardwareId; }
    uint32_t GetVendorId() const { return mVendorId; }
    void SetVendorId(uint32_t vendorId) { mVendorId = vendorId; }
    uint32_t GetProductId() const { return mProductId; }
    void SetProductId(uint32_t productId) { mProductId = productId; }
    int64_t GetFWVersion() const { return mFWVersion; }
    void SetFWVersion(int64_t version) { mFWVersion = version; }
    NVAVAudioTransportType GetTransportType() const { return mTransportType; }
    void SetTransportType(NVAVAudioTransportType type) { mTransportType = type; }
    NVAVAudioTerminalType GetTerminalType() const { return mTerminalType; }
    void SetTerminalType(NVAVAudioTerminalType type) { mTerminalType = type; }

    std::string mName;
    std::string mDevicePath;
    // The device's unique identifier; the record standing for the system default output
    // carries the identifier followed by "@@SystemDefaultDevice@@".
    std::string mHardwareId;
    uint32_t mVendorId = 0;
    uint32_t mProductId = 0;
    int64_t mFWVersion = 0;
    NVAVAudioTransportType mTransportType = NVAVAudioTransportType(0);
    NVAVAudioTerminalType mTerminalType = NVAVAudioTerminalType(0);
    bool mIsSystemDefaultDevice = false;
};

using NVTSAudioDeviceBaseList = std::vector<NVTSAudioDeviceBase>;
