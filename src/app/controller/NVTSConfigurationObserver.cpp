/*
 * Relays changes of the engine configuration to the main window, the control-surface service, the
 * monitoring manager and the USB settings reader, and does extra work along the way. New inputs
 * get their starting routing here, and stream mix volume and mute are mirrored to the microphone
 * effects mix. When the engine is about to apply a configuration to that mix, it receives a
 * reworked copy built here. Effects switched off by a microphone's mute button are remembered per
 * input, so unmuting brings back just those. The window, the service and the reader may be absent.
 */
#include "app/controller/NVTSConfigurationObserver.h"

// Before the device layer: its USB stand-in defines the kernel result codes as macros.
#include "dispatch/Dispatch.h"

#include "app-services/NVTSUsageTrackingMParticle.h"
#include "app/controller/NVTSMonitoringManager.h"
#include "app/controller/NVTSPreferences.h"
#include "app/views/NVTSMainWindow.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "control-surface/NVTSPadlumeCommunicationService.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSUSBMicrophone.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "mixer-config/tools/NVTSConfigurationCalculator.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "mixing-engine/NVTSAudioEngineInterface.h"
#include "mixing-engine/NVTSAudioMixerBase.h"
#include "mixing-engine/NVTSAudioPlugin.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/time/NplUuid.h"

NPL_DBG_MODULE("NVTSConfigurationObserver");

using namespace NVTSSharedNames;

namespace {

// Two seconds, in the unit dispatch_time takes. The cast keeps the product a signed 64-bit value,
// as the delta parameter expects.
constexpr int64_t kRestartDelayNanoseconds = 2 * int64_t(NSEC_PER_SEC);

bool isMakerMicrophone(const NVTSInputConfiguration& input)
{
    return input.GetDeviceType().GetIsTessaroMicrophone();
}

// Each call makes a new UUID, so the same plug-in placed on two inputs gives two separate effects.
std::shared_ptr<NVTSFilterConfiguration> sampleRecorderEffect(const std::string& pluginID)
{
    return std::make_shared<NVTSFilterConfiguration>(NplUuid_GenerateUUIDString(), pluginID, kSampleRecorderName,
                                                     kSampleRecorderName, kSampleRecorderCategory,
                                                     kSampleRecorderVendor, "");
}

// A group with copies of its members; group and members hold copies of the effects, the same
// copy where they shared one.
std::shared_ptr<NVTSInputConfigurationGroup> copyGroup(const NVTSInputConfigurationGroup& group)
{
    // Keyed by the original's address and shared by the passes over the group and its members. An
    // effect held by the group and two members is therefore copied once and referenced three
    // times. The addresses stay valid because the source group keeps the originals alive during
    // the call.
    std::map<const NVTSFilterConfiguration*, std::shared_ptr<NVTSFilterConfiguration>> copies;
    auto copyEffects = [&copies](NVTSInputConfiguration& input) {
        NVTSFilterConfigurationList effects;
        for (const auto& effect : input.GetFilterConfigurations()) {
            if (!effect)
                continue;
            // The first lookup of an effect inserts a null pointer. Holding a reference to that
            // slot lets the assignment below fill the map itself, so later lookups find the
            // finished copy.
            auto& copy = copies[effect.get()];
            if (!copy)
                copy = std::make_shared<NVTSFilterConfiguration>(*effect);
            effects.push_back(copy);
        }
        // The qualified call takes the base class version even when the object is the group, so
        // nothing a derived class might add to it takes part.
        input.NVTSInputConfiguration::SetFilterConfigurations(effects);
    };
    auto copy = std::make_shared<NVTSInputConfigurationGroup>(group);
    copyEffects(*copy);
    // The copied group starts with the source's member pointers. They are replaced by copies in
    // the same order, so later edits do not reach the source's members.
    copy->mInputs.clear();
    for (const auto& member : group.mInputs) {
        auto memberCopy = std::make_shared<NVTSInputConfiguration>(*member);
        copyEffects(*memberCopy);
        copy->mInputs.push_back(memberCopy);
    }
    return copy;
}

}  // namespace

