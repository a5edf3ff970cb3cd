#include "config-manager/NVTSSystemDeviceManager.h"

#include "portable-core/log/DebugPrint.h"

#include <regex>

NPL_DBG_MODULE("NVTSSystemDeviceManager");

NVTSSystemDeviceManager::NVTSSystemDeviceManager(NVTSEngineConfigurationManager* configurationManager)
    : mConfigurationManager(configurationManager)
{
}

void NVTSSystemDeviceManager::SetAvailableDevices(NVTSSystemInputDeviceList inputs, NVTSSystemOutputDeviceList outputs)
{
    mInputs = std::move(inputs);
    mOutputs = std::move(outputs);
}

NVTSSystemInputDeviceList NVTSSystemDeviceManager::GetAudioInputs(NVTSEngineItemType itemType) const
{
    if (itemType < NVTSEngineItemTypeSystemDevice || itemType > NVTSEngineItemTypeInternalDevice)
        return GetAllAudioInputs();
    NVTSSystemInputDeviceList result;
    for (const auto& input : mInputs)
        if (input && input->mItemType == itemType)
            result.push_back(input);
    return result;
}

NVTSSystemInputDeviceList NVTSSystemDeviceManager::GetAllAudioInputs() const
{
    NVTSSystemInputDeviceList result;
    for (auto itemType : {NVTSEngineItemTypeInternalDevice, NVTSEngineItemTypeApplicationAudio,
                          NVTSEngineItemTypeVirtualDevice, NVTSEngineItemTypeSystemDevice}) {
        auto list = GetAudioInputs(itemType);
        result.insert(result.end(), list.begin(), list.end());
    }
    return result;
}

NVTSSystemOutputDeviceList NVTSSystemDeviceManager::GetAudioOutputs(NVTSEngineItemType itemType) const
{
    (void)itemType;
    return mOutputs;
}

NVTSSystemOutputDeviceList NVTSSystemDeviceManager::GetAllUserVisibleAudioOutputs() const
{
    static const std::regex microphoneOutput("Cirro Mic \\d+");
    NVTSSystemOutputDeviceList result;
    for (auto itemType : {NVTSEngineItemTypeSystemDevice, NVTSEngineItemTypeVirtualDevice})
        for (const auto& output : mOutputs)
            if (output && output->mItemType == itemType && !std::regex_search(output->mName, microphoneOutput))
                result.push_back(output);
    return result;
}

std::shared_ptr<NVTSSystemInputDevice> NVTSSystemDeviceManager::GetSystemAudioInputWithIdentifier(
    const std::string& identifier) const
{
    for (const auto& input : GetAllAudioInputs())
        if (input->mIdentifier == identifier)
            return input;
    return {};
}

std::shared_ptr<NVTSSystemOutputDevice> NVTSSystemDeviceManager::GetSystemAudioOutputWithIdentifier(
    const std::string& identifier) const
{
    for (const auto& output : GetAudioOutputs(NVTSEngineItemType(0)))
        if (output && output->mIdentifier == identifier)
            return output;
    return {};
}

std::shared_ptr<NVTSSystemOutputDevice> NVTSSystemDeviceManager::GetSystemDefaultOutput() const
{
    for (const auto& output : GetAudioOutputs(NVTSEngineItemType(0)))
        if (output && output->mIsSystemDefaultDevice)
            return output;
    return {};
}

void NVTSSystemDeviceManager::performIgnoringSystemDeviceChanges(const std::function<void()>& function)
{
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
