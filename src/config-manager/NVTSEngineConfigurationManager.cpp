#include "config-manager/NVTSEngineConfigurationManager.h"

#include "mixer-config/tools/NVTSConfigurationCalculator.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>

NVTSEngineConfigurationManager::NVTSEngineConfigurationManager(
    std::shared_ptr<NVTSEngineConfiguration> activeConfiguration)
    : mActiveConfiguration(activeConfiguration ? std::move(activeConfiguration)
                                               : std::make_shared<NVTSEngineConfiguration>())
{
}

void NVTSEngineConfigurationManager::insertInput(std::shared_ptr<NVTSInputConfiguration> input, uint64_t index)
{
    if (!input) {
        dbgCheckAssertion(false, "insertInput", __FILE__, __LINE__);
        return;
    }
    const uint64_t countBefore = mActiveConfiguration->getInputCount();
    mActiveConfiguration->insertInput(input, index);
    if (mActiveConfiguration->getInputCount() == countBefore)
        return;  // refused (index out of range)
    NVTSConfigurationCalculator::updateConfiguration(mActiveConfiguration, mSystemInputDevices, mSystemOutputDevices);
    const auto observers = mObservers;  // an observer may unregister itself
    for (const auto& observer : observers) {
        observer->didAddInputWithIdentifier(index, input->GetIdentifier());
        if (auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input))
            for (const auto& member : group->GetInputs())
                observer->didAddInputWithIdentifier(index, member->GetIdentifier());
    }
}

std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationManager::GetInputGroupWithChildInputID(
    const std::string& identifier) const
{
    return mActiveConfiguration->GetInputGroupWithChildInputID(identifier);
}

void NVTSEngineConfigurationManager::addConfigurationObserver(NVTSConfigurationObserverPtr observer)
{
    if (observer && std::find(mObservers.begin(), mObservers.end(), observer) == mObservers.end())
        mObservers.push_back(std::move(observer));
}

void NVTSEngineConfigurationManager::removeConfigurationObserver(NVTSConfigurationObserverPtr observer)
{
    std::erase(mObservers, observer);
}

void NVTSEngineConfigurationManager::SetSystemDevices(NVTSSystemInputDeviceList inputs,
                                                      NVTSSystemOutputDeviceList outputs)
{
    mSystemInputDevices = std::move(inputs);
    mSystemOutputDevices = std::move(outputs);
}