NVTSConfigurationObserver::NVTSConfigurationObserver(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                                     NVTSPadlumeCommunicationService* service,
                                                     std::shared_ptr<NVTSMonitoringManager> monitoringManager)
    : mConfigurationManager(std::move(configurationManager)), mService(service),
      mMonitoringManager(std::move(monitoringManager))
{
    // The handler runs on the poster's thread and touches nothing of the hub; the restart runs
    // on the main queue, where the hub is destroyed too, so the token answers reliably there.
    std::weak_ptr<int> token = mLifeToken;
    // A raw pointer that may outlive the object; it is dereferenced only after the token has been
    // locked.
    NVTSConfigurationObserver* hub = this;
    mRestartRegistration = NVTSNotificationCenter::defaultNotificationCenter()->addObserver(
        kRestartAudioEngineNotification, [token, hub](const NVTSNotificationUserInfo&) {
            // Each notification schedules its own restart: two posts half a second apart lead to
            // two restarts, also half a second apart.
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, kRestartDelayNanoseconds), dispatch_get_main_queue(),
                           [token, hub] {
                               if (token.lock())
                                   hub->mConfigurationManager->RestartAudioEngine();
                           });
        });
}

NVTSConfigurationObserver::~NVTSConfigurationObserver()
{
    // This stops new restarts from being scheduled. One already waiting in the main queue finds
    // the token expired and does nothing.
    NVTSNotificationCenter::defaultNotificationCenter()->removeObserver(kRestartAudioEngineNotification,
                                                                       mRestartRegistration);
}

// ---- callbacks ----

void NVTSConfigurationObserver::didAddInputWithIdentifier(size_t index, const std::string& inputID)
{
    // The reader gets the current microphone list first, because the end of this method asks it
    // for the microphone behind this input.
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
    auto input = mConfigurationManager->getInputWithID(inputID).lock();
    auto group = mConfigurationManager->GetInputGroupWithID(inputID).lock();

    // These values stand if the ID is unknown, since the call below then leaves them untouched,
    // and nothing gets muted.
    bool available = false;
    bool muted = false;
    double volume = 0;
    // The final argument asks for the control surface app to be muted, so a newly added one starts
    // silent in the microphone effects mix when it is available there.
    getInputRoutingParamsForMicFxMixer(inputID, available, muted, volume, true);

    const bool inputIsMicrophone = input && isMakerMicrophone(*input);
    // This goes over all the microphones in the active configuration, not just the one added.
    if (inputIsMicrophone)
        AddDidodaZerazozaToConfiguration(mConfigurationManager->GetActiveConfiguration());
    // An input unavailable for this mix comes back as muted too. Testing both flags keeps that
    // forced mute from being written into the configuration.
    if (muted && available)
        mConfigurationManager->SetInputNodeMutedForMixer(inputID, kMixIDMicrophoneFX, true);

    const bool makerMicrophone = inputIsMicrophone || (group && group->GetIsTessaroMicrophoneGroup());
    // Alone or as a group, such a microphone starts muted in the monitor mix, with its level there
    // already at 0.5 for when it is unmuted.
    if (makerMicrophone) {
        mConfigurationManager->SetInputNodeVolumeForMixer(inputID, kMixIDMonitor, 0.5, false);
        mConfigurationManager->SetInputNodeMutedForMixer(inputID, kMixIDMonitor, true);
    }

    // The window and the service hear of the input only after its starting routing has been set.
    if (mMainWindow)
        mMainWindow->didAddInputWithIdentifier(index, inputID);
    if (mService)
        mService->didChangeInputList();

    if (mUSBSettingsReader) {
        // The input's identifier serves as the hardware ID here. Inputs the reader does not know
        // give null and are passed over.
        if (auto microphone = mUSBSettingsReader->microphoneForHardwareID(inputID))
            microphone->SetInitialSettingsWritten(true);
    }
}

void NVTSConfigurationObserver::didAddOutputWithIdentifier(size_t index, const std::string& outputID)
{
    if (mMainWindow)
        mMainWindow->didAddOutputWithIdentifier(index, outputID);
}

void NVTSConfigurationObserver::didRemoveInputWithIdentifier(size_t index, const std::string& inputID)
{
    // The reader is given the manager's whole current list rather than the one change, so the same
    // call serves adding, removing, enabling and disabling.
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
    if (mMainWindow)
        mMainWindow->didRemoveInputWithIdentifier(index, inputID);
    if (mService)
        mService->didChangeInputList();
}

// The window gets a general change notice, without the index or the ID, so it has to find out for
// itself what is gone.
void NVTSConfigurationObserver::didRemoveOutputWithIdentifier(size_t, const std::string&)
{
    if (mMainWindow)
        mMainWindow->MixerConfigChanged();
}

