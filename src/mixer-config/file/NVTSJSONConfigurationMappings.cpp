/*
 * Maps the configuration's objects to JSON and back, one to_json and from_json pair per type, with
 * the configuration calling those of its inputs, outputs and buffer setting, and inputs calling
 * those of microphone settings and effects. Writers turn a null pointer into JSON null and leave
 * out most optional values that are empty or off. Readers throw when a required key is missing or
 * has the wrong type, which ends the whole read, and fall back to defaults for optional keys. A
 * writer and its reader have to change together, because a key the reader requires must be written
 * in each case.
 */
#include "mixer-config/file/NVTSJSONConfigurationMappings.h"

#include "device-support/NVTSSharedNames.h"
#include "mixer-config/file/NVTSJSONLookups.h"
#include "portable-core/json/Base64.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/time/NplUuid.h"

#include <cmath>

using nlohmann::json;

namespace {
NPL_DBG_MODULE("NVTSJSONConfigurationMappings");
}

// These texts are the file format. Changing one makes existing files fail where the key is
// required, and silently lose the value where it is optional. The constant's name and its text can
// differ, as with kJSONKey_defaultDevice and "systemDefaultDevice".
const std::string kJSONKey_inputs = "inputs";
const std::string kJSONKey_outputs = "outputs";
const std::string kJSONKey_identifier = "identifier";
const std::string kJSONKey_name = "name";
const std::string kJSONKey_nodeType = "nodeType";
const std::string kJSONKey_mixerID = "mixerID";
const std::string kJSONKey_volume = "volume";
const std::string kJSONKey_muted = "muted";
const std::string kJSONKey_mutedMixerIDs = "mutedMixerIDs";
const std::string kJSONKey_defaultDevice = "systemDefaultDevice";
const std::string kJSONKey_volumesLinked = "volumesLinked";
const std::string kJSONKey_volumes = "volumes";

