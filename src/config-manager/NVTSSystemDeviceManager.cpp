/*
 * Lists the audio inputs and outputs that the configuration can use and passes their changes on to
 * the configuration manager. Two observers post to the notification centre; the handlers
 * registered here first mark the affected cached lists as out of date and then call the
 * configuration manager. Queries refill a list from the device enumeration or the app audio
 * sources when its flag is false, and otherwise answer from the cache. SetAvailableDevices can
 * fill all lists directly instead. The configuration manager is held as a plain pointer and may be
 * null, in which case changes only affect the caches.
 */
#include "config-manager/NVTSSystemDeviceManager.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSARKAudioSource.h"
#include "devices/NVTSAudioDevice.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "devices/NVTSDeviceObserverSystemAudio.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <cctype>
#include <regex>

NPL_DBG_MODULE("NVTSSystemDeviceManager");

const char* const NVTSSystemDeviceManager::AppInstanceLaunchedNotification =
    NVTSDeviceObserverAppAudio::AppInstanceLaunchedNotification;
const char* const NVTSSystemDeviceManager::AppInstanceTerminatedNotification =
    NVTSDeviceObserverAppAudio::AppInstanceTerminatedNotification;
const char* const NVTSSystemDeviceManager::AppInstanceIdKey = NVTSDeviceObserverAppAudio::AppInstanceIdKey;

// One list shared by all instances, held in lower case as setBlacklistedApps stores it.
std::vector<std::string> NVTSSystemDeviceManager::mBlacklistedApps;

namespace {

using O = NVTSDeviceObserverSystemAudio;

std::string lowerCased(std::string text)
{
    // The cast matters for bytes above 127: where char is signed they would be negative, and
    // std::tolower is undefined for such values.
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

NVTSAudioOutputTerminalType mappedTerminalType(NVAVAudioTerminalType terminalType)
{
    // Values 2 to 5 move down by one to 1 to 4, and anything outside that range becomes 0. So 3
    // gives 2, while 1 and 6 both give 0.
    const int value = int(terminalType);
    return value >= 2 && value <= 5 ? NVTSAudioOutputTerminalType(value - 1) : NVTSAudioOutputTerminalType(0);
}

bool transportMatches(const NVTSAudioDeviceBase& record, NVTSEngineItemType itemType)
{
    // Application audio does not get here, because GetAvailableInputs takes it from the app
    // sources. The default case therefore serves the internal devices, whose transport value is 0.
    const int transport = int(record.mTransportType);
    switch (itemType) {
    case NVTSEngineItemTypeSystemDevice: return transport == 2;
    case NVTSEngineItemTypeVirtualDevice: return transport == 1;
    default: return transport == 0;
    }
}

// The loop-back devices our mixes play into: their input sides carry the mixes' own sound and
// are never offered back as inputs.
bool isOwnLoopBackDevice(const std::string& identifier)
{
    for (const char* outputUID : {NVTSSharedNames::kStreamOutputUID, NVTSSharedNames::kMicrophoneFXOutputUID}) {
        const std::string output(outputUID);
        // The last three characters are cut off, so a UID of 20 characters has a base of 17. Both
        // forms are compared, since a device may be listed under either.
        const std::string base = output.substr(0, output.size() - 3);  // the pair's UID base
        if (identifier == output || identifier == base)
            return true;
    }
    return identifier == NVTSSharedNames::kAggregateOutputUID;
}

std::vector<std::string> hardwareIds(const NVTSAudioDeviceBaseList& records)
{
    // The configuration manager is told identifiers only, in the order in which the notification
    // listed the devices.
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const auto& record : records)
        ids.push_back(record.mHardwareId);
    return ids;
}

}  // namespace

NVTSSystemDeviceManager::NVTSSystemDeviceManager(NVTSEngineConfigurationManager* configurationManager)
    : mConfigurationManager(configurationManager)
{
    // The observer is initialised before the handlers are registered, so nothing posted during
    // Init reaches this half-built object. The app observer below follows the same order.
    mSystemAudioObserver = std::make_unique<NVTSDeviceObserverSystemAudio>();
    (void)mSystemAudioObserver->Init();
    setupDeviceAudioNotifications();
    mAppAudioObserver = std::make_unique<NVTSDeviceObserverAppAudio>(configurationManager);
    (void)mAppAudioObserver->Init();
    setupAppAudioNotifications();
}