void NVTSConfigurationObserver::didMoveInputWithIdentifier(size_t, const std::string&)
{
    if (mMainWindow)
        mMainWindow->MixerConfigChanged();
    if (mService)
        mService->didChangeInputList();
}

void NVTSConfigurationObserver::didEnableInputWithIdentifier(const std::string& inputID)
{
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
    if (mMainWindow)
        mMainWindow->didEnableInputWithIdentifier(inputID);
    if (mService)
        mService->didEnableInputWithIdentifier(inputID);
}

void NVTSConfigurationObserver::didDisableInputWithIdentifier(const std::string& inputID)
{
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
    if (mMainWindow)
        mMainWindow->didDisableInputWithIdentifier(inputID);
    if (mService)
        mService->didDisableInputWithIdentifier(inputID);
}

void NVTSConfigurationObserver::didEnableOutputWithIdentifier(const std::string& outputID)
{
    if (mMainWindow)
        mMainWindow->didEnableOutputWithIdentifier(outputID);
}

void NVTSConfigurationObserver::didDisableOutputWithIdentifier(const std::string& outputID)
{
    if (mMainWindow)
        mMainWindow->didDisableOutputWithIdentifier(outputID);
}

// Neither the key nor the input is passed on; the window is merely told that something in the
// mixer changed.
void NVTSConfigurationObserver::didChangeValueForKeyOnInputWithIdentifier(const NVAVPropertyKVPair&, const std::string&)
{
    if (mMainWindow)
        mMainWindow->MixerConfigChanged();
}

void NVTSConfigurationObserver::didChangeValueForKeyOnOutputWithIdentifier(const NVAVPropertyKVPair&,
                                                                           const std::string&)
{
    if (mMainWindow)
        mMainWindow->MixerConfigChanged();
}

void NVTSConfigurationObserver::didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID,
                                                        double volume)
{
    if (mMainWindow)
        mMainWindow->didChangeVolumeForInput(inputID, mixerID, volume);
    if (mService)
        mService->didChangeVolumeForInput(inputID, mixerID, volume);
    // This has an effect only for the stream mix: moving a monitor fader changes nothing in the
    // microphone effects mix.
    MirrorVolumeToMicrophoneFX(inputID, mixerID, volume);
}

void NVTSConfigurationObserver::didChangeMuteForInput(const std::string& inputID, const std::string& mixerID,
                                                      bool muted)
{
    if (mMainWindow)
        mMainWindow->didChangeMuteForInput(inputID, mixerID, muted);
    if (mService)
        mService->didChangeMuteForInput(inputID, mixerID, muted);
    MirrorMuteToMicrophoneFX(inputID, mixerID, muted);
}

void NVTSConfigurationObserver::didChangeNameForInput(const std::string& inputID, const std::string& name)
{
    if (mService)
        mService->didChangeNameForInput(inputID, name);
}

void NVTSConfigurationObserver::didChangeInputToInputWithID(const std::string&, const std::string&)
{
    if (mService)
        mService->didChangeInputToInputWithID();
}

void NVTSConfigurationObserver::hardwareDidChangeValueForUSBSetting(const std::string& inputID,
                                                                    const std::string& key)
{
    // Handled before the others are told, so the effects have already been switched when the
    // window and the service react to the key.
    if (key == kMicrophoneMute)
        HandleMuteButtonForMicrophoneInputWithID(inputID);
    if (mMainWindow)
        mMainWindow->hardwareDidChange(inputID, key);
    if (mService)
        mService->didChangeHardware(inputID, key);
}

void NVTSConfigurationObserver::didLoadActiveConfiguration()
{
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
    if (mMainWindow)
        mMainWindow->didLoadActiveConfiguration();
    if (mService)
        mService->didLoadActiveConfiguration();
}

void NVTSConfigurationObserver::didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID)
{
    if (mMainWindow)
        mMainWindow->didChangeMixerToOutputWithID(mixerID, outputID);
    // Used without a null check, unlike the window and the service, so the constructor must be
    // given a real monitoring manager.
    mMonitoringManager->didChangeMixerToOutputWithID(mixerID, outputID);
    if (mService)
        mService->didChangeMixerToOutputWithID(mixerID, outputID);
}

