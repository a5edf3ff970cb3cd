// A test host for the control-surface service inside the program's wiring: the real configuration manager, observer hub,
// monitoring manager and device-grouping helper over a recording engine whose levels the test
// sets, with listed devices and applications. The service listens from the port given as the
// first argument; the host prints "PORT <n>" once it does. Commands on standard input, one
// per line, each answered with one line starting "ok":
//   front <bundle id>|none      makes that application frontmost (launching it first)
//   level <device id> <l> <r>   the levels the engine reports for a channel's devices
//   outlevel <mix id> <l> <r>   the levels of a mix's output
//   tick [n] / fgtick           runs the level sender n times / the foreground sender once
//   pending / save              whether a save is pending / runs the pending save now
//   cb <callback>               calls one observer callback of the hub (fixed arguments)
//   dump                        the state the tests read back, as one JSON line
//   path                        the configuration file's path
//   reads                       adds the describing reads' fixture (more microphones, a
//                               two-member group, an application group with an icon, more outputs)
//   nostream                    removes the stream mix's output
//   quit
// The periodic timers are released at start: the test drives the senders itself.
#include "app/controller/NVTSConfigurationObserver.h"
#include "app/controller/NVTSDeviceGroupingHelper.h"
#include "app/controller/NVTSMonitoringManager.h"
#include "app/controller/NVTSPadlumeFrontEnd.h"
#include "appkit/Simulation.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/FakeAudioEngine.h"
#include "control-surface/NVTSPadlumeCommunicationService.h"
#include "device-support/NVTSSharedNames.h"
#include "dispatch/Simulation.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"
#include "mixing-engine/NVTSAudioPlugin.h"
#include "mixing-engine/NVTSAudioPluginManager.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace NVTSSharedNames;
using Json = nlohmann::json;