NVTSSystemDeviceManager::~NVTSSystemDeviceManager()
{
    // The handlers capture this, so they have to leave the centre before the object goes. Each
    // registration is removed by the name and the position that addObserver returned, which is why
    // both are kept.
    auto center = NVTSNotificationCenter::defaultNotificationCenter();
    for (auto& [name, position] : mObserverRegistrations)
        center->removeObserver(name, position);
    mObserverRegistrations.clear();
    mSystemAudioObserver.reset();
    mAppAudioObserver.reset();
}

void NVTSSystemDeviceManager::setupDeviceAudioNotifications()
{
    NPL_INF("NVTSSystemDeviceManager::setupDeviceAudioNotifications()");
    auto center = NVTSNotificationCenter::defaultNotificationCenter();
    using ListHandler = void (NVTSSystemDeviceManager::*)(const NVTSAudioDeviceBaseList&, bool);
    // Each row pairs a notification with the method that handles it. The names are kept as
    // pointers, which lets the loop tell rows apart by address.
    const std::pair<const std::string*, ListHandler> listHandlers[] = {
        {&O::SystemAudioInputsAddedNotification, &NVTSSystemDeviceManager::systemDidAddDeviceAudioInputs},
        {&O::SystemAudioInputsRemovedNotification, &NVTSSystemDeviceManager::systemDidRemoveDeviceAudioInputs},
        {&O::SystemAudioOutputsAddedNotification, &NVTSSystemDeviceManager::systemDidAddDeviceAudioOutputs},
        {&O::SystemAudioOutputsRemovedNotification, &NVTSSystemDeviceManager::systemDidRemoveDeviceAudioOutputs},
    };
    for (const auto& [name, handler] : listHandlers) {
        const bool inputs = name == &O::SystemAudioInputsAddedNotification ||
                            name == &O::SystemAudioInputsRemovedNotification;
        // Input and output notifications carry their device list under different keys. The key and
        // the method pointer are copied for the handler, which outlives this table and the loop
        // variables.
        const std::string key = inputs ? O::SystemAudioInputsKey : O::SystemAudioOutputsKey;
        const ListHandler h = handler;
        mObserverRegistrations.emplace_back(
            *name, center->addObserver(*name, [this, key, h](const NVTSNotificationUserInfo& info) {
                // A notification without a list of the expected type under this key is dropped,
                // and the caches stay as they are.
                const auto* list = NVTSNotificationUserInfoValue<NVTSAudioDeviceBaseList>(info, key);
                if (!list)
                    return;
                if (mIgnoringDeviceChanges) {
                    // Not handed on, but what changed is listed again afterwards.
                    const bool inputsChanged = key == O::SystemAudioInputsKey;
                    // Clearing the flags is enough to stay correct: the next query enumerates the
                    // devices again, though the configuration manager is not told of this change.
                    if (inputsChanged) {
                        mSystemInputsValid = mVirtualInputsValid = mInternalInputsValid = false;
                    } else {
                        mOutputsValid = mUserVisibleOutputsValid = false;
                    }
                    return;
                }
                (this->*h)(*list, GetMoreNotificationsComing(info));
            }));
    }
    const std::string defaultName = O::SystemAudioOutputDefaultDeviceChanged;
    // This notification uses the same key as the output lists, but the value under it is a single
    // device identifier, so it is read as a string and needs a handler of its own.
    mObserverRegistrations.emplace_back(
        defaultName, center->addObserver(defaultName, [this](const NVTSNotificationUserInfo& info) {
            const auto* id = NVTSNotificationUserInfoValue<std::string>(info, O::SystemAudioOutputsKey);
            if (!id)
                return;
            if (mIgnoringDeviceChanges) {
                mOutputsValid = mUserVisibleOutputsValid = false;
                return;
            }
            systemDidChangeDefaultDeviceAudioOutput(*id, GetMoreNotificationsComing(info));
        }));
}

void NVTSSystemDeviceManager::setupAppAudioNotifications()
{
    auto center = NVTSNotificationCenter::defaultNotificationCenter();
    // The loop variable is a std::string made from the constant, so the comparison below goes by
    // content and not by pointer.
    for (const std::string name : {AppInstanceLaunchedNotification, AppInstanceTerminatedNotification}) {
        const bool launched = name == AppInstanceLaunchedNotification;
        // App handlers do not look at mIgnoringDeviceChanges: launches and terminations are passed
        // on even while device changes are being ignored.
        mObserverRegistrations.emplace_back(
            name, center->addObserver(name, [this, launched](const NVTSNotificationUserInfo& info) {
                const auto* bundleIdentifier = NVTSNotificationUserInfoValue<std::string>(info, AppInstanceIdKey);
                if (!bundleIdentifier)
                    return;
                if (launched)
                    otherAppLaunched(*bundleIdentifier);
                else
                    otherAppTerminated(*bundleIdentifier);
            }));
    }
}