void NVTSConfigurationObserver::didChangeVolumeForOutputWithID(const std::string& mixerID,
                                                               const std::string& outputID, double volume)
{
    if (mMainWindow)
        mMainWindow->didChangeVolumeForOutputWithID(mixerID, outputID, volume);
    if (mService)
        mService->didChangeVolumeForOutputWithID(mixerID, outputID, volume);
}

void NVTSConfigurationObserver::didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted)
{
    if (mMainWindow)
        mMainWindow->didSetOutputNodeMutedForMixer(mixerID, muted);
    if (mService)
        mService->didSetOutputNodeMutedForMixer(mixerID, muted);
    mMonitoringManager->didSetOutputNodeMutedForMixer(mixerID, muted);
}

void NVTSConfigurationObserver::didSetMonitorIdentifierForMixer(const std::string& mixerID,
                                                                const std::string& monitorID)
{
    if (mMainWindow)
        mMainWindow->didSetMonitorIdentifierForMixer(mixerID, monitorID);
    if (mService)
        mService->didSetMonitorIdentifierForMixer();
}

void NVTSConfigurationObserver::didChangeFilterState(const std::string& inputID, const std::string& filterID, bool on)
{
    if (mService)
        mService->didChangeFilterState(inputID, filterID, on);
}

void NVTSConfigurationObserver::didChangeFilterBypassStateForInputAndMixer(const std::string& inputID,
                                                                           const std::string& mixerID, bool bypassed)
{
    // The speech enhancement of the channel follows "all effects off" of that mix, whether or
    // not an effects popover is open; its new state is kept with each input's built-in nodes.
    if (mConfigurationManager) {
        // The group is looked up first because the plain lookup can return a group as well, and
        // the parameter has to be set for each member. A group of two members leads to two calls,
        // each with the member's own ID.
        NVTSInputConfigurationList inputs;
        if (auto group = mConfigurationManager->GetInputGroupWithID(inputID).lock())
            inputs = group->GetInputs();
        else if (auto input = mConfigurationManager->getInputWithID(inputID).lock())
            inputs.push_back(input);
        auto* parameters = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
        for (const auto& input : inputs) {
            if (!input)
                continue;
            // The parameter is a bypass switch: 1.0 turns the enhancement off and 0.0 turns it on.
            // An empty result means there is no state to keep, so the stored settings stay as they
            // were.
            auto state = parameters->setPluginParameterWithNameForMixerID(
                mixerID, input->GetIdentifier(), NVTSSharedNames::kDenoiseEffectName, NVTSSharedNames::kDenoiseBypass,
                bypassed ? 1.0f : 0.0f);
            if (!state.empty())
                input->UpdateDefaultFilterConfigSettingsWithID(NVTSSharedNames::kDenoiseEffectName, state);
        }
    }
    if (mService)
        mService->didChangeFilterBypassStateForInputAndMixer(inputID, mixerID, bypassed);
}

void NVTSConfigurationObserver::didAddFilterToInput(const std::string& inputID, const std::string& filterID)
{
    if (mService)
        mService->didAddFilterToInput(inputID, filterID);
}

void NVTSConfigurationObserver::didChangeFilterPosition(const std::string& inputID, const std::string& filterID,
                                                        size_t from, size_t to)
{
    if (mService)
        mService->didChangeFilterPosition(inputID, filterID, from, to);
}

void NVTSConfigurationObserver::didRemoveFilterFromInput(const std::string& inputID, const std::string& filterID)
{
    if (mService)
        mService->didRemoveFilterFromInput(inputID, filterID);
}

void NVTSConfigurationObserver::systemInputsChanged()
{
    if (mMainWindow)
        mMainWindow->SystemAudioConfigChanged();
}

void NVTSConfigurationObserver::systemOutputsChanged()
{
    // Unlike a change of system inputs, this one is also reported to the service.
    if (mMainWindow)
        mMainWindow->SystemAudioConfigChanged();
    if (mService)
        mService->didChangeOutputList();
}

// ---- engine delegate ----

std::shared_ptr<NVTSEngineConfiguration> NVTSConfigurationObserver::audioEngineWillApplyConfigurationToMixer(
    const std::shared_ptr<NVTSEngineConfiguration>& configuration, const std::string& mixerID)
{
    // Other mixes get the very object that was passed in. Only this mix gets a rebuilt one, so the
    // group edits made for it stay out of the stored configuration.
    if (mixerID != kMixIDMicrophoneFX || !configuration)
        return configuration;
    return MicrophoneFXConfiguration(configuration);
}