namespace {

// Levels as the test sets them; a channel reports the levels of its first device.
class HostEngine : public FakeAudioEngine {
public:
    // The journal is handed on by reference, so it has to exist before the engine is constructed.
    explicit HostEngine(Journal& journal) : FakeAudioEngine(journal) {}
    // Walks the identifiers until one has levels set and reports that pair alone; nothing is
    // summed across devices. The mix argument is ignored, so a channel shows the same levels in
    // every mix.
    void GetCombinedSoundLevelsOfInputs(const std::set<std::string>& inputIDs, const std::string&, double& left,
                                        double& right) const override
    {
        // Both results are written first, so a channel without set levels, or an empty set, reads
        // as silence rather than as whatever the caller's variables held.
        left = right = 0;
        // A std::set iterates in sorted order, so the "first" device is the one with the lowest
        // identifier that has levels, not the first member added. With levels set for both
        // "Norvane Cirro Solo 5005" and "com.example.editor", the microphone wins, because 'N'
        // sorts before 'c'.
        for (const auto& id : inputIDs) {
            const auto found = levels.find(id);
            if (found != levels.end()) {
                left = found->second.first;
                right = found->second.second;
                return;
            }
        }
    }
    // Looks the mix up in the levels set by "outlevel"; a mix that was never set reads as 0 and 0.
    void GetCurrentOutputSoundLevel(const std::string& mixerID, double& left, double& right) const override
    {
        const auto found = outputLevels.find(mixerID);
        left = found == outputLevels.end() ? 0 : found->second.first;
        right = found == outputLevels.end() ? 0 : found->second.second;
    }
    // Keyed by device identifier, as left and right; the "level" command fills it.
    std::map<std::string, std::pair<double, double>> levels;
    // Keyed by mix identifier, as left and right; the "outlevel" command fills it.
    std::map<std::string, std::pair<double, double>> outputLevels;
};

// The device names serve as identifier and display name at once. They contain blanks, which is why
// the level commands take their numbers from the end of the line.
const char kSolo[] = "Norvane Cirro Solo 1001";
const char kInterface[] = "Norvane Cirro Interface 2002";
const char kPlayer[] = "com.example.player";
const char kEditor[] = "com.example.editor";
const char kChat[] = "com.example.chat";

// Everything one run of the host shares between commands. Declaration order matters: the engine's
// initialiser uses the journal, and members are destroyed in reverse, so the engine's last
// reference held here goes before the journal does.
struct Host {
    Journal journal;
    std::shared_ptr<HostEngine> engine = std::make_shared<HostEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager;
    std::shared_ptr<NVTSMonitoringManager> monitoring;
    std::shared_ptr<NVTSDeviceGroupingHelper> grouping = std::make_shared<NVTSDeviceGroupingHelper>();
    // A plain owning pointer: SetUp creates the object and main deletes it, after taking the hub
    // off the manager.
    NVTSPadlumeCommunicationService* service = nullptr;
    std::shared_ptr<NVTSConfigurationObserver> hub;
    // Process ids of the applications Front has launched, by bundle identifier, so that bringing
    // one forward again reuses its process.
    std::map<std::string, pid_t> launched;
    // The listed devices; launching an application would list it as one with audio, so the
    // host lists these again after every change of the frontmost application.
    NVTSSystemInputDeviceList inputs;
    NVTSSystemOutputDeviceList outputs;
};

// Builds a channel whose identifier is also its name, with one member or none. An empty member
// identifier gives a group without inputs, as for "Chat"; callers that index GetInputs()[0] must
// therefore pass a member.
std::shared_ptr<NVTSInputConfigurationGroup> Group(const std::string& id, const std::string& member,
                                                   NVTSEngineItemType memberType)
{
    auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
    if (!member.empty())
        group->AddInput(std::make_shared<NVTSInputConfiguration>(member, member, memberType));
    return group;
}

// Builds the common fixture from the inside out: engine and mixes, manager, devices and plug-ins,
// configuration, then the monitoring manager, service and hub that work on it. Tests depend on the
// identifiers and positions given here, and Dump and Callback name several of them literally.
void SetUp(Host& host)
{
    // The names are set before the manager and the configuration are created.
    NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
    for (const char* mix : {kMixIDMonitor, kMixIDStream, kMixIDMicrophoneFX})
        host.engine->AddMixer(mix);
    host.manager = std::make_shared<NVTSEngineConfigurationManager>(host.engine);
    auto* devices = host.manager->GetSystemDeviceManager();
    auto input = [](const std::string& id, const std::string& name, NVTSEngineItemType type) {
        return std::make_shared<NVTSSystemInputDevice>(id, name, type, false, NVTSAudioOutputTerminalTypeSpeaker, "");
    };
    // The false marks the device as not the default one; Reads adds the single default output.
    auto output = [](const std::string& id, const std::string& name, NVTSEngineItemType type) {
        return std::make_shared<NVTSSystemOutputDevice>(id, name, type, false, NVTSAudioOutputTerminalTypeSpeaker, "");
    };
    // The editor is listed here but belongs to no channel until Reads puts it into the "Pair"
    // group.
    host.inputs = {input(kSolo, kSolo, NVTSEngineItemTypeSystemDevice), input(kInterface, kInterface, NVTSEngineItemTypeSystemDevice),
         input(kPlayer, "Player", NVTSEngineItemTypeApplicationAudio),
         input(kEditor, "Editor", NVTSEngineItemTypeApplicationAudio)};
    host.outputs = {output("hp", "Headphones", NVTSEngineItemTypeSystemDevice),
         output("speakers", "Speakers", NVTSEngineItemTypeSystemDevice),
         output("stream-out", "Tessaro Stream", NVTSEngineItemTypeVirtualDevice),
         output("fx-out", "Tessaro MicrophoneFX", NVTSEngineItemTypeVirtualDevice)};
    // The lists are kept in the host, not in locals, because Front has to apply the same ones
    // again.
    devices->SetAvailableDevices(host.inputs, host.outputs);

    // One plug-in is listed, "aufx/eq". Filters that name another identifier have no entry in this
    // list, which the "bare-1" filter below relies on.
    auto plugins = std::make_shared<NVTSAudioPluginManager>();
    plugins->SetAvailablePlugins(
        {std::make_shared<NVTSAudioPlugin>("aufx/eq", "EQ", "Fx", "Vendor", "AU", "/plugins/EQ.component")});
    host.manager->mPluginManager = plugins;

    // The configuration is filled before any observer is registered, so the fixture's own
    // insertions do not reach the hub through the manager.
    auto configuration = host.manager->GetActiveConfiguration();
    configuration->insertOutput("hp", "Headphones", NVTSEngineItemTypeSystemDevice, kMixIDMonitor,
                                NVTSAudioOutputTerminalTypeHeadphones, 0);
    configuration->insertOutput("stream-out", "Tessaro Stream", NVTSEngineItemTypeVirtualDevice, kMixIDStream,
                                NVTSAudioOutputTerminalTypeSpeaker, 1);
    configuration->insertOutput("fx-out", "Tessaro MicrophoneFX", NVTSEngineItemTypeVirtualDevice,
                                kMixIDMicrophoneFX, NVTSAudioOutputTerminalTypeSpeaker, 2);

    // The richest channel: a microphone with settings, a default filter, an effect with a listed
    // plug-in and one without.
    auto mic = Group("Mic", kSolo, NVTSEngineItemTypeSystemDevice);
    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    settings->mGain = 0.5;
    settings->mOutputVolume = 0.75;
    settings->mDirectMonitorVolume = 0.5;
    mic->GetInputs()[0]->SetMicrophoneSettings(settings);
    mic->GetInputs()[0]->AddDefaultFilterConfig(std::make_shared<NVTSFilterConfiguration>(
        kDenoiseEffectName, "aufx/Dnse/NORV", kDenoiseEffectName, kDenoiseEffectName, "Fx", "Norvane", ""));
    // Active in all three mixes, so a test can switch it off in one mix and still see it in the
    // other two.
    auto effect = std::make_shared<NVTSFilterConfiguration>("eq-1", "aufx/eq", "EQ", "EQ", "Fx", "Vendor", "");
    effect->mActiveMixerIDs = {kMixIDMonitor, kMixIDStream, kMixIDMicrophoneFX};
    effect->mFilterSettings = {1, 2, 255};
    mic->AddFilterConfiguration(effect);
    // Its plug-in identifier is not among the listed plug-ins, and its active mixes are left as
    // constructed. The "filterAddedNoPlugin" callback names this filter.
    auto bare = std::make_shared<NVTSFilterConfiguration>("bare-1", "aufx/missing", "Gate", "Gate", "Fx", "Other", "");
    mic->AddFilterConfiguration(bare);
    configuration->insertInput(mic, 0);

    auto interface = Group("Interface", kInterface, NVTSEngineItemTypeSystemDevice);
    auto interfaceSettings = std::make_shared<NVTSMicrophoneSettings>();
    // The low cut type differs from the one Reads later gives the "Mic" channel (2 here, 1 there),
    // so the two microphones can be told apart in a reply.
    interfaceSettings->mXLRLowCutType = 2;
    interface->GetInputs()[0]->SetMicrophoneSettings(interfaceSettings);
    configuration->insertInput(interface, 1);
    configuration->insertInput(Group("Music", kPlayer, NVTSEngineItemTypeApplicationAudio), 2);
    // An application channel without a member: Dump gives it no "members" entry.
    configuration->insertInput(Group("Chat", "", NVTSEngineItemTypeApplicationAudio), 3);

    host.manager->setDeviceGroupingDelegate(host.grouping);
    host.monitoring = std::make_shared<NVTSMonitoringManager>(host.manager);
    // The service and the hub refer to each other, so they are joined in two steps: the service is
    // made first, the hub receives it in its constructor, and setConfigurationObserver at the end
    // gives the service the hub.
    host.service = new NVTSPadlumeCommunicationService(host.manager, std::make_shared<NVTSPadlumeFrontEnd>(host.monitoring));
    host.service->releaseNotificationTimer();
    host.hub = std::make_shared<NVTSConfigurationObserver>(host.manager, host.service, host.monitoring);
    host.manager->SetActiveConfiguration(configuration);
    // The hub is registered for both kinds of events, configuration and system audio. Each
    // registration has its own removal at the end of main.
    host.manager->addConfigurationObserver(host.hub);
    host.manager->addSystemAudioObserver(host.hub);
    host.service->setConfigurationObserver(host.hub);
}

// Reads the state back from the manager and its model, not from what the service has sent, so a
// test can compare a request's effect with its reply. The channel list is fixed: the groups that
// Reads adds do not appear.
Json Dump(Host& host)
{
    auto& manager = *host.manager;
    Json state;
    for (const char* id : {"Mic", "Interface", "Music", "Chat"}) {
        // The lookup gives a weak reference; a channel that has been removed is left out of the
        // answer instead of being reported empty.
        auto group = manager.GetInputGroupWithID(id).lock();
        if (!group)
            continue;
        Json entry;
        for (const char* mix : {kMixIDMonitor, kMixIDStream, kMixIDMicrophoneFX}) {
            entry["volume"][mix] = group->GetVolumeForMixer(mix);
            entry["muted"][mix] = group->GetMutedForMixer(mix);
            entry["bypassed"][mix] = group->GetAllFiltersAreBypassedForMixer(mix);
        }
        // The array comes into being with the first push_back, so a group without members has no
        // "members" key at all. Readers must treat the missing key as an empty list; the same
        // holds for "filters".
        for (const auto& member : group->GetInputs())
            entry["members"].push_back(member->GetIdentifier());
        for (const auto& filter : group->GetFilterConfigurations())
            entry["filters"][filter->mFilterConfigID] = filter->mActiveMixerIDs;
        // Channels without microphone settings get no "settings" key. Some keys differ from the
        // field names: "balance" is mDirectMonitorVolume and "lowCutType" is mXLRLowCutType.
        if (auto settings = group->GetMicrophoneSettings())
            entry["settings"] = {{"gain", settings->mGain},
                                 {"outputVolume", settings->mOutputVolume},
                                 {"balance", settings->mDirectMonitorVolume},
                                 {"mute", settings->mMute},
                                 {"lowCut", settings->mLowCut},
                                 {"lowCutType", settings->mXLRLowCutType},
                                 {"peakveil", settings->mPeakveil},
                                 {"gainLock", settings->mGainLock}};
        state["groups"][id] = entry;
    }
    // The microphone effects mix is not reported here. A mix without an output is skipped, so its
    // key is missing.
    for (const char* mix : {kMixIDMonitor, kMixIDStream}) {
        if (auto output = manager.GetOutputForMixerID(mix))
            state["outputs"][mix] = {{"identifier", output->mIdentifier},
                                     {"volume", output->mVolume},
                                     {"muted", output->mMuted},
                                     {"secondary", output->mSecondaryOutputID}};
    }
    state["monitored"] = host.monitoring->getMonitoredMixerID();
    return state;
}

// The fixture of the describing reads, added to the common one.
void Reads(Host& host)
{
    auto configuration = host.manager->GetActiveConfiguration();
    // Gives every switch a definite value, so the replies do not depend on the defaults of
    // NVTSMicrophoneSettings.
    if (auto solo = host.manager->GetInputGroupWithID("Mic").lock()->GetInputs()[0]->GetMicrophoneSettings()) {
        solo->mLowCut = true;
        solo->mXLRLowCutType = 1;
        solo->mPeakveil = false;
        solo->mGainLock = false;
        solo->mMute = false;
    }
    // New channels go behind the existing ones. With the four of the common fixture, the count is
    // 4 and the three groups land at positions 4, 5 and 6.
    uint64_t at = configuration->getInputCount();
    auto mini = Group("MiniMic", "Norvane Cirro Mini 3003", NVTSEngineItemTypeSystemDevice);
    mini->GetInputs()[0]->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
    configuration->insertInput(mini, at++);
    // Two members of different kinds, a microphone and an application; the settings belong to the
    // first, so the microphone has to be added first.
    auto pair = Group("Pair", "Norvane Cirro Solo 5005", NVTSEngineItemTypeSystemDevice);
    pair->GetInputs()[0]->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
    pair->AddInput(std::make_shared<NVTSInputConfiguration>(kEditor, "Editor", NVTSEngineItemTypeApplicationAudio));
    configuration->insertInput(pair, at++);

    AppKitSimulation::Application game("com.example.game", "Game");
    // The application is installed but not launched, and this happens before its channel is
    // inserted.
    AppKitSimulation::installApplication(game);
    configuration->insertInput(Group("com.example.game", "com.example.game", NVTSEngineItemTypeApplicationAudio), at++);

    // Music: muted at half volume with all effects bypassed in the monitor mix; one effect
    // active only in the stream mix.
    auto music = host.manager->GetInputGroupWithID("Music").lock();
    music->SetMutedForMixer(true, kMixIDMonitor);
    music->SetVolumeForMixer(0.5, kMixIDMonitor);
    // Shares the plug-in of "eq-1" but has its own configuration identifier, so the two filters
    // stay distinct.
    auto streamOnly = std::make_shared<NVTSFilterConfiguration>("s-1", "aufx/eq", "EQ", "EQ", "Fx", "Vendor", "");
    streamOnly->mActiveMixerIDs = {kMixIDStream};
    music->AddFilterConfiguration(streamOnly);
    music->SetAllFiltersAreBypassedForMixer(kMixIDMonitor, true);

    auto output = [](const std::string& id, const std::string& name, NVTSEngineItemType type, bool isDefault) {
        return std::make_shared<NVTSSystemOutputDevice>(id, name, type, isDefault, NVTSAudioOutputTerminalTypeSpeaker, "");
    };
    // Added to the host's own list, so the outputs survive the relisting in Front. A second
    // "reads" would append the same five again.
    host.outputs.push_back(output(kAggregateOutputUID, "Tessaro Aggregate", NVTSEngineItemTypeVirtualDevice, false));
    host.outputs.push_back(output(kStreamOutputUID, "Tessaro Stream Output", NVTSEngineItemTypeVirtualDevice, false));
    host.outputs.push_back(
        output(kMicrophoneFXOutputUID, "Tessaro MicrophoneFX Output", NVTSEngineItemTypeVirtualDevice, false));
    // Together with the virtual devices above and the default output below, this gives the list
    // one output of the internal type.
    host.outputs.push_back(output("internal-out", "Internal", NVTSEngineItemTypeInternalDevice, false));
    host.outputs.push_back(output("default-out", "Default Speakers", NVTSEngineItemTypeSystemDevice, true));
    host.manager->GetSystemDeviceManager()->SetAvailableDevices(host.inputs, host.outputs);
}

// Brings an application forward in the simulation, lets the resulting work run, then restores the
// device lists.
void Front(Host& host, const std::string& id)
{
    if (id == "none") {
        // Process id 0 stands for no frontmost application.
        AppKitSimulation::activateApplication(0);
    } else if (host.launched.count(id)) {
        AppKitSimulation::activateApplication(host.launched[id]);
    } else {
        // The bundle identifier doubles as the application's name.
        host.launched[id] = AppKitSimulation::launchApplication({id, id});
        AppKitSimulation::activateApplication(host.launched[id]);
    }
    // Queued reactions to the launch must run before the lists are restored; run later, they could
    // change the lists again after this function had fixed them.
    DispatchSimulation::drainMainQueue();
    host.manager->GetSystemDeviceManager()->SetAvailableDevices(host.inputs, host.outputs);
}

// Calls the hub directly, past the manager, so this function itself changes nothing in the
// configuration: a callback can announce a state the model does not have. "removeInput", for
// instance, names a group "Gone" that the fixture never creates.
void Callback(Host& host, const std::string& name)
{
    auto& hub = *host.hub;
    // The table is built anew on each call, and its lambdas capture locals by reference, so it
    // must not outlive the call. Several entries differ in one point: "enable" passes a group's
    // identifier and "enableMember" a member's; "filterAddedUnknown" names a filter that "Mic"
    // does not have, "filterAddedNoPlugin" one whose plug-in is not listed.
    const std::map<std::string, std::function<void()>> calls = {
        {"addInput", [&] { hub.didAddInputWithIdentifier(3, "Chat"); }},
        {"moveInput", [&] { hub.didMoveInputWithIdentifier(1, "Music"); }},
        {"removeInput", [&] { hub.didRemoveInputWithIdentifier(3, "Gone"); }},
        {"inputToInput", [&] { hub.didChangeInputToInputWithID("a", "b"); }},
        {"volume", [&] { hub.didChangeVolumeForInput("Music", kMixIDStream, 0.255); }},
        {"mute", [&] { hub.didChangeMuteForInput("Music", kMixIDMonitor, true); }},
        {"name", [&] { hub.didChangeNameForInput("Music", "Tunes"); }},
        {"enable", [&] { hub.didEnableInputWithIdentifier("Music"); }},
        {"enableMember", [&] { hub.didEnableInputWithIdentifier(kPlayer); }},
        {"disable", [&] { hub.didDisableInputWithIdentifier("Music"); }},
        {"hardwareGain", [&] { hub.hardwareDidChangeValueForUSBSetting(kSolo, kMicrophoneGain); }},
        {"hardwareLowCutType", [&] { hub.hardwareDidChangeValueForUSBSetting(kInterface, kXLRLowCutType); }},
        {"hardwareColour", [&] { hub.hardwareDidChangeValueForUSBSetting(kSolo, "Microphone General Color"); }},
        {"outputs", [&] { hub.systemOutputsChanged(); }},
        {"loaded", [&] { hub.didLoadActiveConfiguration(); }},
        {"mixOutput", [&] { hub.didChangeMixerToOutputWithID(kMixIDStream, "speakers"); }},
        {"outputVolume", [&] { hub.didChangeVolumeForOutputWithID(kMixIDMonitor, "hp", 0.5); }},
        {"outputMute", [&] { hub.didSetOutputNodeMutedForMixer(kMixIDStream, true); }},
        {"monitor", [&] { hub.didSetMonitorIdentifierForMixer(kMixIDStream, "hp"); }},
        {"filterState", [&] { hub.didChangeFilterState("Mic", "eq-1", false); }},
        {"bypass", [&] { hub.didChangeFilterBypassStateForInputAndMixer("Mic", kMixIDStream, true); }},
        {"filterAdded", [&] { hub.didAddFilterToInput("Mic", "eq-1"); }},
        {"filterAddedUnknown", [&] { hub.didAddFilterToInput("Mic", "nope"); }},
        {"filterAddedNoPlugin", [&] { hub.didAddFilterToInput("Mic", "bare-1"); }},
        {"filterMoved", [&] { hub.didChangeFilterPosition("Mic", "eq-1", 2, 0); }},
        {"filterRemoved", [&] { hub.didRemoveFilterFromInput("Mic", "eq-1"); }},
    };
    // An unknown name does nothing, and Run still answers "ok"; a misspelt callback shows up only
    // as a missing effect.
    const auto found = calls.find(name);
    if (found != calls.end())
        found->second();
}

// Executes one command line and returns its answer without the newline. Every path returns text
// starting with "ok", a blank or unknown line included, so the test can read exactly one line per
// line sent.
std::string Run(Host& host, const std::string& line)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "front") {
        std::string id;
        in >> id;
        Front(host, id);
    } else if (command == "level" || command == "outlevel") {
        // The identifier may hold blanks: the two levels are the last two words.
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        // An identifier and two levels make at least three words; with fewer, the pops below would
        // run out of words.
        if (words.size() < 3)
            return "ok usage";
        // Taken from the back, right before left. "level Norvane Cirro Solo 1001 0.5 0.25" gives
        // right 0.25, left 0.5 and the identifier "Norvane Cirro Solo 1001".
        const double right = std::stod(words.back());
        words.pop_back();
        const double left = std::stod(words.back());
        words.pop_back();
        std::string id;
        // Words are joined with single blanks, so an identifier containing a run of blanks cannot
        // be addressed.
        for (const auto& word : words)
            id += (id.empty() ? "" : " ") + word;
        (command == "level" ? host.engine->levels : host.engine->outputLevels)[id] = {left, right};
    } else if (command == "tick") {
        // Without a number the stream is already at its end, the extraction leaves count alone and
        // one tick runs. A word that is not a number sets count to 0, and nothing runs.
        int count = 1;
        in >> count;
        for (int i = 0; i < count; ++i)
            host.service->levelMeterNotificationTimer();
    } else if (command == "fgtick") {
        host.service->foregroundAppNotificationTimer();
    } else if (command == "pending") {
        return std::string("ok ") + (host.service->GetSaveIsPending() ? "1" : "0");
    } else if (command == "save") {
        host.service->performPendingSave();
    } else if (command == "cb") {
        std::string name;
        in >> name;
        Callback(host, name);
    } else if (command == "dump") {
        // dump() without an indent writes no line breaks and escapes those inside strings, which
        // keeps the answer on one line.
        return "ok " + Dump(host).dump();
    } else if (command == "path") {
        return "ok " + NVTSConfigurationFileManager::sharedManager()->GetPersistentConfigurationFilePath();
    } else if (command == "reads") {
        Reads(host);
    } else if (command == "nostream") {
        auto configuration = host.manager->GetActiveConfiguration();
        // Looks for the output by its mix, not by a fixed index, since earlier commands may have
        // changed the order.
        for (uint64_t i = 0; i < configuration->getOutputCount(); ++i) {
            auto output = configuration->getOutputAtIndex(i).lock();
            if (output && output->mMixerID == kMixIDStream) {
                configuration->removeOutputAtIndex(i);
                // Removal shifts the later indexes, so the loop ends here; at most one output is
                // removed.
                break;
            }
        }
    } else if (command == "quit") {
        // This only asks the event loop to end, so the "ok" below is still returned and printed.
        QCoreApplication::quit();
    } else {
        return "ok unknown";
    }
    return "ok";
}

}  // namespace