bool NVTSSystemDeviceManager::GetMoreNotificationsComing(const NVTSNotificationUserInfo& userInfo)
{
    // A notification without the flag counts as the last of its series.
    const bool* more = NVTSNotificationUserInfoValue<bool>(userInfo, O::MoreNotificationsComingKey);
    return more && *more;
}

void NVTSSystemDeviceManager::systemDidAddDeviceAudioInputs(const NVTSAudioDeviceBaseList& inputs, bool moreComing)
{
    NPL_INF("NVTSSystemDeviceManager::systemDidAddDeviceAudioInputs(const NVTSAudioDeviceBaseList&, bool)");
    // The flags are cleared before the configuration manager is called, so that a query it makes
    // while handling the change gets a fresh list. One device change drops all three hardware
    // lists, as the notification does not tell them apart; app inputs come from another source and
    // keep their cache.
    mSystemInputsValid = mVirtualInputsValid = mInternalInputsValid = false;
    if (mConfigurationManager)
        mConfigurationManager->handleAppearedSystemInputs(hardwareIds(inputs), moreComing);
}

void NVTSSystemDeviceManager::systemDidRemoveDeviceAudioInputs(const NVTSAudioDeviceBaseList& inputs, bool moreComing)
{
    NPL_INF("NVTSSystemDeviceManager::systemDidRemoveDeviceAudioInputs(const NVTSAudioDeviceBaseList&, bool)");
    mSystemInputsValid = mVirtualInputsValid = mInternalInputsValid = false;
    if (mConfigurationManager)
        mConfigurationManager->handleDisappearedSystemInputs(hardwareIds(inputs), moreComing);
}

void NVTSSystemDeviceManager::systemDidAddDeviceAudioOutputs(const NVTSAudioDeviceBaseList& outputs, bool moreComing)
{
    NPL_INF("NVTSSystemDeviceManager::systemDidAddDeviceAudioOutputs(const NVTSAudioDeviceBaseList&, bool)");
    // Both output lists are built from the same enumeration, so they go out of date together.
    mOutputsValid = mUserVisibleOutputsValid = false;
    if (mConfigurationManager)
        mConfigurationManager->handleAppearedSystemOutputs(hardwareIds(outputs), moreComing);
}

void NVTSSystemDeviceManager::systemDidRemoveDeviceAudioOutputs(const NVTSAudioDeviceBaseList& outputs,
                                                                bool moreComing)
{
    NPL_INF("NVTSSystemDeviceManager::systemDidRemoveDeviceAudioOutputs(const NVTSAudioDeviceBaseList&, bool)");
    mOutputsValid = mUserVisibleOutputsValid = false;
    if (mConfigurationManager)
        mConfigurationManager->handleDisappearedSystemOutputs(hardwareIds(outputs), moreComing);
}

void NVTSSystemDeviceManager::systemDidChangeDefaultDeviceAudioOutput(const std::string& deviceID, bool moreComing)
{
    NPL_INF("NVTSSystemDeviceManager::systemDidChangeDefaultDeviceAudioOutput(const NVAVUTF8String&, bool)");
    // No device came or went here, but each listed output carries its own default-device mark,
    // which a cached list would still show on the old device.
    mOutputsValid = mUserVisibleOutputsValid = false;
    if (mConfigurationManager)
        mConfigurationManager->handleDefaultSystemOutChanged(deviceID, moreComing);
}

void NVTSSystemDeviceManager::otherAppLaunched(const std::string& bundleIdentifier)
{
    NPL_INF("NVTSSystemDeviceManager::otherAppLaunched(const NVAVUTF8String&)");
    mAppInputsValid = false;
    if (mConfigurationManager)
        mConfigurationManager->handleAppearedSystemInputs({bundleIdentifier}, false);
}