// Copies each group, then overwrites the copy's mute and volume for the microphone effects mix
// with the values from getInputRoutingParamsForMicFxMixer. For a group known to the manager that
// volume is 1.0 unless it is the control surface app, so a stored 0.4 is replaced by 1.0. On the
// Mac, muted groups are left out and effects follow the stream mix; elsewhere muted groups stay
// in, marked as muted.
std::shared_ptr<NVTSEngineConfiguration> NVTSConfigurationObserver::MicrophoneFXConfiguration(
    const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    // Passed below as the flag that mutes the control surface app, so with version 1 its stored
    // mute and volume for this mix are not used.
    const bool firstFileVersion = configuration->mVersion == 1;
    auto result = std::make_shared<NVTSEngineConfiguration>();
    result->mVersion = configuration->mVersion;
    // Advances only when a group is kept, which leaves no gaps: of A, B and C with B muted on the
    // Mac, A gets 0 and C gets 1.
    uint64_t index = 0;
    for (const auto& original : configuration->GetInputGroups()) {
        auto group = copyGroup(*original);
        // A group the manager does not know keeps its own values.
        bool available = false;
        bool muted = group->GetMutedForMixer(kMixIDMicrophoneFX);
        double volume = group->GetVolumeForMixer(kMixIDMicrophoneFX);
        getInputRoutingParamsForMicFxMixer(group->GetIdentifier(), available, muted, volume, firstFileVersion);

        group->SetMutedForMixer(muted, kMixIDMicrophoneFX);  // the group passes it on to its members
        if (NVTSEngineConfigurationManager::IsRunningOnMac()) {
            if (muted)
                continue;
            // An effect shared by the group and a member appears here more than once. That does no
            // harm, as the insert and erase below give the same result when repeated.
            NVTSFilterConfigurationList effects = group->GetFilterConfigurations();
            for (const auto& member : group->GetInputs())
                for (const auto& effect : member->GetFilterConfigurations())
                    effects.push_back(effect);
            for (const auto& effect : effects) {
                // An effect active in the stream mix becomes active here as well, and any other
                // becomes inactive. One active for monitor and microphone effects but not for
                // stream ends up active for monitor alone.
                if (effect->mActiveMixerIDs.count(kMixIDStream))
                    effect->mActiveMixerIDs.insert(kMixIDMicrophoneFX);
                else
                    effect->mActiveMixerIDs.erase(kMixIDMicrophoneFX);
            }
            // With the bypass of the whole group lifted for this mix, the active mixer IDs set
            // above decide which effects run.
            group->SetAllFiltersAreBypassedForMixer(kMixIDMicrophoneFX, false);
        }
        group->SetVolumeForMixer(volume, kMixIDMicrophoneFX);
        result->insertInput(group, index++);
    }
    // Outputs are handed over without being copied here, unlike the groups, and each keeps its
    // index. One that no longer exists is skipped.
    for (uint64_t i = 0; i < configuration->getOutputCount(); ++i)
        if (auto output = configuration->getOutputAtIndex(i).lock())
            result->insertOutput(output, i);
    result->mBufferSetting = configuration->mBufferSetting;
    return result;
}

std::shared_ptr<NVTSSystemDevice> NVTSConfigurationObserver::GetSystemAudioInputWithIdentifier(
    const std::string& deviceID)
{
    auto* devices = mConfigurationManager->GetSystemDeviceManager();
    return devices ? devices->GetSystemAudioInputWithIdentifier(deviceID) : nullptr;
}

std::shared_ptr<NVTSSystemDevice> NVTSConfigurationObserver::GetSystemAudioOutputWithIdentifier(
    const std::string& deviceID)
{
    auto* devices = mConfigurationManager->GetSystemDeviceManager();
    return devices ? devices->GetSystemAudioOutputWithIdentifier(deviceID) : nullptr;
}

// ---- operations ----

void NVTSConfigurationObserver::SetUSBSettingsReader(std::shared_ptr<NVTSUSBSettingsReader> reader)
{
    mUSBSettingsReader = std::move(reader);
    // Microphones may have been connected before there was a reader, so it gets the current list
    // at once instead of waiting for the next device change.
    UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();
}