namespace {
const std::string kJSONKey_microphoneSettings = "microphoneSettings";
const std::string kJSONKey_terminalType = "terminalType";
const std::string kJSONKey_secondaryOutput = "secondaryOutput";
const std::string kJSONKey_userProvidedName = "userProvidedName";
const std::string kJSONKey_bufferSetting = "bufferSetting";
const std::string kJSONKey_inputBuffer = "inputBuffer";
const std::string kJSONKey_outputBuffer = "outputBuffer";
const std::string kJSONKey_mixerBuffer = "mixerBuffer";
const std::string kJSONKey_audioFilterBuffer = "audioFilterBuffer";
const std::string kJSONKey_filterConfigurations = "filterConfigurations";
const std::string kJSONKey_defaultFilterConfigurations = "defaultFilterConfigurations";
const std::string kJSONKey_filterConfigID = "filterConfigID";
const std::string kJSONKey_pluginID = "pluginID";
const std::string kJSONKey_pluginOriginalName = "pluginOriginalName";
const std::string kJSONKey_pluginDisplayName = "pluginDisplayName";
const std::string kJSONKey_pluginCategory = "pluginCategory";
const std::string kJSONKey_pluginVendor = "pluginVendor";
const std::string kJSONKey_pluginURL = "pluginURL";
const std::string kJSONKey_activeMixerIDs = "activeMixerIDs";
const std::string kJSONKey_filterSettings = "filterSettings";
const std::string kJSONKey_bypassedFiltersForMixerIDs = "bypassedFiltersForMixerIDs";
const std::string kJSONKey_lowLatencyMonitoring = "lowLatencyMonitoring";

NVTSEngineItemType itemTypeFrom(const json& value)
{
    // get<double>() is called for its exception alone: a string, null, array or object throws here
    // and never reaches the conversion below.
    if (!value.is_number() && !value.is_boolean())
        value.get<double>();  // raises the type error for a number expected
    return static_cast<NVTSEngineItemType>(JSONToInt32(value));
}

double numberFrom(const json& value)
{
    return value.get<double>();  // booleans convert as the library does; other types raise 302
}

// An engine value (0 to 1) as the reader takes it back. The JSON library writes a NaN or an
// infinity as null, which the reader refuses, and the whole file with it. Finite values are
// written exactly; NaN becomes 0 (silent, the safe side), the infinities the ends of the range.
double storableEngineValue(double value, const std::string& what)
{
    // Only NaN and the infinities are replaced. A finite value outside 0 to 1, such as 1.5, is
    // written unchanged.
    if (std::isfinite(value))
        return value;
    // A comparison with NaN is false, so NaN takes the same branch as minus infinity and gives
    // 0.0; plus infinity gives 1.0.
    const double stored = value > 0 ? 1.0 : 0.0;
    NPL_WRN("%s is %f, not a number that can be stored: written as %.1f", what.c_str(), value, stored);
    return stored;
}

[[noreturn]] void throwTypeError(const std::string& what)
{
    // 302 is the library's own number for a wrong type, so this error looks like those thrown by
    // get(). The null pointer means that no JSON element is attached to it.
    throw json::type_error::create(302, what, static_cast<const json*>(nullptr));
}

void writeColor(json& object, const std::string& key, const NVTSMicrophoneColor& color)
{
    // An invalid colour leaves no key at all, which readColor takes back as the unset colour.
    if (color.IsValid())
        object[key] = json::array({color.red, color.green, color.blue});
}

NVTSMicrophoneColor readColor(const json& object, const std::string& key)
{
    NVTSMicrophoneColor unset;
    json array;
    // No array under the key is a normal case, since writeColor omits invalid colours.
    if (!JSONArrayForKey(object, key, array))
        return unset;
    NVTSMicrophoneColor color;
    // at() checks the index: [10, 20] throws at the third component and ends the read, while
    // elements after the third are ignored.
    color.red = JSONToInt32(array.at(0));
    color.green = JSONToInt32(array.at(1));
    color.blue = JSONToInt32(array.at(2));
    // Three numbers that do not form a valid colour give the unset one, without an error.
    return color.IsValid() ? color : unset;
}

std::string bytesAsString(const std::vector<uint8_t>& bytes)
{
    // The string is only a container for bytes, not text. Built from a range, it keeps zero bytes,
    // which a C string would end at.
    return std::string(bytes.begin(), bytes.end());
}

// Plain-input fields of an input (or a group's own settings), written into object.
void writeInputFields(json& object, const NVTSInputConfiguration& input)
{
    object[kJSONKey_identifier] = input.GetIdentifier();
    object[kJSONKey_name] = input.GetName();
    object[kJSONKey_nodeType] = static_cast<int32_t>(input.GetNodeType());
    // Created even when there are no volumes, because the reader demands this key and an object
    // under it. With the loop alone, an input without volumes would make the saved file
    // unreadable.
    object[kJSONKey_volumes] = json::object();
    for (const auto& [mixerID, volume] : input.mVolumes)
        object[kJSONKey_volumes][mixerID] = storableEngineValue(volume, "volume of " + input.GetIdentifier());
    // Written even when empty, as [], since the reader requires this key too.
    object[kJSONKey_mutedMixerIDs] = input.mMutedMixerIDs;
    // From here on a key appears only when it differs from what the reader assumes without it: an
    // empty name, false, or no list.
    if (!input.mUserProvidedName.empty())
        object[kJSONKey_userProvidedName] = input.mUserProvidedName;
    if (input.mVolumesLinked)
        object[kJSONKey_volumesLinked] = true;
    if (input.mMicrophoneSettings)
        to_json(object[kJSONKey_microphoneSettings], input.mMicrophoneSettings);
    // Shared by both effect lists. An empty list writes no key. A null entry becomes JSON null,
    // which the list reader drops again.
    auto writeList = [&object](const std::string& key, const NVTSFilterConfigurationList& list) {
        if (list.empty())
            return;
        json array = json::array();
        for (const auto& filter : list) {
            json element;
            to_json(element, filter);
            array.push_back(std::move(element));
        }
        object[key] = std::move(array);
    };
    writeList(kJSONKey_filterConfigurations, input.mFilterConfigurations);
    writeList(kJSONKey_defaultFilterConfigurations, input.mDefaultFilterConfigurations);
    if (!input.mBypassedFiltersForMixerIDs.empty())
        object[kJSONKey_bypassedFiltersForMixerIDs] = input.mBypassedFiltersForMixerIDs;
    if (input.mLowLatencyMonitoring)
        object[kJSONKey_lowLatencyMonitoring] = true;
}

// Steps 2 to 9 of reading an input: the channel settings into the object's own members.
void readInputFields(const json& object, NVTSInputConfiguration& input)
{
    // The input may be one the caller already had, so volumes from before are cleared and do not
    // mix with those of the file.
    input.mVolumes.clear();
    // get() returns a copy of the map and throws if the value is not an object. That copy lives
    // for the whole loop, as the range expression is the returned object itself.
    for (const auto& [mixerID, volume] : object.at(kJSONKey_volumes).get<json::object_t>())
        input.mVolumes[mixerID] = numberFrom(volume);
    // Required, and each element must be a string; a number among them throws.
    input.mMutedMixerIDs = object.at(kJSONKey_mutedMixerIDs).get<std::vector<std::string>>();
    input.mUserProvidedName = JSONStringForKey(object, kJSONKey_userProvidedName, "");
    input.mVolumesLinked = JSONBoolForKey(object, kJSONKey_volumesLinked, false);
    // Where SupportsPersistentDeviceSettings() is true, a stored block is skipped, although
    // writeInputFields writes one whenever the input has microphone settings. A file can therefore
    // hold values that a load does not take over.
    if (!input.SupportsPersistentDeviceSettings() && object.contains(kJSONKey_microphoneSettings))
        from_json(object.at(kJSONKey_microphoneSettings), input.mMicrophoneSettings);
    // Without the key the list keeps what the object already has, so for an input passed in by the
    // caller its present effects stay.
    if (object.contains(kJSONKey_filterConfigurations))
        input.mFilterConfigurations = NVTSFilterConfigurationListFromJSON(object.at(kJSONKey_filterConfigurations));
    if (object.contains(kJSONKey_defaultFilterConfigurations))
        input.mDefaultFilterConfigurations =
            NVTSFilterConfigurationListFromJSON(object.at(kJSONKey_defaultFilterConfigurations));
    if (object.contains(kJSONKey_bypassedFiltersForMixerIDs))
        input.mBypassedFiltersForMixerIDs =
            object.at(kJSONKey_bypassedFiltersForMixerIDs).get<std::vector<std::string>>();
    // A key that is present must hold a boolean; another type throws and is not read as false.
    if (object.contains(kJSONKey_lowLatencyMonitoring))
        input.mLowLatencyMonitoring = object.at(kJSONKey_lowLatencyMonitoring).get<bool>();
}

}  // namespace

