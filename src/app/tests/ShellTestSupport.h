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
#include <utility>

// Call this before constructing a RecordingWindow, since Qt needs the application object before
// the first widget. Repeated calls do nothing, and the object is not deleted here.
inline void EnsureApplication()
{
    // QApplication keeps references to argc and argv for its whole life, so they are static; plain
    // locals would dangle as soon as this function returned.
    static int argc = 1;
    static char name[] = "app-shell-tests";
    static char* argv[] = {name, nullptr};
    // An application made elsewhere in the process is kept, because Qt allows only one at a time.
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

// Writes a stand-in's notices into the journal under its prefix, in the texts the stand-ins share
// for the same notice.
class JournalNotes {
public:
    // Holds the journal by reference, so the journal must outlive the notes. The prefix brings its
    // own colon and space, as in "window: ".
    JournalNotes(Journal& journal, std::string prefix) : mJournal(journal), mPrefix(std::move(prefix)) {}
    // Every text of this class passes through here. With the prefix "window: ", the notice
    // "loaded" becomes the entry "window: loaded". It can be const because the journal is a
    // reference and not part of the object's own state.
    void operator()(const std::string& what) const { mJournal.push_back(mPrefix + what); }
    // The level is not written: for input "mic" and mix "A" the entry ends in "volume mic A"
    // whatever the new value is.
    void volume(const std::string& id, const std::string& mix) const { (*this)("volume " + id + " " + mix); }
    // The state picks the first word, so muting gives "mute mic A" and unmuting gives "unmute mic
    // A".
    void mute(const std::string& id, const std::string& mix, bool muted) const
    {
        (*this)(std::string(muted ? "mute " : "unmute ") + id + " " + mix);
    }
    // Here the mix comes before the device identifier, the other way round from the input notices
    // above. Expected texts in tests must follow this order.
    void mixOutput(const std::string& mix, const std::string& id) const { (*this)("mix output " + mix + " " + id); }
    void outputVolume(const std::string& mix, const std::string& id) const
    {
        (*this)("output volume " + mix + " " + id);
    }
    void outputMuted(const std::string& mix, bool muted) const
    {
        (*this)(std::string(muted ? "output muted " : "output unmuted ") + mix);
    }

private:
    Journal& mJournal;
    std::string mPrefix;
};

// The overrides only write to the journal and do not call the base class, so a notice has no
// effect on the real window. A notice that is not overridden here still runs the base code and
// leaves no entry.
class RecordingWindow : public NVTSMainWindow {
public:
    explicit RecordingWindow(Journal& journal) : note(journal, "window: ") {}
    void didAddInputWithIdentifier(size_t index, const std::string& id) override { noteAt("add input", index, id); }
    void didAddOutputWithIdentifier(size_t index, const std::string& id) override { noteAt("add output", index, id); }
    void didRemoveInputWithIdentifier(size_t index, const std::string& id) override { noteAt("remove input", index, id); }
    void MixerConfigChanged() override { note("mixer changed"); }
    void didEnableInputWithIdentifier(const std::string& id) override { note("enable input " + id); }
    void didDisableInputWithIdentifier(const std::string& id) override { note("disable input " + id); }
    void didEnableOutputWithIdentifier(const std::string& id) override { note("enable output " + id); }
    void didDisableOutputWithIdentifier(const std::string& id) override { note("disable output " + id); }
    // The unnamed double is dropped, so a test can see that a volume notice arrived, and in which
    // order, but not its level.
    void didChangeVolumeForInput(const std::string& id, const std::string& mix, double) override { note.volume(id, mix); }
    void didChangeMuteForInput(const std::string& id, const std::string& mix, bool muted) override
    {
        note.mute(id, mix, muted);
    }
    void hardwareDidChange(const std::string& id, const std::string& key) override { note("hardware " + id + " " + key); }
    void didLoadActiveConfiguration() override { note("loaded"); }
    void didChangeMixerToOutputWithID(const std::string& mix, const std::string& id) override
    {
        note.mixOutput(mix, id);
    }
    void didChangeVolumeForOutputWithID(const std::string& mix, const std::string& id, double) override
    {
        note.outputVolume(mix, id);
    }
    void didSetOutputNodeMutedForMixer(const std::string& mix, bool muted) override { note.outputMuted(mix, muted); }
    void didSetMonitorIdentifierForMixer(const std::string& mix, const std::string& id) override
    {
        note("monitor " + mix + " " + id);
    }
    void SystemAudioConfigChanged() override { note("system audio"); }

private:
    // Puts the index between the action and the identifier: "add input", 2 and "mic" become
    // "window: add input 2 mic".
    void noteAt(const std::string& what, size_t index, const std::string& id)
    {
        note(what + " " + std::to_string(index) + " " + id);
    }
    JournalNotes note;
};

// Stands on a base built from two null pointers; the overrides write to the journal and never call
// that base. Texts partly differ from the window's for the same event: enabling "mic" is "service:
// enable mic" here but "window: enable input mic" there.
class RecordingService : public NVTSPadlumeCommunicationService {
public:
    explicit RecordingService(Journal& journal) : NVTSPadlumeCommunicationService(nullptr, nullptr), note(journal, "service: ") {}
    void didChangeInputList() override { note("input list"); }
    void didEnableInputWithIdentifier(const std::string& id) override { note("enable " + id); }
    void didDisableInputWithIdentifier(const std::string& id) override { note("disable " + id); }
    void didChangeVolumeForInput(const std::string& id, const std::string& mix, double) override { note.volume(id, mix); }
    void didChangeMuteForInput(const std::string& id, const std::string& mix, bool muted) override
    {
        note.mute(id, mix, muted);
    }
    void didChangeNameForInput(const std::string& id, const std::string& name) override { note("name " + id + " " + name); }
    // This notice carries no identifiers, so the entry is the bare text; the monitor notice below
    // is the same, while the window's version names the mix and the device.
    void didChangeInputToInputWithID() override { note("input changed"); }
    void didChangeHardware(const std::string& id, const std::string& key) override { note("hardware " + id + " " + key); }
    void didLoadActiveConfiguration() override { note("loaded"); }
    void didChangeMixerToOutputWithID(const std::string& mix, const std::string& id) override
    {
        note.mixOutput(mix, id);
    }
    void didChangeVolumeForOutputWithID(const std::string& mix, const std::string& id, double) override
    {
        note.outputVolume(mix, id);
    }
    void didSetOutputNodeMutedForMixer(const std::string& mix, bool muted) override { note.outputMuted(mix, muted); }
    void didSetMonitorIdentifierForMixer() override { note("monitor"); }
    void didChangeFilterState(const std::string& id, const std::string& filter, bool on) override
    {
        note(std::string(on ? "filter on " : "filter off ") + id + " " + filter);
    }
    // True gives "bypassed mic A" and false gives "not bypassed mic A".
    void didChangeFilterBypassStateForInputAndMixer(const std::string& id, const std::string& mix, bool b) override
    {
        note(std::string(b ? "bypassed " : "not bypassed ") + id + " " + mix);
    }
    void didAddFilterToInput(const std::string& id, const std::string& filter) override { note("added " + id + " " + filter); }
    // The old position comes before the new one: moving "eq" on "mic" from 0 to 2 ends in "moved
    // mic eq 0 2".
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
    JournalNotes note;
};

// Records just two notices, the mix's output and its mute state; everything else keeps the
// behaviour of the base, which is built with a null pointer.
class RecordingMonitoringManager : public NVTSMonitoringManager {
public:
    explicit RecordingMonitoringManager(Journal& journal) : NVTSMonitoringManager(nullptr), note(journal, "monitoring: ") {}
    void didChangeMixerToOutputWithID(const std::string& mix, const std::string& id) override
    {
        note.mixOutput(mix, id);
    }
    void didSetOutputNodeMutedForMixer(const std::string& mix, bool muted) override { note.outputMuted(mix, muted); }

private:
    JournalNotes note;
};

// Installed as the usage tracker while it lives.
class RecordingTracker : public NVTSUsageTrackingMParticle {
public:
    // Registers itself at construction, and the destructor sets the instance to null rather than
    // to an earlier one. Keep one tracker alive at a time: with two, the end of either leaves none
    // installed.
    explicit RecordingTracker(Journal& journal) : mJournal(journal) { SetInstance(this); }
    ~RecordingTracker() override { SetInstance(nullptr); }
    // Written without JournalNotes, so the prefix is part of the text: "tracker: device mic".
    void event_device_initialized(const std::string& id) override { mJournal.push_back("tracker: device " + id); }

private:
    Journal& mJournal;
};