void NVTSConfigurationObserver::UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs()
{
    const std::vector<std::string> identifiers = mConfigurationManager->GetActiveNorvaneMicrophoneIdentifiers();
    if (mUSBSettingsReader)
        mUSBSettingsReader->SetConnectedNorvaneDevicesIDs(identifiers);
    // Runs on each call, with or without a reader. A microphone that stays connected through three
    // changes is reported three times.
    for (const auto& identifier : identifiers)
        NVTSUsageTrackingMParticle::GetInstance()->event_device_initialized(identifier);
}

// Works out how an input enters the microphone effects mix. For an unknown ID it returns false and
// leaves the three results untouched, which callers rely on for their defaults; otherwise it
// returns true with all three set. It only reads the configuration; applying the values is up to
// the caller.
bool NVTSConfigurationObserver::getInputRoutingParamsForMicFxMixer(const std::string& inputID, bool& available,
                                                                   bool& muted, double& volume,
                                                                   bool muteControlSurfaceApp)
{
    auto input = mConfigurationManager->getInputWithID(inputID).lock();
    if (!input)
        return false;
    // The usual case is full level and not muted, whatever is stored for this mix.
    volume = 1.0;
    muted = false;
    // On the Mac this group keeps its stored mute, while its volume stays at 1.0.
    if (inputID == kGroupSFX && NVTSEngineConfigurationManager::IsRunningOnMac())
        muted = input->GetMutedForMixer(kMixIDMicrophoneFX);
    available = NVTSEngineConfigurationTools::IsAvailableForMicrophoneFX(input, mConfigurationManager);
    // Being unavailable overrides any stored mute, so the result is muted at volume 1.0.
    if (!available) {
        muted = true;
        return true;
    }
    if (inputID != kControlSurfaceBundleID)
        return true;
    // The flag forces a mute and leaves the volume at 1.0. Without it, the control surface app is
    // the one input whose stored volume is used.
    if (muteControlSurfaceApp) {
        muted = true;
    } else {
        muted = input->GetMutedForMixer(kMixIDMicrophoneFX);
        volume = input->GetVolumeForMixer(kMixIDMicrophoneFX);
    }
    return true;
}

// Keeps the microphone effects mix at the level of the stream mix. The change goes to two places:
// the input's stored value and, if the mixer exists, the running gain.
void NVTSConfigurationObserver::MirrorVolumeToMicrophoneFX(const std::string& inputID, const std::string& mixerID,
                                                           double volume)
{
    auto input = mConfigurationManager->getInputWithID(inputID).lock();
    // The stream mix must also have an output; without one nothing is mirrored.
    if (!input || !mConfigurationManager->GetOutputForMixerID(mixerID) || mixerID != kMixIDStream)
        return;
    if (!NVTSEngineConfigurationTools::IsAvailableForMicrophoneFX(input, mConfigurationManager))
        return;
    auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input);
    double engineVolume = volume;
    // A group built around a maker microphone runs at full gain in this mix. With the fader at
    // 0.3, the stored volume becomes 0.3 while the engine gets 1.0.
    if (group) {
        auto microphone = group->GetExclusiveCirroMicInput();
        if (microphone && isMakerMicrophone(*microphone))
            engineVolume = 1.0;
    }
    // Stored before the engine is looked up, so the value is kept even when no engine or mixer is
    // there.
    input->SetVolumeForMixer(volume, kMixIDMicrophoneFX);

    auto engine = mConfigurationManager->GetAudioEngine();
    auto mixer = engine ? engine->GetMixerWithIdentifier(kMixIDMicrophoneFX) : nullptr;
    if (!mixer)
        return;
    // The gain is set under the group's own ID and then under each member's, all with the same
    // value.
    mixer->SetGainForInputWithIdentifier(inputID, engineVolume);
    if (group)
        for (const auto& member : group->GetInputs())
            mixer->SetGainForInputWithIdentifier(member->GetIdentifier(), engineVolume);
}

