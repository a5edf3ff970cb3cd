/*
 * Answers the audio server's property calls for the plug-in object and keeps the registry of
 * client processes. addClient and removeClient maintain the records, and the lookups turn a
 * process or client ID into the record that decides visibility and identity. After construction
 * the registry is read and changed under the recursive state mutex, which the public methods take
 * themselves. Get, set, size and settable calls pass a shared argument check before the selector
 * is considered. A new selector has to go into isPluginSelector and into both the size and the
 * data switch, or the answers disagree.
 */
#include "virtual-audio/Plugin.h"

#include "virtual-audio/Box.h"
#include "virtual-audio/Client.h"
#include "virtual-audio/Device.h"
#include "virtual-audio/DriverLog.h"
#include "virtual-audio/PropertyData.h"
#include "virtual-audio/VirtualDevice.h"

#include <algorithm>
#include <unistd.h>

namespace tva {

namespace {
const char* const kNotThePlugIn = "not the plug-in object";
}

Plugin::Plugin(AudioObjectID objectID, const char* bundleID, const char* manufacturer)
    : mObjectID(objectID), mBundleID(bundleID), mManufacturer(manufacturer) {
    // The first record stands for the audio server itself and is never removed.
    mClients.push_back(std::make_shared<Client>(0, 0));
}

// Both copy functions create a new CFString on each call, which the caller has to release.
CFStringRef Plugin::copyBundleID() const { return createString(mBundleID); }
CFStringRef Plugin::copyManufacturer() const { return createString(mManufacturer); }

// The caller must hold the state mutex. At most one record can match, because addClient looks here
// before it adds one; null means the process is not registered.
std::shared_ptr<Client> Plugin::findLocked(pid_t processID) const {
    for (const auto& client : mClients)
        if (client->processID() == processID) return client;
    return nullptr;
}

// A process that uses two devices keeps one record: the first call creates it, the second finds it
// by process ID and refreshes it, and each call registers its own device and client ID pair.
void Plugin::addClient(const AudioServerPlugInClientInfo* clientInfo, AudioObjectID device) {
    if (clientInfo == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
    char pidText[16];
    std::shared_ptr<Client> client = findLocked(clientInfo->mProcessID);
    if (client) {
        TVA_DBG("will update client for process %s", privatePID(clientInfo->mProcessID, pidText));
        client->updateWithClientInfo(clientInfo);
    } else {
        TVA_DBG("will add new client for process %s", privatePID(clientInfo->mProcessID, pidText));
        client = std::make_shared<Client>(clientInfo);
        mClients.push_back(client);
    }
    client->addDeviceClient(device, clientInfo->mClientID);
}

void Plugin::removeClient(const AudioServerPlugInClientInfo* clientInfo, AudioObjectID device) {
    if (clientInfo == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
    // The search starts at the second record, so the audio server's own entry cannot be erased.
    // The constructor's record keeps the vector non-empty, which makes begin() + 1 valid.
    auto it = std::find_if(mClients.begin() + 1, mClients.end(), [clientInfo](const auto& c) {
        return c->processID() == clientInfo->mProcessID;
    });
    if (it == mClients.end()) return;
    (*it)->removeDeviceClient(device, clientInfo->mClientID);
    if ((*it)->deviceClientCount() > 0) return;  // the process still uses other devices
    char pidText[16];
    TVA_DBG("will remove client for process %s", privatePID(clientInfo->mProcessID, pidText));
    mClients.erase(it);
}

// A registered record wins; only when there is none does the host's own process ID fall back to
// the record for process 0. The result is weak and can expire once removeClient drops the record,
// so callers have to lock it and test for null.
std::weak_ptr<Client> Plugin::clientForProcessID(pid_t processID) const {
    std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
    char pidText[16];
    if (auto client = findLocked(processID)) return client;
    if (processID == getpid()) {
        TVA_DBG("client is host (coreaudiod) %s", privatePID(processID, pidText));
        return findLocked(0);
    }
    TVA_LOG(Error, "could not find client for %s", privatePID(processID, pidText));
    return {};
}

std::weak_ptr<Client> Plugin::clientForInfo(const AudioServerPlugInClientInfo* clientInfo) const {
    if (clientInfo == nullptr) return {};
    return clientForProcessID(clientInfo->mProcessID);
}

// An unregistered process sees no device. Otherwise an even index marks an Out device, shown to
// the GUI program only, and an odd index a device shown to the other programs only. For index 4
// the GUI program gives true == true, so 0 (visible), and another program true == false, so 1
// (hidden); index 5 reverses both.
UInt32 Plugin::isDeviceHiddenForClient(const Device& device, pid_t processID) const {
    std::shared_ptr<Client> client = clientForProcessID(processID).lock();
    if (!client) return 1;
    if (client->isCoreAudioDaemon()) return 0;
    const bool outDevice = device.index() % 2 == 0;
    return outDevice == client->isTessaro() ? 0 : 1;
}

bool Plugin::isTessaroClientID(UInt32 clientID) const {
    std::lock_guard<std::recursive_mutex> lock(VirtualDevice::stateMutex());
    for (const auto& client : mClients)
        if (client->processID() != 0 && client->hasClientID(clientID)) return client->isTessaro();
    return false;
}

namespace {

bool isPluginSelector(AudioObjectPropertySelector selector) {
    switch (selector) {
    case kAudioObjectPropertyBaseClass:
    case kAudioObjectPropertyClass:
    case kAudioObjectPropertyOwner:
    case kAudioObjectPropertyManufacturer:
    case kAudioObjectPropertyOwnedObjects:
    case kAudioPlugInPropertyBoxList:
    case kAudioPlugInPropertyDeviceList:
    case kAudioPlugInPropertyTranslateUIDToBox:
    case kAudioPlugInPropertyTranslateUIDToDevice:
    case kAudioPlugInPropertyResourceBundle: return true;
    default: return false;
    }
}

// The box comes first, then the devices. The size and the data query both build their list here,
// so they agree as long as the state does not change in between: an acquired box and three devices
// make 4 IDs, or 16 bytes.
std::vector<AudioObjectID> ownedObjects(AudioObjectID boxID) {
    std::vector<AudioObjectID> ids;
    if (VirtualDevice::isBoxAcquired()) ids.push_back(boxID);
    for (AudioObjectID id : VirtualDevice::deviceList()) ids.push_back(id);
    return ids;
}

}  // namespace

// Only the selector decides; scope and element are not looked at.
bool Plugin::hasPlugInProperty(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address) const {
    if (address == nullptr || objectID != mObjectID) return false;
    return isPluginSelector(address->mSelector);
}

OSStatus Plugin::isPlugInPropertySettable(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                          Boolean* outIsSettable) const {
    // This has to come first: it ensures that address and outIsSettable are not null before they
    // are dereferenced. It also means that a wrong object ID is reported ahead of an unknown
    // selector.
    if (OSStatus status = checkQuery(address, outIsSettable, objectID == mObjectID, kNotThePlugIn)) return status;
    if (!isPluginSelector(address->mSelector)) return kAudioHardwareUnknownPropertyError;
    *outIsSettable = false;
    return kAudioHardwareNoError;
}

OSStatus Plugin::getPlugInPropertyDataSize(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                           UInt32, const void*, UInt32* outDataSize) const {
    if (OSStatus status = checkQuery(address, outDataSize, objectID == mObjectID, kNotThePlugIn)) return status;
    // The box is held weakly, so it may be gone; its ID then counts as 0 below.
    const auto box = mBox.lock();
    switch (address->mSelector) {
    case kAudioObjectPropertyBaseClass:
    case kAudioObjectPropertyClass:
    case kAudioObjectPropertyOwner:
    case kAudioPlugInPropertyBoxList:
    case kAudioPlugInPropertyTranslateUIDToBox:
    case kAudioPlugInPropertyTranslateUIDToDevice: *outDataSize = sizeof(AudioObjectID); break;
    case kAudioObjectPropertyManufacturer:
    case kAudioPlugInPropertyResourceBundle: *outDataSize = sizeof(CFStringRef); break;
    case kAudioObjectPropertyOwnedObjects:
        *outDataSize = UInt32(ownedObjects(box ? box->objectID() : 0).size() * sizeof(AudioObjectID));
        break;
    // The size is 0 while the box is not acquired, matching the empty list that
    // getPlugInPropertyData returns in that state.
    case kAudioPlugInPropertyDeviceList:
        *outDataSize =
            VirtualDevice::isBoxAcquired() ? UInt32(VirtualDevice::deviceList().size() * sizeof(AudioObjectID)) : 0;
        break;
    default: return kAudioHardwareUnknownPropertyError;
    }
    return kAudioHardwareNoError;
}

OSStatus Plugin::getPlugInPropertyData(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                       UInt32 qualifierSize, const void* qualifier, UInt32 dataSize,
                                       UInt32* outDataSize, void* outData) const {
    if (OSStatus status = checkGet(address, outDataSize, outData, objectID == mObjectID, kNotThePlugIn)) return status;
    const auto box = mBox.lock();
    const AudioObjectID boxID = box ? box->objectID() : 0;
    switch (address->mSelector) {
    case kAudioObjectPropertyBaseClass:
        return writeValue(dataSize, outDataSize, outData, AudioClassID(kAudioObjectClassID),
                          "not enough space for the return value of kAudioObjectPropertyBaseClass for the plug-in");
    case kAudioObjectPropertyClass:
        return writeValue(dataSize, outDataSize, outData, AudioClassID(kAudioPlugInClassID),
                          "not enough space for the return value of kAudioObjectPropertyClass for the plug-in");
    case kAudioObjectPropertyOwner:
        return writeValue(dataSize, outDataSize, outData, AudioObjectID(kAudioObjectUnknown),
                          "not enough space for the return value of kAudioObjectPropertyOwner for the plug-in");
    case kAudioObjectPropertyManufacturer: {
        // writeValue makes the same size test, but only after its argument, a new CFString,
        // exists; testing here first keeps a refused call from leaking it. On success the
        // reference passes to the caller.
        if (dataSize < sizeof(CFStringRef)) {
            TVA_ERR("not enough space for the return value of kAudioObjectPropertyManufacturer for the plug-in");
            return kAudioHardwareBadPropertySizeError;
        }
        return writeValue(dataSize, outDataSize, outData, copyManufacturer(), "");
    }
    // A short buffer truncates the list instead of failing: with room for 10 bytes, two IDs are
    // written and the size is reported as 8.
    case kAudioObjectPropertyOwnedObjects: return writeIDList(dataSize, outDataSize, outData, ownedObjects(boxID));
    case kAudioPlugInPropertyBoxList:
        // Treated as a list, so too little room means zero entries and success, where the
        // single-value properties return a size error.
        if (dataSize < sizeof(AudioObjectID)) {
            *outDataSize = 0;
            return kAudioHardwareNoError;
        }
        return writeValue(dataSize, outDataSize, outData, boxID, "");
    case kAudioPlugInPropertyDeviceList:
        if (!VirtualDevice::isBoxAcquired()) {
            *outDataSize = 0;
            return kAudioHardwareNoError;
        }
        return writeIDList(dataSize, outDataSize, outData, VirtualDevice::deviceList());
    case kAudioPlugInPropertyTranslateUIDToBox:
    case kAudioPlugInPropertyTranslateUIDToDevice: {
        const bool toBox = address->mSelector == kAudioPlugInPropertyTranslateUIDToBox;
        if (dataSize < sizeof(AudioObjectID)) {
            TVA_ERR(toBox ? "not enough space for the return value of kAudioPlugInPropertyTranslateUIDToBox"
                          : "not enough space for the return value of kAudioPlugInPropertyTranslateUIDToDevice");
            return kAudioHardwareBadPropertySizeError;
        }
        if (qualifierSize != sizeof(CFStringRef)) {
            TVA_ERR(toBox ? "the qualifier is the wrong size for kAudioPlugInPropertyTranslateUIDToBox"
                          : "the qualifier is the wrong size for kAudioPlugInPropertyTranslateUIDToDevice");
            return kAudioHardwareBadPropertySizeError;
        }
        if (qualifier == nullptr) {
            TVA_ERR(toBox ? "no qualifier for kAudioPlugInPropertyTranslateUIDToBox"
                          : "no qualifier for kAudioPlugInPropertyTranslateUIDToDevice");
            return kAudioHardwareBadPropertySizeError;
        }
        // The qualifier points to a CFStringRef, not to the characters. The reference is copied
        // out without being retained, so it still belongs to the caller and is not released here.
        CFStringRef uid = nullptr;
        std::memcpy(&uid, qualifier, sizeof uid);
        // With the box gone, a box UID translates to 0, and the call still succeeds.
        AudioObjectID found = toBox ? (box ? box->objectIDForBoxUID(uid) : 0) : VirtualDevice::objectIDForDeviceUID(uid);
        return writeValue(dataSize, outDataSize, outData, found, "");
    }
    case kAudioPlugInPropertyResourceBundle:
        // As for the manufacturer, the size is tested before the string is created, so that a
        // refusal leaves nothing to release.
        if (dataSize < sizeof(CFStringRef)) {
            TVA_ERR("not enough space for the return value of kAudioPlugInPropertyResourceBundle");
            return kAudioHardwareBadPropertySizeError;
        }
        return writeValue(dataSize, outDataSize, outData, createString(""), "");
    default: return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus Plugin::setPlugInPropertyData(AudioObjectID objectID, pid_t, const AudioObjectPropertyAddress* address,
                                       UInt32, const void*, UInt32, const void*, UInt32* outNumberPropertiesChanged,
                                       AudioObjectPropertyAddress outChanged[2]) {
    // Missing pointers and a wrong object ID get their own errors before the general refusal
    // below.
    if (OSStatus status = checkSet(address, outNumberPropertiesChanged, outChanged, objectID == mObjectID, kNotThePlugIn))
        return status;
    return kAudioHardwareUnknownPropertyError;  // nothing of the plug-in object is settable
}

}  // namespace tva