// ---- configuration ----

void to_json(json& object, const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    if (!configuration) {
        object = nullptr;
        return;
    }
    object = json::object();
    json inputs = json::array();
    for (const auto& input : configuration->mInputs) {
        json element;
        // The overload is chosen at compile time and the list holds base pointers, so the cast is
        // needed to find the groups. Written as a plain input, a group would lose its members.
        if (auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input))
            to_json(element, group);
        else
            to_json(element, input);
        inputs.push_back(std::move(element));
    }
    object[kJSONKey_inputs] = std::move(inputs);
    json outputs = json::array();
    for (const auto& output : configuration->mOutputs) {
        json element;
        to_json(element, output);
        outputs.push_back(std::move(element));
    }
    object[kJSONKey_outputs] = std::move(outputs);
    // The key is written even without a setting, then as null, which the reader turns into default
    // buffer sizes.
    to_json(object[kJSONKey_bufferSetting], configuration->mBufferSetting);
}

void from_json(const json& object, std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    // Built in a local object and handed over in the last line, so a throw halfway leaves the
    // caller's pointer as it was.
    auto result = std::make_shared<NVTSEngineConfiguration>();
    for (const auto& element : object.at(kJSONKey_inputs)) {
        std::shared_ptr<NVTSInputConfigurationGroup> group;
        // Each element is read as a group first, whatever it is, because the group takes its
        // identifier, name and channel settings from the same keys as a plain input.
        from_json(element, group);
        // The "inputs" key tells a group with members from the rest. For example, an element "Mic"
        // without it becomes a group "Mic" that holds one input "Mic".
        if (!element.contains(kJSONKey_inputs)) {
            // A plain input of the file becomes a group of the same name around it.
            std::shared_ptr<NVTSInputConfiguration> input;
            from_json(element, input);
            const auto type = input->GetItemType();
            // A group without members is also written without "inputs". The type check keeps
            // elements of these two types from being put into a group as their own member.
            if (type != NVTSEngineItemTypeInputGroup && type != NVTSEngineItemTypeVirtualDevice)
                group->AddInput(input);
        }
        result->mInputs.push_back(group);
    }
    for (const auto& element : object.at(kJSONKey_outputs)) {
        std::shared_ptr<NVTSOutputConfiguration> output;
        from_json(element, output);
        result->mOutputs.push_back(output);
    }
    // Optional: without the key the setting stays as the constructor of the configuration left it.
    if (object.contains(kJSONKey_bufferSetting))
        from_json(object.at(kJSONKey_bufferSetting), result->mBufferSetting);
    configuration = result;
}

