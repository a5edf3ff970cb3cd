/*
 * Fans each change out to up to two graphs and answers queries from one of them. Either pointer
 * may be empty, so each call tests it first and falls back to 0, null or an empty set. Changes
 * reach the primary graph before the monitor graph, and a failure in the first does not hold back
 * the second. Level queries choose a graph by whether it is running, while gain, volume, plug-in
 * and effect id queries use the primary graph alone. A change of an input's effect chain ends with
 * a notification for each active effect.
 */
#include "mixing-engine/NVTSAudioEngineGraphRelay.h"

#include "mixing-engine/NVTSAudioEngineGraph.h"
#include "notification-center/NVTSNotificationCenter.h"

NVTSAudioEngineGraphRelay::NVTSAudioEngineGraphRelay(std::shared_ptr<NVTSAudioEngineGraph> primaryGraph,
                                                     std::shared_ptr<NVTSAudioEngineGraph> monitorGraph)
    : mPrimaryGraph(std::move(primaryGraph)), mMonitorGraph(std::move(monitorGraph))
{
}

NVTSAudioEngineGraphRelay::~NVTSAudioEngineGraphRelay()
{
    // Gives up the monitor graph before the primary one, whatever order the members are declared
    // in. A graph is destroyed here only if nobody else holds a pointer to it, and the getters do
    // hand the pointers out.
    mMonitorGraph.reset();
    mPrimaryGraph.reset();
}

namespace {
// Keeps the earlier error. The second graph's call is an argument and has run before this function
// is entered, so an error from the first graph can't skip it.
OSStatus firstFailure(OSStatus first, OSStatus next)
{
    return first != 0 ? first : next;
}
}

OSStatus NVTSAudioEngineGraphRelay::start()
{
    // Stays 0 when there is no graph at all. If the primary graph fails and the monitor graph
    // starts, the primary's error is returned while the monitor graph runs.
    OSStatus status = 0;
    if (mPrimaryGraph)
        status = firstFailure(status, mPrimaryGraph->start());
    if (mMonitorGraph)
        status = firstFailure(status, mMonitorGraph->start());
    return status;
}

OSStatus NVTSAudioEngineGraphRelay::stop()
{
    // Both graphs are asked to stop even if the first one reports an error.
    OSStatus status = 0;
    if (mPrimaryGraph)
        status = firstFailure(status, mPrimaryGraph->stop());
    if (mMonitorGraph)
        status = firstFailure(status, mMonitorGraph->stop());
    return status;
}

void NVTSAudioEngineGraphRelay::SetGainForInputWithIdentifier(const std::string& inputID, double gain)
{
    if (mPrimaryGraph)
        mPrimaryGraph->SetGainForInputWithIdentifier(inputID, gain);
    if (mMonitorGraph)
        mMonitorGraph->SetGainForInputWithIdentifier(inputID, gain);
}

float NVTSAudioEngineGraphRelay::GetGainForInputAtIndex(unsigned long index) const
{
    // The index is a slot of the primary graph; the monitor graph's slots are not consulted.
    return mPrimaryGraph ? mPrimaryGraph->GetGainForInputAtIndex(index) : 0.0f;
}

void NVTSAudioEngineGraphRelay::SetOutputVolume(float volume)
{
    if (mPrimaryGraph)
        mPrimaryGraph->SetOutputVolume(volume);
    if (mMonitorGraph)
        mMonitorGraph->SetOutputVolume(volume);
}

float NVTSAudioEngineGraphRelay::GetOutputVolume() const
{
    return mPrimaryGraph ? mPrimaryGraph->GetOutputVolume() : 0.0f;
}

OSStatus NVTSAudioEngineGraphRelay::AddInput(std::shared_ptr<NVTSAudioGraphMixerInput> input)
{
    OSStatus status = 0;
    // Both graphs are given the same input object, not one each. A nonzero result does not mean
    // that neither graph took the input, as the other call may have succeeded.
    if (mPrimaryGraph)
        status = firstFailure(status, mPrimaryGraph->AddInput(input));
    if (mMonitorGraph)
        status = firstFailure(status, mMonitorGraph->AddInput(input));
    return status;
}

OSStatus NVTSAudioEngineGraphRelay::RemoveInputWithID(std::string inputID)
{
    OSStatus status = 0;
    if (mPrimaryGraph)
        status = firstFailure(status, mPrimaryGraph->RemoveInputWithID(inputID));
    if (mMonitorGraph)
        status = firstFailure(status, mMonitorGraph->RemoveInputWithID(inputID));
    return status;
}

std::shared_ptr<NVTSAudioPluginInstanceBase> NVTSAudioEngineGraphRelay::GetAudioPluginInstance(
    const std::string& inputID, const std::string& filterConfigID)
{
    return mPrimaryGraph ? mPrimaryGraph->GetAudioPluginInstance(inputID, filterConfigID) : nullptr;
}

