// A mixing engine that records every call in one shared journal, with mixers that record
// their gain calls, so tests can check what reached the engine and in which order.
#pragma once

#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixing-engine/NVTSAudioEngineInterface.h"
#include "mixing-engine/NVTSAudioInputBase.h"
#include "mixing-engine/NVTSAudioMixerBase.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Journal = std::vector<std::string>;

// Replaces the real mixing engine with one that notes calls as text lines, which tests compare in
// order. The engine and its mixers append to a journal that the caller owns and they hold by
// reference, so it must outlive them. Tests register mixers through AddMixer; a mute then finds
// its mixer by id and is passed on to it only while mixing. Monitor devices and sound-level
// requests leave no journal line: they go to a map and a separate list, which tests can read
// directly.
class FakeMixer : public NVTSAudioMixerBase {
public:
    FakeMixer(const std::string& mixerID, Journal& journal) : NVTSAudioMixerBase(mixerID, mixerID), mJournal(journal)
    {
    }
    // The journal line names the mixer and the input but not the gain. The value has to be read
    // from gains, which keeps only the latest one for each input.
    void SetGainForInputWithIdentifier(std::string identifier, double gain) override
    {
        gains[identifier] = gain;
        mJournal.push_back("gain " + mMixerID + " " + identifier);
    }
    void SetMonitorMute(bool muted) override { monitorMuted = muted; }
    void AddInputWithID(const std::string& identifier)
    {
        auto input = std::make_shared<NVTSAudioInputBase>(NVTSEngineItemTypeSystemDevice, identifier);
        input->SetIdentifier(identifier);
        AddInput(input);
    }
    std::map<std::string, double> gains;
    bool monitorMuted = false;

private:
    Journal& mJournal;
};

class FakeAudioEngine : public NVTSAudioEngineInterface {
public:
    explicit FakeAudioEngine(Journal& journal) : mJournal(journal) {}

    // Returns the concrete type so that a test can read gains and monitorMuted. Adding an id again
    // replaces the earlier mixer for lookups.
    std::shared_ptr<FakeMixer> AddMixer(const std::string& mixerID)
    {
        auto mixer = std::make_shared<FakeMixer>(mixerID, mJournal);
        mixers[mixerID] = mixer;
        return mixer;
    }

    void updateWithConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration) override
    {
        // Shares the configuration and takes no snapshot, so edits made after the push show
        // through this pointer as well.
        lastConfiguration = configuration;
        mJournal.push_back("update");
    }
    // Each call leaves a line and gives the same result, also when mixing is already on.
    NVAVResult StartMixing() override
    {
        mixing = true;
        mJournal.push_back("start");
        return NVAVResult(1);
    }
    void StopMixing() override
    {
        mixing = false;
        mJournal.push_back("stop");
    }
    bool GetIsMixing() const override { return mixing; }
    std::shared_ptr<NVTSAudioMixerBase> GetMixerWithIdentifier(const std::string& mixerID) const override
    {
        const auto found = mixers.find(mixerID);
        // An unknown id gives null and adds no entry, as indexing the map would.
        return found == mixers.end() ? nullptr : found->second;
    }
    void UpdateMixersAfterInputIDChange(const std::shared_ptr<NVTSEngineConfiguration>&,
                                        const std::shared_ptr<NVTSInputConfiguration>&, const std::string&) override
    {
        mJournal.push_back("input id change");
    }
    void UpdateSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                            const std::vector<uint8_t>& settings) override
    {
        // Only the byte count is recorded: {1, 2, 3} for the effect f of m1 becomes "settings m1 f
        // 3".
        mJournal.push_back("settings " + inputID + " " + filterConfigID + " " + std::to_string(settings.size()));
    }
    // As the engine does: only while mixing, restoring the given configuration's volume.
    void SetMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted,
                         const std::shared_ptr<NVTSInputConfiguration>& input) override
    {
        // Written before the mixing check, so a request is visible even when no mixer is touched.
        mJournal.push_back(std::string(muted ? "mute " : "unmute ") + mixerID + " " + inputID);
        if (!mixing)
            return;
        // The input is dereferenced only here, so it must not be null while mixing with a known
        // mixer.
        if (auto mixer = GetMixerWithIdentifier(mixerID))
            mixer->SetMuteForInput(inputID, muted, input->GetVolumeForMixer(mixerID));
    }
    void SetMuteForOutput(bool muted, const std::shared_ptr<NVTSOutputConfiguration>& output) override
    {
        mJournal.push_back(std::string(muted ? "mute output " : "unmute output ") + output->mMixerID);
    }
    void SetOutputVolumeForMixerWithID(const std::string& mixerID, double volume) override
    {
        // std::to_string prints six decimals, so a volume of 0.5 appears as "0.500000".
        mJournal.push_back("output volume " + mixerID + " " + std::to_string(volume));
    }
    void SetOutputIdentifierForMixerWithID(const std::string& deviceID, NVTSEngineItemType,
                                           const std::string& mixerID) override
    {
        mJournal.push_back("output " + mixerID + " " + deviceID);
    }
    void SetSecondaryOutputIdentifierForMixerWithID(const std::string& deviceID, const std::string& mixerID) override
    {
        mJournal.push_back("secondary " + mixerID + " " + deviceID);
        // Runs after the line above is written, so anything the hook adds to the journal follows
        // it. The check is needed because calling an empty std::function throws.
        if (onSecondaryOutput)
            onSecondaryOutput();
    }
    std::function<void()> onSecondaryOutput;
    void SetMonitorIdentifierForMixerWithID(const std::string& deviceID, const std::string& mixerID) override
    {
        monitors[mixerID] = deviceID;
    }
    void RemoveMonitorDeviceForMixerWithID(const std::string& mixerID) override { monitors.erase(mixerID); }
    std::string GetMonitorIdentifierForMixerWithID(const std::string& mixerID) const override
    {
        const auto found = monitors.find(mixerID);
        // An empty string stands for no monitor device.
        return found == monitors.end() ? std::string() : found->second;
    }
    std::map<std::string, std::string> monitors;
    void GetCurrentSoundLevel(const std::string& inputID, const std::string& mixerID, double& left,
                              double& right) const override
    {
        // The getters are const, which is why the list is mutable. The two levels below differ so
        // that swapped channels would be noticed.
        levelRequests.push_back(mixerID + " " + inputID);
        left = 0.25;
        right = 0.5;
    }
    void GetCombinedSoundLevelsOfInputs(const std::set<std::string>& inputIDs, const std::string& mixerID,
                                        double& left, double& right) const override
    {
        // Records how many ids were asked for and not which: three ids give the mixer id followed
        // by "3 inputs".
        levelRequests.push_back(mixerID + " " + std::to_string(inputIDs.size()) + " inputs");
        left = right = 0.125;
    }
    void GetCurrentOutputSoundLevel(const std::string& mixerID, double& left, double& right) const override
    {
        levelRequests.push_back(mixerID);
        left = right = 0.75;
    }

    bool mixing = false;
    std::shared_ptr<NVTSEngineConfiguration> lastConfiguration;
    std::map<std::string, std::shared_ptr<FakeMixer>> mixers;
    mutable std::vector<std::string> levelRequests;

private:
    Journal& mJournal;
};