// ---- inputs and groups ----

void to_json(json& object, const std::shared_ptr<NVTSInputConfiguration>& input)
{
    if (!input) {
        object = nullptr;
        return;
    }
    object = json::object();
    writeInputFields(object, *input);
}

void from_json(const json& object, std::shared_ptr<NVTSInputConfiguration>& input)
{
    // An input passed in stays the same object, with its identifier, name and type, and takes over
    // only the channel settings. A null pointer gets a new object, for which all three keys are
    // required.
    if (!input) {
        const std::string identifier = object.at(kJSONKey_identifier).get<std::string>();
        const std::string name = object.at(kJSONKey_name).get<std::string>();
        const NVTSEngineItemType type = itemTypeFrom(object.at(kJSONKey_nodeType));
        input = std::make_shared<NVTSInputConfiguration>(identifier, name, type);
    }
    readInputFields(object, *input);
}

void to_json(json& object, const std::shared_ptr<NVTSInputConfigurationGroup>& group)
{
    if (!group) {
        object = nullptr;
        return;
    }
    object = json::object();
    writeInputFields(object, *group);
    // Members are left out when there are none, so such a group has the same keys as a plain
    // input; the reader of the configuration deals with that case.
    if (!group->mInputs.empty()) {
        json members = json::array();
        for (const auto& member : group->mInputs) {
            json element;
            to_json(element, member);
            members.push_back(std::move(element));
        }
        object[kJSONKey_inputs] = std::move(members);
    }
}

void from_json(const json& object, std::shared_ptr<NVTSInputConfigurationGroup>& group)
{
    // The node type is not read here, as the constructor takes only identifier and name. An
    // element of another type can therefore be read as a group too.
    auto result = std::make_shared<NVTSInputConfigurationGroup>(object.at(kJSONKey_identifier).get<std::string>(),
                                                                object.at(kJSONKey_name).get<std::string>());
    readInputFields(object, *result);
    if (object.contains(kJSONKey_inputs)) {
        // Members keep the settings stored for them: appended directly, not through AddInput.
        for (const auto& element : object.at(kJSONKey_inputs)) {
            // The pointer is null for each element, so every member becomes a new object. Members
            // are read as plain inputs, so an "inputs" key inside a member is not followed.
            std::shared_ptr<NVTSInputConfiguration> member;
            from_json(element, member);
            result->mInputs.push_back(member);
        }
        // The effect chain is the group's, whatever a member's element holds: every member runs
        // it, and the mixes read the members'.
        result->SetFilterConfigurations(result->GetFilterConfigurations());
    }
    // Reached only when the group and all its members were read; before that the caller's pointer
    // is untouched.
    group = result;
}

// ---- outputs ----

void to_json(json& object, const std::shared_ptr<NVTSOutputConfiguration>& output)
{
    if (!output) {
        object = nullptr;
        return;
    }
    object = json::object();
    object[kJSONKey_identifier] = output->GetIdentifier();
    object[kJSONKey_name] = output->GetName();
    object[kJSONKey_nodeType] = static_cast<int32_t>(output->GetNodeType());
    object[kJSONKey_mixerID] = output->mMixerID;
    // The volume passes the same check as those of inputs, because the reader refuses the null
    // that NaN would become.
    object[kJSONKey_volume] = storableEngineValue(output->mVolume, "volume of " + output->GetIdentifier());
    object[kJSONKey_muted] = output->mMuted;
    object[kJSONKey_terminalType] = static_cast<int32_t>(output->mTerminalType);
    object[kJSONKey_defaultDevice] = output->GetIsSystemDefaultDevice();
    // An output without a secondary one has no such key, and the reader then leaves the member as
    // constructed.
    if (!output->mSecondaryOutputID.empty())
        object[kJSONKey_secondaryOutput] = output->mSecondaryOutputID;
}