void NVTSAudioEngineGraphRelay::UpdateFiltersForInputWithID(
    std::string inputID, std::vector<std::shared_ptr<NVTSFilterConfiguration>> filters)
{
    if (mPrimaryGraph)
        mPrimaryGraph->UpdateFiltersForInputWithID(inputID, filters);
    if (mMonitorGraph)
        mMonitorGraph->UpdateFiltersForInputWithID(inputID, filters);
    // Comes after both rebuilds, so that whoever reacts to the notification finds the new chains
    // in place. The ids cover the primary graph's active effects for all inputs, not just the one
    // changed.
    PostAudioNodeChanged(GetActiveFilterConfigIDs());
}

void NVTSAudioEngineGraphRelay::UpdateSettingsForInputFilterWithID(const std::string& inputID,
                                                                   const std::string& filterConfigID,
                                                                   const std::vector<uint8_t>& settings)
{
    // Unlike a change of the chain, new settings post no notification from here.
    if (mPrimaryGraph)
        mPrimaryGraph->UpdateSettingsForInputFilterWithID(inputID, filterConfigID, settings);
    if (mMonitorGraph)
        mMonitorGraph->UpdateSettingsForInputFilterWithID(inputID, filterConfigID, settings);
}

void NVTSAudioEngineGraphRelay::UpdateEnabledForInputFilterWithID(const std::string& inputID,
                                                                  const std::string& filterConfigID, bool enabled)
{
    if (mPrimaryGraph)
        mPrimaryGraph->UpdateEnabledForInputFilterWithID(inputID, filterConfigID, enabled);
    if (mMonitorGraph)
        mMonitorGraph->UpdateEnabledForInputFilterWithID(inputID, filterConfigID, enabled);
}

std::set<std::string> NVTSAudioEngineGraphRelay::GetActiveFilterConfigIDs()
{
    return mPrimaryGraph ? mPrimaryGraph->GetActiveFilterConfigIDs() : std::set<std::string>();
}

void NVTSAudioEngineGraphRelay::GetLevelsForInput(const std::string& inputID, double& left, double& right) const
{
    // Existing is not enough: a stopped graph has no meter reading, so the monitor graph is asked
    // when the primary one is not running. The last branch writes zeros, so the caller's variables
    // are set even with no graph running.
    if (mPrimaryGraph && mPrimaryGraph->isRunning())
        mPrimaryGraph->GetLevelsForInput(inputID, left, right);
    else if (mMonitorGraph && mMonitorGraph->isRunning())
        mMonitorGraph->GetLevelsForInput(inputID, left, right);
    else
        left = right = 0.0;
}

void NVTSAudioEngineGraphRelay::GetCombinedLevelsForInputs(const std::set<std::string>& inputIDs, double& left,
                                                           double& right) const
{
    if (mPrimaryGraph && mPrimaryGraph->isRunning())
        mPrimaryGraph->GetCombinedLevelsForInputs(inputIDs, left, right);
    else if (mMonitorGraph && mMonitorGraph->isRunning())
        mMonitorGraph->GetCombinedLevelsForInputs(inputIDs, left, right);
    else
        left = right = 0.0;
}

void NVTSAudioEngineGraphRelay::GetLevelsForOutput(double& left, double& right) const
{
    // The order is reversed from the input levels: a running monitor graph wins, and the primary
    // graph is the fallback.
    if (mMonitorGraph && mMonitorGraph->isRunning())
        mMonitorGraph->GetLevelsForOutput(left, right);
    else if (mPrimaryGraph && mPrimaryGraph->isRunning())
        mPrimaryGraph->GetLevelsForOutput(left, right);
    else
        left = right = 0.0;
}

std::string NVTSAudioEngineGraphRelay::GetD2DescriptionString(std::string nodeName, std::string mixID,
                                                              std::string label) const
{
    std::string text = "NVTSAudioEngineGraphRelay_" + nodeName + ": " + label + "{ \n ";
    // The prefixes keep the names of the two nested graphs apart. For a node name "mix1" the
    // outputs become "output_primary_mix1" and "output_monitor_mix1".
    if (mPrimaryGraph)
        text += mPrimaryGraph->GetD2DescriptionString("primary_" + nodeName, mixID, "Primary Graph");
    if (mMonitorGraph)
        text += mMonitorGraph->GetD2DescriptionString("monitor_" + nodeName, mixID, "Monitor Graph");
    text += "}\n";
    return text;
}

void NVTSAudioEngineGraphRelay::PostAudioNodeChanged(const std::set<std::string>& filterConfigIDs)
{
    auto center = NVTSNotificationCenter::defaultNotificationCenter();
    // A set holds an id once, so an effect is announced once per call; an empty set posts nothing.
    for (const std::string& id : filterConfigIDs) {
        // Passes the address of the set's own string, which is valid only while the set lives.
        // UpdateFiltersForInputWithID passes a temporary set that is gone once this call returns,
        // so a receiver that needs the id later has to copy it.
        NVTSNotificationUserInfo userInfo{{"filterConfigID", &id}};
        center->postNotification("audioNodeChanged", userInfo);
    }
}
