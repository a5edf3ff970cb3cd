/*
 * Keeps the identity of one client process and the list of its registrations with devices. Bundle
 * identifier text comes from the server's client information, both at construction and on later
 * updates, and the two identity tests compare it with fixed names. Registrations are pairs of
 * device and client ID, searched linearly. Nothing here takes a lock, so callers must hold the
 * state lock around changes.
 */
#include "virtual-audio/Client.h"

#include "virtual-audio/DriverLog.h"
#include "virtual-audio/PropertyData.h"

#include <algorithm>
#include <cassert>

namespace tva {

namespace {
const char* const kTessaroBundleID = "com.norvane.Tessaro";
const char* const kAudioDaemonBundleID = "com.apple.audio.coreaudiod";
}  // namespace

Client::Client(UInt32 clientID, pid_t processID) : mClientID(clientID), mProcessID(processID) {}

Client::Client(const AudioServerPlugInClientInfo* clientInfo)
    : mClientID(clientInfo ? clientInfo->mClientID : 0), mProcessID(clientInfo ? clientInfo->mProcessID : 0) {
    // Runs after the initialiser list has turned null information into zero IDs; the helper
    // accepts null too and gives empty text.
    std::string bundleID = bundleIDFromClientInfo(clientInfo);
    if (!bundleID.empty()) mBundleID = std::move(bundleID);
}

std::string Client::bundleIDFromClientInfo(const AudioServerPlugInClientInfo* clientInfo) {
    if (clientInfo == nullptr) return {};
    char pidText[16];
    CFStringRef bundleID = clientInfo->mBundleID;
    if (bundleID == nullptr) {
        TVA_LOG(Error, "bundle ID for process %s does not exist", privatePID(clientInfo->mProcessID, pidText));
        return {};
    }
    bool converted = false;
    std::string text = stringToUTF8(bundleID, &converted);
    if (!converted) TVA_LOG(Error, "could not get bundle ID for process %s", privatePID(clientInfo->mProcessID, pidText));
    return text;
}

bool Client::isTessaro() const { return !mBundleID.empty() && mBundleID == kTessaroBundleID; }

bool Client::isCoreAudioDaemon() const {
    // Process ID 0 counts as the daemon without a look at the bundle identifier.
    return mProcessID == 0 || (!mBundleID.empty() && mBundleID == kAudioDaemonBundleID);
}

void Client::updateWithClientInfo(const AudioServerPlugInClientInfo* clientInfo) {
    if (clientInfo == nullptr) return;
    // The process ID is what ties a record to its client and is not overwritten here; the check
    // disappears when NDEBUG is defined.
    assert(clientInfo->mProcessID == mProcessID && "clientInfo->mProcessID == mProcessID");
    std::string bundleID = bundleIDFromClientInfo(clientInfo);
    // Information without a usable bundle identifier leaves the known one in place.
    if (!bundleID.empty()) mBundleID = std::move(bundleID);
    if (clientInfo->mClientID != 0) mClientID = clientInfo->mClientID;
}

// Duplicates are kept, so a pair added twice needs two removals.
void Client::addDeviceClient(AudioObjectID device, UInt32 clientID) { mDeviceClients.emplace_back(device, clientID); }

void Client::removeDeviceClient(AudioObjectID device, UInt32 clientID) {
    auto it = std::find(mDeviceClients.begin(), mDeviceClients.end(), std::make_pair(device, clientID));
    if (it == mDeviceClients.end())  // unknown pairing: drop any one client of that device
        it = std::find_if(mDeviceClients.begin(), mDeviceClients.end(),
                          [device](const auto& p) { return p.first == device; });
    // At most one entry goes per call. With (5,1) and (5,2) stored, removing (5,9) finds no exact
    // pair and drops (5,1), which keeps the count in step with the removals.
    if (it != mDeviceClients.end()) mDeviceClients.erase(it);
}

bool Client::hasClientID(UInt32 clientID) const {
    // The record's own ID matches even when no device registration carries it.
    if (clientID == mClientID) return true;
    return std::any_of(mDeviceClients.begin(), mDeviceClients.end(),
                       [clientID](const auto& p) { return p.second == clientID; });
}

}  // namespace tva