void from_json(const json& object, std::shared_ptr<NVTSOutputConfiguration>& output)
{
    // Identifier, name, type, mixer ID, volume and muted state are required; a missing one throws
    // from at(). The three keys tested with contains() below are optional, so a file without them
    // still loads.
    const std::string identifier = object.at(kJSONKey_identifier).get<std::string>();
    const std::string name = object.at(kJSONKey_name).get<std::string>();
    const NVTSEngineItemType type = itemTypeFrom(object.at(kJSONKey_nodeType));
    const std::string mixerID = object.at(kJSONKey_mixerID).get<std::string>();
    auto result = std::make_shared<NVTSOutputConfiguration>(identifier, name, type, mixerID);
    result->mVolume = numberFrom(object.at(kJSONKey_volume));
    result->mMuted = object.at(kJSONKey_muted).get<bool>();
    if (object.contains(kJSONKey_defaultDevice))
        result->mIsSystemDefaultDevice = object.at(kJSONKey_defaultDevice).get<bool>();
    if (object.contains(kJSONKey_terminalType))
        result->mTerminalType = static_cast<NVTSAudioOutputTerminalType>(JSONToInt32(object.at(kJSONKey_terminalType)));
    if (object.contains(kJSONKey_secondaryOutput))
        result->mSecondaryOutputID = object.at(kJSONKey_secondaryOutput).get<std::string>();
    output = result;
}

// ---- buffer setting ----

void to_json(json& object, const std::shared_ptr<NVTSEngineBufferSetting>& setting)
{
    if (!setting) {
        object = nullptr;
        return;
    }
    object = json::object();
    // count() gives the bare number of milliseconds; the unit is not stored in the file.
    object[kJSONKey_inputBuffer] = setting->mInputBufferSizeMSec.count();
    object[kJSONKey_outputBuffer] = setting->mOutputBufferSizeMSec.count();
    object[kJSONKey_mixerBuffer] = setting->mMixerBufferSizeMSec.count();
    object[kJSONKey_audioFilterBuffer] = setting->mAudioFilterBufferSizeMSec.count();
}

void from_json(const json& object, std::shared_ptr<NVTSEngineBufferSetting>& setting)
{
    // Starts with the default sizes, which are then replaced one by one by what the file holds.
    auto result = std::make_shared<NVTSEngineBufferSetting>();
    // JSON null, as written for a missing setting, or another value that is no object leaves all
    // four defaults and is no error.
    if (object.is_object()) {
        // Takes the target by reference and changes it only if the key exists: {"inputBuffer": 20}
        // sets the input size to 20 ms and leaves the other three at their defaults.
        auto read = [&object](const std::string& key, NVTSMilliseconds& target) {
            if (object.contains(key))
                target = NVTSMilliseconds(static_cast<uint32_t>(JSONToInt32(object.at(key))));
        };
        read(kJSONKey_inputBuffer, result->mInputBufferSizeMSec);
        read(kJSONKey_outputBuffer, result->mOutputBufferSizeMSec);
        read(kJSONKey_mixerBuffer, result->mMixerBufferSizeMSec);
        read(kJSONKey_audioFilterBuffer, result->mAudioFilterBufferSizeMSec);
    }
    setting = result;
}

// ---- microphone settings ----