// Mirrors a stream mix mute to the running mixer only; unlike the volume mirror, it stores nothing
// in the configuration.
void NVTSConfigurationObserver::MirrorMuteToMicrophoneFX(const std::string& inputID, const std::string& mixerID,
                                                         bool muted)
{
    auto input = mConfigurationManager->getInputWithID(inputID).lock();
    if (!input || !mConfigurationManager->GetOutputForMixerID(mixerID) || mixerID != kMixIDStream)
        return;
    // A maker microphone that stands alone is left out, so muting it in the stream mix does not
    // silence it here.
    if (!NVTSEngineConfigurationTools::IsAvailableForMicrophoneFX(input, mConfigurationManager) ||
        isMakerMicrophone(*input))
        return;
    auto engine = mConfigurationManager->GetAudioEngine();
    auto mixer = engine ? engine->GetMixerWithIdentifier(kMixIDMicrophoneFX) : nullptr;
    if (!mixer)
        return;
    // The mixer takes a volume along with the mute state, so the stream level is sent with it.
    const double streamVolume = input->GetVolumeForMixer(kMixIDStream);
    if (auto group = mConfigurationManager->GetInputGroupWithID(inputID).lock()) {
        double volume = streamVolume;
        bool mute = muted;
        // A group with an exclusive microphone stays audible at full level. Muting it at stream
        // volume 0.6 sends each member unmuted and 1.0, where another group's members would get
        // muted and 0.6.
        if (group->GetExclusiveCirroMicInput()) {
            volume = 1.0;
            mute = false;
        }
        for (const auto& member : group->GetInputs())
            mixer->SetMuteForInput(member->GetIdentifier(), mute, volume);
        return;
    }
    mixer->SetMuteForInput(inputID, muted, streamVolume);
}

// Puts the sample recorder at the head of the effect chain of each available maker microphone.
// Inputs are read from the given configuration, but changes go through the manager by input ID;
// the caller above passes the active configuration, so both refer to the same inputs.
void NVTSConfigurationObserver::AddDidodaZerazozaToConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    if (!configuration)
        return;
    for (const auto& input : configuration->GetPlainInputsDeep()) {
        if (!isMakerMicrophone(*input) || !input->GetIsAvailable())
            continue;
        std::string pluginID;
        if (mConfigurationManager->mPluginManager) {
            for (const auto& plugin : mConfigurationManager->mPluginManager->GetAvailablePlugins()) {
                // The vendor's name is accepted in either the vendor or the category field, and
                // the first match is taken. With no plug-in manager or no match the ID stays
                // empty.
                if (plugin->GetName() == kSampleRecorderName &&
                    (plugin->GetVendor() == kSampleRecorderVendor || plugin->GetCategory() == kSampleRecorderVendor)) {
                    pluginID = plugin->GetIdentifier();
                    break;
                }
            }
        }
        const std::string inputID = input->GetIdentifier();
        if (inputID.empty() || pluginID.empty())
            return;  // nothing to insert, for this input or any other
        const uint64_t count = configuration->GetFilterCountForInputWithID(inputID);
        if (count > 0) {
            auto first = configuration->GetFilterConfigurationAtIndexForInputWithID(inputID, 0);
            // A recorder already in first place is left alone, so running this again does not add
            // another.
            if (first && first->mPluginID == pluginID)
                continue;
        }
        // An empty chain just gets the recorder appended. Otherwise it goes in at index 0, turning
        // a chain of A and B into recorder, A, B.
        if (count == 0) {
            mConfigurationManager->AddFilterConfigurationForInputWithID(inputID, pluginID, kSampleRecorderName,
                                                                        kSampleRecorderName, kSampleRecorderCategory,
                                                                        kSampleRecorderVendor);
            continue;
        }
        // A group hands an effect inserted into its chain on to its members; inserting into
        // both would give the member the recorder twice.
        if (auto group = mConfigurationManager->GetInputGroupWithChildInputID(inputID).lock())
            mConfigurationManager->InsertFilterConfigurationAtIndexForInputWithID(group->GetIdentifier(), 0,
                                                                                  sampleRecorderEffect(pluginID));
        else
            mConfigurationManager->InsertFilterConfigurationAtIndexForInputWithID(inputID, 0,
                                                                                  sampleRecorderEffect(pluginID));
    }
}

// Ties a microphone's hardware mute button to the effects heard in the monitor mix: muting
// switches them off and notes them, unmuting switches the noted ones on again.
void NVTSConfigurationObserver::HandleMuteButtonForMicrophoneInputWithID(const std::string& inputID)
{
    auto input = mConfigurationManager->getInputWithID(inputID).lock();
    if (!input)
        return;
    auto settings = input->GetMicrophoneSettings();
    if (!settings)
        return;
    bool changed = false;
    if (settings->mMute) {
        for (const auto& effect : input->GetFilterConfigurations()) {
            // An effect not active for the monitor mix is neither switched nor noted. If A is
            // active there and B is not, muting turns off A, and unmuting later brings back A
            // without touching B.
            if (!effect || !effect->mActiveMixerIDs.count(kMixIDMonitor))
                continue;
            mConfigurationManager->ChangeStateForInputFilterConfig(inputID, effect->mFilterConfigID, false, false);
            AddAutoMutedEffectForInput(inputID, effect->mFilterConfigID);
            changed = true;
        }
    } else {
        changed = ReenableAutoMutedEffectsForInput(inputID);
    }
    // One engine update covers all the switched effects, and it is skipped when nothing changed,
    // for example on an unmute with no effects noted.
    if (changed)
        mConfigurationManager->updateAudioEngineWithActiveConfiguration();
}