void NVTSSystemDeviceManager::otherAppTerminated(const std::string& bundleIdentifier)
{
    NPL_INF("NVTSSystemDeviceManager::otherAppTerminated(const NVAVUTF8String&)");
    // The list is dropped whether or not another instance is running, before the remaining source
    // is looked up.
    mAppInputsValid = false;
    if (!mConfigurationManager)
        return;
    // Another instance still running keeps its source, and its input stays as the listing has it.
    if (NVTSDeviceObserverAppAudio::AppAudioForBundleIdentifier(bundleIdentifier))
        mConfigurationManager->handleAppearedSystemInputs({bundleIdentifier}, false);
    else
        mConfigurationManager->handleDisappearedSystemInputs({bundleIdentifier}, false);
}

NVTSSystemInputDeviceList NVTSSystemDeviceManager::GetAvailableInputs(NVTSEngineItemType itemType) const
{
    NVTSSystemInputDeviceList result;
    if (itemType == NVTSEngineItemTypeApplicationAudio) {
        for (const auto& source : NVTSDeviceObserverAppAudio::GetAppAudioSources()) {
            if (!source)
                continue;
            const std::string identifier = source->GetIdentifier();
            // Only the comparison uses the lower-cased form. The device keeps the identifier as
            // the source gave it.
            const std::string lowered = lowerCased(identifier);
            if (std::find(mBlacklistedApps.begin(), mBlacklistedApps.end(), lowered) != mBlacklistedApps.end())
                continue;
            // An app input is never marked as the system default and has an empty device path.
            result.push_back(std::make_shared<NVTSSystemInputDevice>(
                identifier, source->GetName(), itemType, false, NVTSAudioOutputTerminalType(4), std::string()));
        }
    } else {
        // Records of another transport, aggregates whose name starts with the prefix, and our own
        // loop-back devices are left out. The prefix test matches only at the start of the name,
        // so the same text further along does not exclude a device.
        for (const auto& record : NVTSAudioDevice::EnumInputs()) {
            if (!transportMatches(record, itemType) || record.mName.rfind("ARKDeviceAggregate:", 0) == 0 ||
                isOwnLoopBackDevice(record.mHardwareId))
                continue;
            result.push_back(std::make_shared<NVTSSystemInputDevice>(
                record.mHardwareId, record.mName, itemType, record.mIsSystemDefaultDevice,
                mappedTerminalType(record.mTerminalType), record.mDevicePath));
        }
    }
    // This runs after both branches, so it also removes an app source whose name contains the
    // text.
    std::erase_if(result, [](const auto& device) {
        return device->mName.find("Norvane Virtual Audio") != std::string::npos;
    });
    return result;
}

NVTSSystemOutputDeviceList NVTSSystemDeviceManager::GetAvailableOutputs(NVTSEngineItemType itemType) const
{
    NVTSSystemOutputDeviceList result;
    for (const auto& record : NVTSAudioDevice::EnumOutputs()) {
        // Only the system and virtual types filter by transport. Any other type lists every
        // output, and the devices made here carry the type that was asked for, not one worked out
        // from the record.
        const int transport = int(record.mTransportType);
        if ((itemType == NVTSEngineItemTypeSystemDevice && transport != 2) ||
            (itemType == NVTSEngineItemTypeVirtualDevice && transport != 1))
            continue;
        result.push_back(std::make_shared<NVTSSystemOutputDevice>(
            record.mHardwareId, record.mName, itemType, record.mIsSystemDefaultDevice,
            mappedTerminalType(record.mTerminalType), record.mDevicePath));
    }
    return result;
}

NVTSSystemInputDeviceList& NVTSSystemDeviceManager::cachedInputs(NVTSEngineItemType itemType)
{
    // The pointers start at the internal list, so a type without a case of its own ends up there.
    // Flag and list must be switched as a pair, or a refill would mark the wrong list as valid.
    bool* valid = &mInternalInputsValid;
    NVTSSystemInputDeviceList* list = &mInternalInputs;
    switch (itemType) {
    case NVTSEngineItemTypeSystemDevice: valid = &mSystemInputsValid; list = &mSystemInputs; break;
    case NVTSEngineItemTypeVirtualDevice: valid = &mVirtualInputsValid; list = &mVirtualInputs; break;
    case NVTSEngineItemTypeApplicationAudio: valid = &mAppInputsValid; list = &mAppInputs; break;
    default: break;
    }
    if (!*valid) {
        *list = GetAvailableInputs(itemType);
        *valid = true;
    }
    // The reference is to the member itself, and a later refill replaces its contents. The public
    // queries return copies for that reason.
    return *list;
}

