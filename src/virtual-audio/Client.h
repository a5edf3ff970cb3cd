#pragma once
// One client process of the driver, as the audio server reported it. Records are kept by
// Plugin under VirtualDevice::gStateMutex; a record found is held by shared reference.

#include "core-audio/AudioServerPlugIn.h"

#include <string>
#include <utility>
#include <vector>

namespace tva {

class Client {
public:
    Client(UInt32 clientID, pid_t processID);
    explicit Client(const AudioServerPlugInClientInfo* clientInfo);

    // UTF-8 text of the information's bundle identifier, empty when absent or not convertible.
    static std::string bundleIDFromClientInfo(const AudioServerPlugInClientInfo* clientInfo);

    bool isTessaro() const;
    bool isCoreAudioDaemon() const;
    // Same process only: takes a non-empty bundle identifier and a non-zero client ID.
    void updateWithClientInfo(const AudioServerPlugInClientInfo* clientInfo);

    // Device clients of the process: the record lives while any of them is registered.
    void addDeviceClient(AudioObjectID device, UInt32 clientID);
    void removeDeviceClient(AudioObjectID device, UInt32 clientID);
    size_t deviceClientCount() const { return mDeviceClients.size(); }
    bool hasClientID(UInt32 clientID) const;

    UInt32 clientID() const { return mClientID; }
    pid_t processID() const { return mProcessID; }
    const std::string& bundleID() const { return mBundleID; }

private:
    UInt32 mClientID = 0;
    pid_t mProcessID = 0;
    std::string mBundleID;
    std::vector<std::pair<AudioObjectID, UInt32>> mDeviceClients;
};

}  // namespace tva