void to_json(json& object, const std::shared_ptr<NVTSMicrophoneSettings>& settings)
{
    if (!settings) {
        object = nullptr;
        return;
    }
    const NVTSMicrophoneSettings& s = *settings;
    object = json::object();
    // Gain, both volumes and polarization go through storableEngineValue, as the reader accepts
    // nothing but numbers for these four. A NaN gain is stored as 0.0, and the file stays
    // readable.
    object[NVTSSharedNames::kMicrophoneGain] = storableEngineValue(s.mGain, NVTSSharedNames::kMicrophoneGain);
    object[NVTSSharedNames::kMicrophoneMute] = s.mMute;
    object[NVTSSharedNames::kMicrophoneOutputVolume] =
        storableEngineValue(s.mOutputVolume, NVTSSharedNames::kMicrophoneOutputVolume);
    object[NVTSSharedNames::kMicrophoneOutputMute] = s.mOutputMute;
    object[NVTSSharedNames::kMicrophoneDirectMonitorVolume] =
        storableEngineValue(s.mDirectMonitorVolume, NVTSSharedNames::kMicrophoneDirectMonitorVolume);
    object[NVTSSharedNames::kMicrophonePeakveil] = s.mPeakveil;
    object[NVTSSharedNames::kMicrophoneLowCut] = s.mLowCut;
    object[NVTSSharedNames::kMicrophonePolarization] =
        storableEngineValue(s.mPolarization, NVTSSharedNames::kMicrophonePolarization);
    object[NVTSSharedNames::kMicrophoneGainLock] = s.mGainLock;
    object[NVTSSharedNames::kMicrophoneLedFlipped] = s.mLedFlipped;
    object[NVTSSharedNames::kMicrophoneDialFunction] = s.mDialFunction;
    object[NVTSSharedNames::kMicrophonePhantomPower] = s.mPhantomPower;
    object[NVTSSharedNames::kXLRGainReductionLED] = s.mGainReductionLED;
    object[NVTSSharedNames::kXLRHeadphoneImpedance] = s.mHeadphoneLowImpedance;
    object[NVTSSharedNames::kXLRLowCutType] = s.mXLRLowCutType;
    object[NVTSSharedNames::kMicrophoneLEDBrightness] = static_cast<uint64_t>(s.mLedBrightness);
    // Each colour is written on its own terms, so a file can hold one of the three and lack the
    // others.
    writeColor(object, NVTSSharedNames::kXLRGeneralColor, s.mGeneralColor);
    writeColor(object, NVTSSharedNames::kXLRMuteColor, s.mMuteColor);
    writeColor(object, NVTSSharedNames::kXLRGainReductionColor, s.mGainReductionColor);
}

void from_json(const json& object, std::shared_ptr<NVTSMicrophoneSettings>& settings)
{
    // A new object replaces what the caller had, so no earlier value survives under an optional
    // key that is missing.
    settings = std::make_shared<NVTSMicrophoneSettings>();
    NVTSMicrophoneSettings& s = *settings;
    // Stricter than the helpers used further down: a missing key throws from at(), and a boolean
    // or null is refused with an error that names the type found.
    auto number = [&object](const std::string& key) {
        const json& value = object.at(key);
        if (!value.is_number())
            throwTypeError("type must be number, but is " + std::string(value.type_name()));
        return value.get<double>();
    };
    auto boolean = [&object](const std::string& key) { return object.at(key).get<bool>(); };
    // These six values are required, and one missing or of the wrong type ends the read of the
    // whole file, not just of this block.
    s.mGain = number(NVTSSharedNames::kMicrophoneGain);
    s.mOutputVolume = number(NVTSSharedNames::kMicrophoneOutputVolume);
    s.mDirectMonitorVolume = number(NVTSSharedNames::kMicrophoneDirectMonitorVolume);
    s.mPeakveil = boolean(NVTSSharedNames::kMicrophonePeakveil);
    s.mLowCut = boolean(NVTSSharedNames::kMicrophoneLowCut);
    s.mPolarization = number(NVTSSharedNames::kMicrophonePolarization);
    // From here on the values are optional, so a block that holds only the six above still loads.
    s.mMute = JSONBoolForKey(object, NVTSSharedNames::kMicrophoneMute, false);
    s.mOutputMute = JSONBoolForKey(object, NVTSSharedNames::kMicrophoneOutputMute, false);
    s.mGainLock = JSONBoolForKey(object, NVTSSharedNames::kMicrophoneGainLock, false);
    s.mLedFlipped = JSONBoolForKey(object, NVTSSharedNames::kMicrophoneLedFlipped, false);
    // Not all fallbacks are zero: without their keys the dial function reads as 2, the LED
    // brightness as 20 and the low cut type as 1.
    s.mDialFunction = JSONIntForKey(object, NVTSSharedNames::kMicrophoneDialFunction, 2);
    s.mPhantomPower = JSONBoolForKey(object, NVTSSharedNames::kMicrophonePhantomPower, false);
    s.mGainReductionLED = JSONBoolForKey(object, NVTSSharedNames::kXLRGainReductionLED, false);
    s.mHeadphoneLowImpedance = JSONBoolForKey(object, NVTSSharedNames::kXLRHeadphoneImpedance, false);
    s.mLedBrightness = static_cast<uint8_t>(JSONIntForKey(object, NVTSSharedNames::kMicrophoneLEDBrightness, 20));
    s.mXLRLowCutType = JSONIntForKey(object, NVTSSharedNames::kXLRLowCutType, 1);
    s.mGeneralColor = readColor(object, NVTSSharedNames::kXLRGeneralColor);
    s.mMuteColor = readColor(object, NVTSSharedNames::kXLRMuteColor);
    s.mGainReductionColor = readColor(object, NVTSSharedNames::kXLRGainReductionColor);
}

