// Recording stand-ins for the collaborators of the application shell: the main window, the
// control-surface service, the monitoring manager and the usage tracker write what they are
// told into the journal the fake engine writes to. A QApplication exists for the window.
#pragma once

#include "app-services/NVTSUsageTrackingMParticle.h"
#include "app/controller/NVTSMonitoringManager.h"
#include "app/views/NVTSMainWindow.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "control-surface/NVTSPadlumeCommunicationService.h"

#include <QApplication>

#include <string>

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "app-shell-tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

class RecordingWindow : public NVTSMainWindow {
public:
    explicit RecordingWindow(Journal& journal) : mJournal(journal) {}
    void didAddInputWithIdentifier(size_t index, const std::string& id) override { note("add input", index, id); }
    void didAddOutputWithIdentifier(size_t index, const std::string& id) override { note("add output", index, id); }
    void didRemoveInputWithIdentifier(size_t index, const std::string& id) override { note("remove input", index, id); }
    void MixerConfigChanged() override { mJournal.push_back("window: mixer changed"); }
    void didEnableInputWithIdentifier(const std::string& id) override { note("enable input " + id); }
    void didDisableInputWithIdentifier(const std::string& id) override { note("disable input " + id); }
    void didEnableOutputWithIdentifier(const std::string& id) override { note("enable output " + id); }
    void didDisableOutputWithIdentifier(const std::string& id) override { note("disable output " + id); }
    void didChangeVolumeForInput(const std::string& id, const std::string& mix, double) override
    {
        note("volume " + id + " " + mix);
    }
    void didChangeMuteForInput(const std::string& id, const std::string& mix, bool muted) override
    {
        note(std::string(muted ? "mute " : "unmute ") + id + " " + mix);
    }
    void hardwareDidChange(const std::string& id, const std::string& key) override { note("hardware " + id + " " + key); }
    void didLoadActiveConfiguration() override { note("loaded"); }
    void didChangeMixerToOutputWithID(const std::string& mix, const std::string& id) override
    {
        note("mix output " + mix + " " + id);
    }
    void didChangeVolumeForOutputWithID(const std::string& mix, const std::string& id, double) override
    {
        note("output volume " + mix + " " + id);
    }
    void didSetOutputNodeMutedForMixer(const std::string& mix, bool muted) override
    {
        note(std::string(muted ? "output muted " : "output unmuted ") + mix);
    }
    void didSetMonitorIdentifierForMixer(const std::string& mix, const std::string& id) override
    {
        note("monitor " + mix + " " + id);
    }
    void SystemAudioConfigChanged() override { note("system audio"); }

private:
    void note(const std::string& what) { mJournal.push_back("window: " + what); }
    void note(const std::string& what, size_t index, const std::string& id)
    {
        note(what + " " + std::to_string(index) + " " + id);
    }
    Journal& mJournal;
};

class RecordingService : public NVTSPadlumeCommunicationService {
public:
    explicit RecordingService(Journal& journal) : NVTSPadlumeCommunicationService(nullptr, nullptr), mJournal(journal) {}
    void didChangeInputList() override { note("input list"); }
    void didEnableInputWithIdentifier(const std::string& id) override { note("enable " + id); }
    void didDisableInputWithIdentifier(const std::string& id) override { note("disable " + id); }
    void didChangeVolumeForInput(const std::string& id, const std::string& mix, double) override
    {
        note("volume " + id + " " + mix);
    }
    void didChangeMuteForInput(const std::string& id, const std::string& mix, bool muted) override
    {
        note(std::string(muted ? "mute " : "unmute ") + id + " " + mix);
    }
    void didChangeNameForInput(const std::string& id, const std::string& name) override { note("name " + id + " " + name); }
    void didChangeInputToInputWithID() override { note("input changed"); }
    void didChangeHardware(const std::string& id, const std::string& key) override { note("hardware " + id + " " + key); }
    void didLoadActiveConfiguration() override { note("loaded"); }
    void didChangeMixerToOutputWithID(const std::string& mix, const std::string& id) override
    {
        note("mix output " + mix + " " + id);
    }
    void didChangeVolumeForOutputWithID(const std::string& mix, const std::string& id, double) override
    {
        note("output volume " + mix + " " + id);
    }
    void didSetOutputNodeMutedForMixer(const std::string& mix, bool muted) override
    {
        note(std::string(muted ? "output muted " : "output unmuted ") + mix);
    }
    void didSetMonitorIdentifierForMixer() override { note("monitor"); }
    void didChangeFilterState(const std::string& id, const std::string& filter, bool on) override
    {
        note(std::string(on ? "filter on " : "filter off ") + id + " " + filter);
    }
    void didChangeFilterBypassStateForInputAndMixer(const std::string& id, const std::string& mix, bool b) override
    {
        note(std::string(b ? "bypassed " : "not bypassed ") + id + " " + mix);
    }
    void didAddFilterToInput(const std::string& id, const std::string& filter) override { note("added " + id + " " + filter); }
    void didChangeFilterPosition(const std::string& id, const std::string& filter, size_t from, size_t to) override
    {
        note("moved " + id + " " + filter + " " + std::to_string(from) + " " + std::to_string(to));
    }
    void didRemoveFilterFromInput(const std::string& id, const std::string& filter) override
    {
        note("removed " + id + " " + filter);
    }
    void didChangeOutputList() override { note("output list"); }

private:
    void note(const std::string& what) { mJournal.push_back("service: " + what); }
    Journal& mJournal;
};

class RecordingMonitoringManager : public NVTSMonitoringManager {
public:
    explicit RecordingMonitoringManager(Journal& journal) : NVTSMonitoringManager(nullptr), mJournal(journal) {}
    void didChangeMixerToOutputWithID(const std::string& mix, const std::string& id) override
    {
        mJournal.push_back("monitoring: mix output " + mix + " " + id);
    }
    void didSetOutputNodeMutedForMixer(const std::string& mix, bool muted) override
    {
        mJournal.push_back(std::string("monitoring: ") + (muted ? "output muted " : "output unmuted ") + mix);
    }

private:
    Journal& mJournal;
};

// Installed as the usage tracker while it lives.
class RecordingTracker : public NVTSUsageTrackingMParticle {
public:
    explicit RecordingTracker(Journal& journal) : mJournal(journal) { SetInstance(this); }
    ~RecordingTracker() override { SetInstance(nullptr); }
    void event_device_initialized(const std::string& id) override { mJournal.push_back("tracker: device " + id); }

private:
    Journal& mJournal;
};
