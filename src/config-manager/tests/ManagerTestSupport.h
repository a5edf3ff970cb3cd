// Shared pieces of the manager tests: observers, a policy delegate and a settings writer that
// write what they are told into the same journal as the fake engine.
#pragma once

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/tests/FakeAudioEngine.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/NVTSMicrophoneSettingsWriter.h"

#include <functional>
#include <set>
#include <string>

// Turns the manager's callbacks and settings writes into journal lines, so a test can compare one
// list for content and order across observer, writer and fake engine. The observer and the writer
// hold the journal by reference, so it must outlive them. The policy delegate works the other way
// round: tests steer its answers through public fields and it journals nothing. The mix names and
// AddOutput keep the set-up of the tests short.
inline const std::string& kLocal = NVTSSharedNames::kMixIDMonitor;
inline const std::string& kStream = NVTSSharedNames::kMixIDStream;
inline const std::string& kMicFX = NVTSSharedNames::kMixIDMicrophoneFX;

// Each override writes one line, identifiers first and values last. Tests compare these lines as
// exact text, so a change of wording or order here breaks them.
class RecordingObserver : public NVTSConfigurationObserverInterface, public NVTSSystemAudioObserverInterface {
public:
    // The name becomes the prefix of each line, which tells several observers on one journal
    // apart.
    RecordingObserver(std::string name, Journal& journal) : mName(std::move(name)), mJournal(journal) {}

    void systemInputsChanged() override { note("inputs changed"); }
    void systemOutputsChanged() override { note("outputs changed"); }
    void didLoadActiveConfiguration() override
    {
        note("loaded");
        // The line is written before the hook runs, so whatever the hook causes is journaled after
        // it. The test for an empty hook is needed because calling an empty std::function throws.
        if (onLoaded)
            onLoaded();
    }
    void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume) override
    {
        // std::to_string prints six decimals, so 0.4 appears as "0.400000" in the expected lines.
        note("volume " + inputID + " " + mixerID + " " + std::to_string(volume));
    }
    void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted) override
    {
        note(std::string(muted ? "muted " : "unmuted ") + inputID + " " + mixerID);
    }
    void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID) override
    {
        note("mix output " + mixerID + " " + outputID);
    }
    void didChangeFilterState(const std::string& inputID, const std::string& filterID, bool on) override
    {
        note(std::string(on ? "filter on " : "filter off ") + inputID + " " + filterID);
    }
    void didChangeFilterBypassStateForInputAndMixer(const std::string& inputID, const std::string& mixerID,
                                                    bool bypassed) override
    {
        note(std::string(bypassed ? "bypassed " : "not bypassed ") + inputID + " " + mixerID);
    }
    void didAddFilterToInput(const std::string& inputID, const std::string& filterID) override
    {
        note("added " + inputID + " " + filterID);
    }
    void didChangeFilterPosition(const std::string& inputID, const std::string& filterID, size_t from,
                                 size_t to) override
    {
        note("moved " + inputID + " " + filterID + " " + std::to_string(from) + " " + std::to_string(to));
    }
    void willRemoveFilterFromInput(const std::string& inputID, const std::string& filterID) override
    {
        // Written before the hook, so the journal shows the notice ahead of anything done during
        // the removal.
        note("will remove " + inputID + " " + filterID);
        if (onWillRemove)
            onWillRemove();
    }
    void didRemoveFilterFromInput(const std::string& inputID, const std::string& filterID) override
    {
        note("removed " + inputID + " " + filterID);
    }

    // Both hooks are empty unless a test sets them; they let it act in the middle of a
    // notification.
    std::function<void()> onLoaded;
    std::function<void()> onWillRemove;

private:
    // With the name "A" and the text "loaded" the line reads "A: loaded".
    void note(const std::string& what) { mJournal.push_back(mName + ": " + what); }
    std::string mName;
    Journal& mJournal;
};

// Answers like the application's policy (the microphone-effects mix stays out of the boundary
// rule) unless told to refuse; records nothing.
class TestPolicyDelegate : public NVTSVolumePolicyDelegate {
public:
    bool shouldChangeVolumeForInput(const std::string&, const std::string& mixerID, double, double) override
    {
        // Only the mix decides; input and volumes are ignored. With an empty set every change is
        // allowed.
        return !refusedVolumeMixes.count(mixerID);
    }
    bool shouldChangeInputNodeMutedForMixer(const std::string&, const std::string&, bool) override
    {
        // Counted before answering, so refused questions count as well. A count of 0 proves that
        // the policy was not asked.
        ++muteQuestions;
        return allowMute;
    }
    bool shouldChangeDirectMonitorVolume(const std::string&, double, double) override { return true; }
    bool shouldChangeOutput(const std::string&) override { return true; }
    // Because of this answer the effects mix is clipped at 0 or 1 instead of shortening a linked
    // step for the other mixes.
    bool shouldConsiderMixerIDForVolumeBoundaries(const std::string& mixerID) override { return mixerID != kMicFX; }
    bool shouldEnableUserInterfaceForInputGroup(std::shared_ptr<NVTSInputConfigurationGroup>) override
    {
        return enableUserInterface;
    }

    std::set<std::string> refusedVolumeMixes;
    bool allowMute = true;
    int muteQuestions = 0;
    bool enableUserInterface = true;
};

// Records that settings were sent, in which way and to which device. The settings themselves are
// ignored, so their content cannot be checked with this writer.
class RecordingWriter : public NVTSMicrophoneSettingsWriter {
public:
    explicit RecordingWriter(Journal& journal) : mJournal(journal) {}
    bool WriteMicrophoneSettingsToUSBDevice(const std::string& deviceID, std::shared_ptr<NVTSMicrophoneSettings>,
                                            bool stored) override
    {
        // stored selects the verb: "store <id>" when true, "write <id>" when false.
        mJournal.push_back(std::string(stored ? "store " : "write ") + deviceID);
        return true;
    }
    void SetSampleRate(const std::string&, unsigned int) override {}
    // Tells callers that the first write is already done, for any device.
    bool HaveInitialSettingsBeenWritten(const std::string&) override { return true; }

private:
    Journal& mJournal;
};

// Uses the identifier as the display name too and inserts at the current count, which appends, so
// outputs keep the order of the calls. The result is null if the weak pointer returned by the
// insertion has expired.
inline std::shared_ptr<NVTSOutputConfiguration> AddOutput(NVTSEngineConfiguration& configuration,
                                                           const std::string& identifier, const std::string& mixerID)
{
    return configuration
        .insertOutput(identifier, identifier, NVTSEngineItemTypeSystemDevice, mixerID,
                      NVTSAudioOutputTerminalTypeSpeaker, configuration.getOutputCount())
        .lock();
}