// The application object comes first because the timers and the notifier need it, and it is
// destroyed last. Commands run inside the event loop on this thread, one after the other, so they
// need no locking among themselves.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Without an argument the host starts from port 1824.
    const int port = argc > 1 ? std::atoi(argv[1]) : 1824;
    Host host;
    SetUp(host);
    host.service->Start(port, true);

    // The port in use is known only once the service listens, and may differ from the one asked
    // for. The timer checks every 10 ms until the service reports a port other than 0, prints it
    // once and stops.
    QTimer listening;
    QObject::connect(&listening, &QTimer::timeout, [&] {
        if (host.service->GetListeningPort() == 0)
            return;
        listening.stop();
        std::printf("PORT %d\n", int(host.service->GetListeningPort()));
        // Standard output is fully buffered when it is a pipe; without the flush the test would
        // wait for a line that is still in the buffer.
        std::fflush(stdout);
    });
    listening.start(10);

    // Input received but not yet ended by a newline; it lives across activations of the notifier.
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        // One read per activation: the notifier has reported input, so the call does not hold up
        // the event loop, and anything left over triggers the notifier again.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero means the test closed its end, a negative value an error; either way the host
        // quits, so it does not outlive its test.
        if (got <= 0) {
            // A descriptor at its end stays readable, so an enabled notifier would keep firing
            // until the loop has ended.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, size_t(got));
        size_t end;
        // A read may hold several commands or part of one. After "tick 2\ndu" the first command
        // runs and "du" stays; "mp\n" then completes "dump". A last line without a newline is
        // never run.
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            // Erased before the command runs, newline included, so pending holds just the input
            // still to be handled.
            pending.erase(0, end + 1);
            std::printf("%s\n", Run(host, line).c_str());
            std::fflush(stdout);
        }
    });

    const int result = application.exec();
    // The service stops first, then the hub leaves the manager, and the service is deleted last.
    // The hub was given the service, so it must no longer be called by the manager once the
    // service is gone.
    host.service->Stop();
    host.manager->removeConfigurationObserver(host.hub);
    host.manager->removeSystemAudioObserver(host.hub);
    delete host.service;
    return result;
}