NVTSSystemInputDeviceList NVTSSystemDeviceManager::GetAudioInputs(NVTSEngineItemType itemType)
{
    // The range test relies on the order of the enumerators, with the system type first and the
    // internal type last. A value outside it means all inputs.
    if (itemType < NVTSEngineItemTypeSystemDevice || itemType > NVTSEngineItemTypeInternalDevice)
        return GetAllAudioInputs();
    return cachedInputs(itemType);
}

NVTSSystemInputDeviceList NVTSSystemDeviceManager::GetSystemAudioInputs() { return cachedInputs(NVTSEngineItemTypeSystemDevice); }
NVTSSystemInputDeviceList NVTSSystemDeviceManager::GetVirtualAudioInputs() { return cachedInputs(NVTSEngineItemTypeVirtualDevice); }
NVTSSystemInputDeviceList NVTSSystemDeviceManager::GetAppAudioInputs() { return cachedInputs(NVTSEngineItemTypeApplicationAudio); }
NVTSSystemInputDeviceList NVTSSystemDeviceManager::GetInternalAudioInputs() { return cachedInputs(NVTSEngineItemTypeInternalDevice); }

NVTSSystemInputDeviceList NVTSSystemDeviceManager::GetAllAudioInputs()
{
    NVTSSystemInputDeviceList result;
    // This order decides which device a search by identifier finds first when two lists hold the
    // same one: internal, then app, virtual and system.
    for (auto itemType : {NVTSEngineItemTypeInternalDevice, NVTSEngineItemTypeApplicationAudio,
                          NVTSEngineItemTypeVirtualDevice, NVTSEngineItemTypeSystemDevice}) {
        const auto& list = cachedInputs(itemType);
        result.insert(result.end(), list.begin(), list.end());
    }
    return result;
}

NVTSSystemOutputDeviceList NVTSSystemDeviceManager::GetAudioOutputs(NVTSEngineItemType itemType)
{
    NPL_INF("NVTSSystemDeviceManager::GetAudioOutputs(NVTSEngineItemType)");
    if (!mOutputsValid) {
        mOutputs = GetAvailableOutputs(itemType);
        mOutputsValid = true;
    }
    return mOutputs;
}

NVTSSystemOutputDeviceList NVTSSystemDeviceManager::GetAllUserVisibleAudioOutputs()
{
    if (mUserVisibleOutputsValid)
        return mUserVisibleOutputs;
    // The pattern is compiled once, on the first call that has to build the list. It needs a
    // number after the name and may match anywhere, so an output called "Cirro Mic 2" is dropped
    // while "Cirro Mic" stays.
    static const std::regex microphoneOutput("Cirro Mic \\d+");
    NVTSSystemOutputDeviceList result = GetAvailableOutputs(NVTSEngineItemTypeSystemDevice);
    // System outputs come before virtual ones, an order that SetAvailableDevices reproduces.
    auto virtualOutputs = GetAvailableOutputs(NVTSEngineItemTypeVirtualDevice);
    result.insert(result.end(), virtualOutputs.begin(), virtualOutputs.end());
    std::erase_if(result, [](const auto& output) { return std::regex_search(output->mName, microphoneOutput); });
    mUserVisibleOutputs = result;
    mUserVisibleOutputsValid = true;
    return result;
}

std::shared_ptr<NVTSSystemInputDevice> NVTSSystemDeviceManager::GetSystemAudioInputWithIdentifier(
    const std::string& identifier)
{
    // The search walks a copy of the lists, and the result shares ownership of its device, so the
    // caller can hold it after the cache has been refilled. An unknown identifier gives null.
    for (const auto& input : GetAllAudioInputs())
        if (input && input->mIdentifier == identifier)
            return input;
    return {};
}

std::shared_ptr<NVTSSystemOutputDevice> NVTSSystemDeviceManager::GetSystemAudioOutputWithIdentifier(
    const std::string& identifier)
{
    for (const auto& output : GetAudioOutputs(NVTSEngineItemType(0)))
        if (output && output->mIdentifier == identifier)
            return output;
    return {};
}

std::shared_ptr<NVTSSystemOutputDevice> NVTSSystemDeviceManager::GetSystemDefaultOutput()
{
    // Null when no listed output is marked as the default.
    for (const auto& output : GetAudioOutputs(NVTSEngineItemType(0)))
        if (output && output->mIsSystemDefaultDevice)
            return output;
    return {};
}

std::shared_ptr<NVTSSystemOutputDevice> NVTSSystemDeviceManager::GetStreamVirtualOutput()
{
    for (const auto& output : GetAllUserVisibleAudioOutputs())
        if (output && output->GetIsStreamTessaroOutput())
            return output;
    return {};
}