void NVTSConfigurationObserver::AddAutoMutedEffectForInput(const std::string& inputID, const std::string& filterID)
{
    // The entry is created on first use. A second mute adds to the set rather than replacing it,
    // so effects noted earlier are not forgotten, and repeated IDs count once.
    mAutoMutedEffects[inputID].insert(filterID);
}

// Returns true if effects were switched on again. Updating the engine is left to the caller.
bool NVTSConfigurationObserver::ReenableAutoMutedEffectsForInput(const std::string& inputID)
{
    auto entry = mAutoMutedEffects.find(inputID);
    if (entry == mAutoMutedEffects.end())
        return false;
    // The set is moved out and its entry erased before the manager is called, so changes to the
    // map during those calls cannot disturb the loop. It also means a second unmute finds nothing
    // to do.
    const std::set<std::string> effects = std::move(entry->second);
    mAutoMutedEffects.erase(entry);
    for (const auto& filterID : effects)
        mConfigurationManager->ChangeStateForInputFilterConfig(inputID, filterID, true, false);
    return !effects.empty();
}

void NVTSConfigurationObserver::ReenableAutoMutedEffectsForAllInputs()
{
    // The IDs are collected first because each call below erases its entry from the map, which
    // would invalidate an iterator walking it.
    std::vector<std::string> inputIDs;
    for (const auto& [inputID, effects] : mAutoMutedEffects)
        inputIDs.push_back(inputID);
    // The results are dropped and no engine update is made here, unlike in the mute button
    // handler.
    for (const auto& inputID : inputIDs)
        ReenableAutoMutedEffectsForInput(inputID);
}

// Moves the monitor mix to the system's default output when its own device is gone, provided the
// user's preference allows it. The configuration is changed in place.
void NVTSConfigurationObserver::processLocalOutputAvailability(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                                               bool notify)
{
    const NVTSPreferences* preferences = NVTSPreferences::GetInstance();
    if (!configuration || !preferences || !preferences->getAutoSwitchLocalOutputToDefault())
        return;
    // Runs before the availability test below, so that the test looks at a configuration already
    // matched against the current devices.
    if (auto* devices = mConfigurationManager->GetSystemDeviceManager())
        NVTSConfigurationCalculator::updateConfiguration(configuration, devices->GetAllAudioInputs(),
                                                         devices->GetAudioOutputs(NVTSEngineItemType(0)));
    std::shared_ptr<NVTSOutputConfiguration> monitorOutput;
    // The search ends at the first output that serves the monitor mix.
    for (uint64_t i = 0; i < configuration->getOutputCount() && !monitorOutput; ++i) {
        auto output = configuration->getOutputAtIndex(i).lock();
        if (output && output->mMixerID == kMixIDMonitor)
            monitorOutput = output;
    }
    if (!monitorOutput || monitorOutput->GetIsAvailable())
        return;
    std::shared_ptr<NVTSSystemOutputDevice> defaultDevice;
    // There is no early exit, so if several devices were marked as default, the last would be
    // taken.
    for (const auto& device : mConfigurationManager->GetUserVisibleOutputs(true))
        if (device && device->mIsSystemDefaultDevice)
            defaultDevice = device;
    // With no default device to move to, the monitor mix keeps its missing output.
    if (!defaultDevice)
        return;
    NPL_INF("monitor output <%s> is gone, taking the default output <%s>", monitorOutput->GetIdentifier().c_str(),
            defaultDevice->mIdentifier.c_str());
    monitorOutput->UpdateWithOutput(*defaultDevice);
    // Without notify the switch is silent, and it is up to the caller to tell others about the new
    // output.
    if (notify)
        mConfigurationManager->NotifyOutputSelectionChanged(monitorOutput);
}