// ---- effects ----

void to_json(json& object, const std::shared_ptr<NVTSFilterConfiguration>& filter)
{
    if (!filter) {
        object = nullptr;
        return;
    }
    object = json::object();
    object[kJSONKey_filterConfigID] = filter->mFilterConfigID;
    object[kJSONKey_pluginID] = filter->mPluginID;
    object[kJSONKey_pluginOriginalName] = filter->mPluginOriginalName;
    object[kJSONKey_pluginDisplayName] = filter->mPluginDisplayName;
    object[kJSONKey_pluginCategory] = filter->mPluginCategory;
    object[kJSONKey_pluginVendor] = filter->mPluginVendor;
    object[kJSONKey_pluginURL] = filter->mPluginURL;
    // A std::set is written as a sorted array without duplicates, so the same mixes give the same
    // text on each save.
    object[kJSONKey_activeMixerIDs] = filter->mActiveMixerIDs;
    // The settings are arbitrary bytes, while a JSON string has to be valid UTF-8 and the text is
    // written with a strict check; Base64 makes them plain ASCII. Empty settings write no key.
    if (!filter->mFilterSettings.empty())
        object[kJSONKey_filterSettings] = Base64::encode(bytesAsString(filter->mFilterSettings));
}

void from_json(const json& object, std::shared_ptr<NVTSFilterConfiguration>& filter)
{
    // An entry that is no object or names no plug-in gives a null pointer instead of an exception,
    // so one unusable effect does not cost the user the whole file.
    if (!object.is_object() || !object.contains(kJSONKey_pluginID)) {
        filter.reset();
        return;
    }
    // Generated for each effect but used only where the file has no ID. Such an effect gets a
    // different ID on each load until a save has stored one.
    const std::string generated = NplUuid_GenerateUUIDString();
    auto result = std::make_shared<NVTSFilterConfiguration>(
        JSONStringForKey(object, kJSONKey_filterConfigID, generated), JSONStringForKey(object, kJSONKey_pluginID, ""),
        JSONStringForKey(object, kJSONKey_pluginOriginalName, ""),
        JSONStringForKey(object, kJSONKey_pluginDisplayName, ""), JSONStringForKey(object, kJSONKey_pluginCategory, ""),
        JSONStringForKey(object, kJSONKey_pluginVendor, ""), JSONStringForKey(object, kJSONKey_pluginURL, ""));
    // A missing set of active mixes reads as none; a present one must be strings.
    if (object.contains(kJSONKey_activeMixerIDs))
        result->mActiveMixerIDs = object.at(kJSONKey_activeMixerIDs).get<std::set<std::string>>();
    // Settings of another type than string are passed over, and the effect then starts with empty
    // settings; the list of active mixes above is stricter and throws.
    const auto settings = object.find(kJSONKey_filterSettings);
    if (settings != object.end() && settings->is_string()) {
        const std::string bytes = Base64::decode(settings->get<std::string>());
        // Copied byte by byte by range, so zero bytes inside the settings are kept.
        result->mFilterSettings.assign(bytes.begin(), bytes.end());
    }
    filter = result;
}

NVTSFilterConfigurationList NVTSFilterConfigurationListFromJSON(const json& value)
{
    // An object or string here is an error for the whole read, unlike a bad element inside the
    // list, which is merely dropped.
    if (!value.is_array())
        value.get<json::array_t>();  // raises the library's type error
    NVTSFilterConfigurationList list;
    for (const auto& element : value) {
        std::shared_ptr<NVTSFilterConfiguration> filter;
        from_json(element, filter);
        // Unusable entries leave no gap and the order of the rest is kept: of three elements with
        // null in the middle, the first and third remain, in that order.
        if (filter)
            list.push_back(std::move(filter));
    }
    return list;
}