std::shared_ptr<NVTSSystemOutputDevice> NVTSSystemDeviceManager::GetMicrophoneFXVirtualOutput()
{
    for (const auto& output : GetAllUserVisibleAudioOutputs())
        if (output && output->GetIsMicrophoneFXTessaroOutput())
            return output;
    return {};
}

bool NVTSSystemDeviceManager::GetSystemHasNorvaneMicrophoneInputs()
{
    // Only the system list is searched, so a virtual or app input cannot make this true.
    for (const auto& input : GetSystemAudioInputs())
        if (input && input->GetIsTessaroMicrophone())
            return true;
    return false;
}

bool NVTSSystemDeviceManager::GetSystemHasNorvaneMicrophoneOutputs()
{
    for (const auto& output : GetAllUserVisibleAudioOutputs())
        if (output && output->GetIsTessaroMicrophone())
            return true;
    return false;
}

void NVTSSystemDeviceManager::InvalidateAllInputsCacheExceptVirtual()
{
    // Only the flags change. The old entries stay in memory until the next query for that type
    // replaces them, and the output lists are not affected.
    mSystemInputsValid = mAppInputsValid = mInternalInputsValid = false;
}

void NVTSSystemDeviceManager::InvalidateAppVirtualAudioCache() { mVirtualInputsValid = false; }

void NVTSSystemDeviceManager::InvalidateInternalAudioInputsCache() { mInternalInputsValid = false; }

void NVTSSystemDeviceManager::SetAvailableDevices(NVTSSystemInputDeviceList inputs, NVTSSystemOutputDeviceList outputs)
{
    // All four lists are emptied first, so a type missing from the given inputs ends up empty and
    // does not keep its earlier devices.
    mSystemInputs.clear();
    mVirtualInputs.clear();
    mAppInputs.clear();
    mInternalInputs.clear();
    for (auto& input : inputs) {
        if (!input)
            continue;
        // Each input goes by its own item type, and any type without a case counts as internal,
        // the same fallback as in cachedInputs.
        switch (input->mItemType) {
        case NVTSEngineItemTypeSystemDevice: mSystemInputs.push_back(input); break;
        case NVTSEngineItemTypeVirtualDevice: mVirtualInputs.push_back(input); break;
        case NVTSEngineItemTypeApplicationAudio: mAppInputs.push_back(input); break;
        default: mInternalInputs.push_back(input); break;
        }
    }
    static const std::regex microphoneOutput("Cirro Mic \\d+");
    mUserVisibleOutputs.clear();
    // Walking the outputs once for each type puts system outputs before virtual ones whatever
    // order they were given in. Outputs of other types are left out of this list but remain in
    // mOutputs.
    for (auto itemType : {NVTSEngineItemTypeSystemDevice, NVTSEngineItemTypeVirtualDevice})
        for (const auto& output : outputs)
            if (output && output->mItemType == itemType && !std::regex_search(output->mName, microphoneOutput))
                mUserVisibleOutputs.push_back(output);
    // Moved only now, because the loop above still reads the outputs. Null entries are not
    // filtered from this list, which is one reason why the searches test each pointer.
    mOutputs = std::move(outputs);
    // With every flag set, queries answer from the given lists without enumerating, until a
    // notification or an invalidation clears a flag.
    mSystemInputsValid = mVirtualInputsValid = mAppInputsValid = mInternalInputsValid = true;
    mOutputsValid = mUserVisibleOutputsValid = true;
}

void NVTSSystemDeviceManager::performIgnoringSystemDeviceChanges(const std::function<void()>& function)
{
    // The destructor clears the flag, so it is also reset when the function throws. Otherwise
    // later device changes would go on being held back from the configuration manager.
    struct Ignoring {
        bool& flag;
        explicit Ignoring(bool& f) : flag(f) { flag = true; }
        ~Ignoring() { flag = false; }
    } ignoring(mIgnoringDeviceChanges);
    if (function)
        function();
    else
        NPL_ERR("empty function");
}

void NVTSSystemDeviceManager::setBlacklistedApps(std::vector<std::string> bundleIdentifiers)
{
    // GetAvailableInputs looks up a lower-cased identifier with an exact comparison, so an entry
    // kept with capitals would never match. The new list takes effect when the app inputs are next
    // enumerated.
    for (auto& identifier : bundleIdentifiers)
        identifier = lowerCased(identifier);
    mBlacklistedApps = std::move(bundleIdentifiers);
}
