// Microphone settings between the configuration and the hardware, with a recording writer:
// storing and writing, channels, the volume policy, reports from the hardware (merged key by
// key), sample rates, the identifier lists, and the lists of devices the configuration does
// not use.
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Runs a real configuration manager over a fake engine and checks which settings each microphone
// input holds and which writes reach the device writer. Settings go from the manager into the
// input and on to the writer; hardware reports come back through
// UpdateMicrophoneSettingsAfterUSBChange into the input and then to the observers. The fixture
// activates one configuration of four channels and registers two observers that share a journal,
// while the writer records in lists of its own. The fixture installs no writer, so a test that
// expects writes has to call SetUSBSettingsWriter first. Tests clear the journal or the lists
// between steps to see one step alone.
const std::string kSolo = "USBAudio:Norvane:Norvane Cirro Solo:SOLO1:1";
const std::string kInterface = "USBAudio:Norvane:Norvane Cirro Interface:XLR1:1";

// Records the calls instead of reaching a device. The two flags set what it answers, whatever the
// identifier.
class SettingsWriter : public NVTSMicrophoneSettingsWriter {
public:
    bool WriteMicrophoneSettingsToUSBDevice(const std::string& id, std::shared_ptr<NVTSMicrophoneSettings> settings,
                                            bool stored) override
    {
        // Recorded before the result is returned, so a write that fails because succeed is false
        // is listed too.
        writes.push_back(std::string(stored ? "store " : "write ") + id);
        written.push_back(settings);
        return succeed;
    }
    void SetSampleRate(const std::string& id, unsigned int rate) override
    {
        // Goes into writes only, so after a rate change the indexes of writes and written no
        // longer match.
        writes.push_back("rate " + id + " " + std::to_string(rate));
    }
    bool HaveInitialSettingsBeenWritten(const std::string&) override { return initialWritten; }

    std::vector<std::string> writes;
    // Keeps the pointers themselves, which lets tests check that the very object was passed on and
    // not an equal one.
    std::vector<std::shared_ptr<NVTSMicrophoneSettings>> written;
    bool succeed = true;
    bool initialWritten = true;
};

// Puts its name in front of each entry, so that one journal shows the order in which two observers
// were told.
class HardwareObserver : public NVTSConfigurationObserverInterface {
public:
    explicit HardwareObserver(std::string name, Journal& journal) : mName(std::move(name)), mJournal(journal) {}
    void hardwareDidChangeValueForUSBSetting(const std::string& id, const std::string& key) override
    {
        mJournal.push_back(mName + ": " + id + " " + key);
    }

private:
    std::string mName;
    Journal& mJournal;
};

class DirectMonitorPolicy : public TestPolicyDelegate {
public:
    bool shouldChangeDirectMonitorVolume(const std::string& id, double newValue, double currentValue) override
    {
        // std::to_string prints six decimals, so 0.25 is recorded as "0.250000".
        asked = id + " " + std::to_string(newValue) + " " + std::to_string(currentValue);
        return allow;
    }
    std::string asked;
    // Refuses unless a test says otherwise, the opposite of the answer the manager gives when it
    // has no policy.
    bool allow = false;
};

// Builds a channel whose name is its identifier. The members are all of the system device type,
// "com.app" included, so the item type cannot be what sets that channel apart from a microphone
// channel.
std::shared_ptr<NVTSInputConfigurationGroup> Channel(const std::string& groupID, std::vector<std::string> members)
{
    auto group = std::make_shared<NVTSInputConfigurationGroup>(groupID, groupID);
    for (const auto& member : members)
        group->AddInput(std::make_shared<NVTSInputConfiguration>(member, member, NVTSEngineItemTypeSystemDevice));
    return group;
}

class MicrophoneSettingsFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Inserting at the current count appends, which gives the order solo, xlr, app, pair that
        // the expected lists follow. The last channel has two members, one of them with an
        // identifier that begins like the solo microphone's.
        for (auto group : {Channel("solo", {kSolo}), Channel("xlr", {kInterface}), Channel("app", {"com.app"}),
                           Channel("pair", {kSolo + "x", "other"})})
            configuration->insertInput(group, configuration->getInputCount());
        manager->SetActiveConfiguration(configuration);
        // The order of registration matters: the expected journals have "first" ahead of "second"
        // for each key.
        manager->addConfigurationObserver(first);
        manager->addConfigurationObserver(second);
    }
    // Takes the identifier of a member, not of a channel. It must belong to a configured input,
    // because the locked pointer is used without a check.
    std::shared_ptr<NVTSMicrophoneSettings> SettingsOf(const std::string& id)
    {
        return manager->getInputWithID(id).lock()->GetMicrophoneSettings();
    }

    // Declared ahead of the observers, which hold a reference to it: members are destroyed in
    // reverse order, so the journal outlives the fixture's own pointers to them.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::shared_ptr<NVTSEngineConfiguration> configuration = std::make_shared<NVTSEngineConfiguration>();
    std::shared_ptr<SettingsWriter> writer = std::make_shared<SettingsWriter>();
    std::shared_ptr<HardwareObserver> first = std::make_shared<HardwareObserver>("first", journal);
    std::shared_ptr<HardwareObserver> second = std::make_shared<HardwareObserver>("second", journal);
};

// The return value tells whether the write succeeded, not whether the input took the settings; the
// two are checked apart.
TEST_F(MicrophoneSettingsFlow, NewSettingsAreStoredAndWrittenLive)
{
    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    {
        LogCapture log;
        EXPECT_FALSE(manager->SetMicrophoneSettingsForInput(kSolo, settings));
        EXPECT_TRUE(log.contains("No USB writer in place to write settings to device <" + kSolo + ">"));
        EXPECT_FALSE(manager->SetMicrophoneSettingsForInput("nobody", settings));
        EXPECT_TRUE(log.contains("Couldn't get input for identifier <nobody>"));
        EXPECT_FALSE(manager->PersistCurrentMicrophoneSettingsForInputToDevice(kSolo));
        EXPECT_TRUE(log.contains("No USB writer in place to persist settings to device <" + kSolo + ">"));
        // Returns nothing, so the log is the only sign that no writer was there.
        manager->PersistCurrentMicrophoneSettingsForAllDevice(nullptr);
        EXPECT_TRUE(log.contains("No USB writer in place to persist all device settings"));
        EXPECT_FALSE(manager->SetMicrophoneSampleRate(kSolo, 48000));
    }
    EXPECT_EQ(SettingsOf(kSolo), settings);  // stored all the same, the very object

    manager->SetUSBSettingsWriter(writer);  // writes what the inputs hold
    // Only the solo input holds settings by now. The interface is configured as well but has none,
    // so it gets no write.
    EXPECT_EQ(writer->writes, std::vector<std::string>{"write " + kSolo});
    writer->writes.clear();

    // A second object, so that the pointer comparisons can tell the new settings from the earlier
    // ones.
    auto next = std::make_shared<NVTSMicrophoneSettings>();
    // Addressed by channel this time: "xlr" has a single member, and that member receives the
    // settings.
    EXPECT_TRUE(manager->SetMicrophoneSettingsForInputGroup("xlr", next));
    EXPECT_EQ(SettingsOf(kInterface), next);
    EXPECT_EQ(writer->written.back(), next);
    writer->succeed = false;
    EXPECT_FALSE(manager->SetMicrophoneSettingsForInput(kInterface, settings));
    EXPECT_EQ(SettingsOf(kInterface), settings);  // not rolled back
    // Not a microphone channel: nothing written.
    EXPECT_FALSE(manager->SetMicrophoneSettingsForInputGroup("pair", next));
    // This channel has one member, as "solo" does, but not a microphone; the next call names no
    // channel at all.
    EXPECT_FALSE(manager->SetMicrophoneSettingsForInputGroup("app", next));
    EXPECT_FALSE(manager->SetMicrophoneSettingsForInputGroup("nothing", next));

    // The writer is still set to fail, and its answer is passed on. The attempt is recorded, hence
    // two "store" entries below.
    EXPECT_FALSE(manager->PersistCurrentMicrophoneSettingsForInputToDevice(kInterface));
    writer->succeed = true;
    EXPECT_TRUE(manager->PersistCurrentMicrophoneSettingsForInputToDevice(kInterface));
    EXPECT_TRUE(manager->SetMicrophoneSampleRate(kSolo, 96000));
    // In order: the write of next, the failed write of settings, the failed and the successful
    // store, and the rate. The three refused channel calls left no entry.
    EXPECT_EQ(writer->writes, (std::vector<std::string>{"write " + kInterface, "write " + kInterface,
                                                        "store " + kInterface, "store " + kInterface,
                                                        "rate " + kSolo + " 96000"}));
}

TEST_F(MicrophoneSettingsFlow, PersistingEveryMicrophoneChannel)
{
    manager->SetUSBSettingsWriter(writer);
    // Channels' own settings: the solo and interface members hold some, the application too.
    for (const auto& id : {kSolo, kInterface, std::string("com.app")})
        manager->getInputWithID(id).lock()->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
    // The settings were put straight on the inputs and not through the manager, so the list now
    // starts empty for the persisting call.
    writer->writes.clear();
    manager->PersistCurrentMicrophoneSettingsForAllDevice(nullptr);
    // The two microphones are treated differently: solo gets a live write only, the interface a
    // live write followed by a stored one. The application input gets none although it holds
    // settings.
    EXPECT_EQ(writer->writes, (std::vector<std::string>{"write " + kSolo, "write " + kInterface,
                                                        "store " + kInterface}));

    // One settings object for all (loading the default configuration); the configuration is unchanged.
    writer->writes.clear();
    writer->written.clear();
    auto defaults = std::make_shared<NVTSMicrophoneSettings>();
    manager->PersistCurrentMicrophoneSettingsForAllDevice(defaults);
    // The same number as in the round before: passing an object changes what is written, not how
    // many writes are made.
    EXPECT_EQ(writer->writes.size(), 3u);
    for (const auto& written : writer->written)
        EXPECT_EQ(written, defaults);
    // The object given is only sent out; the input keeps the settings it had.
    EXPECT_NE(SettingsOf(kSolo), defaults);
}

TEST_F(MicrophoneSettingsFlow, VolumePolicyDecidesDirectMonitorChanges)
{
    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    // This is the proposed volume; the 0.75 passed below is the current one.
    settings->mDirectMonitorVolume = 0.25;
    EXPECT_TRUE(manager->ShouldSetMicrophoneSettingsForInput("solo", settings, 0.75));  // no policy
    auto policy = std::make_shared<DirectMonitorPolicy>();
    manager->setVolumePolicyDelegate(policy);
    EXPECT_FALSE(manager->ShouldSetMicrophoneSettingsForInput("solo", settings, 0.75));
    // Fixes the order of the arguments: the identifier as the caller gave it, then the new value
    // from the settings, then the current value. Swapped volumes would show here.
    EXPECT_EQ(policy->asked, "solo 0.250000 0.750000");
    policy->allow = true;
    EXPECT_TRUE(manager->ShouldSetMicrophoneSettingsForInput("solo", settings, 0.75));
}

TEST_F(MicrophoneSettingsFlow, HardwareReportsChangeOnlyTheReportedKeys)
{
    manager->SetUSBSettingsWriter(writer);
    auto configured = std::make_shared<NVTSMicrophoneSettings>();
    // Each field set here stands for a case of the merge: the gain will be reported, output mute
    // and LED off are not part of the hardware record, and the other two differ in the report or
    // are missing from its keys.
    configured->mOutputMute = true;
    configured->mAllLEDOff = true;
    configured->mGain = 0.1;
    configured->mPeakveil = true;
    configured->mGeneralColor = {1, 2, 3};
    ASSERT_TRUE(manager->SetMicrophoneSettingsForInput(kInterface, configured));
    // Drops what setting up has journalled, so that only the notices of the report remain.
    journal.clear();

    auto hardware = std::make_shared<NVTSMicrophoneSettings>();  // what a report converts to
    hardware->mGain = 0.8;
    hardware->mMute = true;
    // Differs from the configured colour but is not among the keys of the first report, so it must
    // have no effect until a later report names it.
    hardware->mGeneralColor = {9, 9, 9};
    manager->UpdateMicrophoneSettingsAfterUSBChange(kInterface, hardware, {"Microphone Gain", "Microphone Mute"});
    // The notices go key by key, and for each key through both observers: two keys and two
    // observers make four entries.
    EXPECT_EQ(journal, (Journal{"first: " + kInterface + " Microphone Gain", "second: " + kInterface + " Microphone Gain",
                                "first: " + kInterface + " Microphone Mute",
                                "second: " + kInterface + " Microphone Mute"}));
    const auto stored = SettingsOf(kInterface);
    EXPECT_NE(stored, configured);  // a new object: the old one may still be in a writer's hands
    // Reported, so 0.1 gives way to 0.8.
    EXPECT_DOUBLE_EQ(stored->mGain, 0.8);
    EXPECT_TRUE(stored->mMute);
    EXPECT_TRUE(stored->mOutputMute);  // not carried by the hardware record: kept
    EXPECT_TRUE(stored->mAllLEDOff);
    EXPECT_TRUE(stored->mPeakveil);    // not reported: kept
    EXPECT_EQ(stored->mGeneralColor, (NVTSMicrophoneColor{1, 2, 3}));
    // The one entry is the write made when the configured settings were set.
    EXPECT_TRUE(writer->writes.size() == 1u);  // nothing written back

    // The same hardware object again, now with the colour's key: {1, 2, 3} becomes {9, 9, 9}.
    manager->UpdateMicrophoneSettingsAfterUSBChange(kInterface, hardware, {"XLR General Color"});
    EXPECT_EQ(SettingsOf(kInterface)->mGeneralColor, (NVTSMicrophoneColor{9, 9, 9}));

    // An empty list stores and tells nobody.
    journal.clear();
    manager->UpdateMicrophoneSettingsAfterUSBChange(kInterface, hardware, {});
    EXPECT_TRUE(journal.empty());
}

TEST_F(MicrophoneSettingsFlow, ReportsBeforeTheInitialSettingsAreDropped)
{
    manager->SetUSBSettingsWriter(writer);
    // Makes the writer answer that the device has not had its initial settings, so what it reports
    // cannot yet be taken over the configured values.
    writer->initialWritten = false;
    auto configured = std::make_shared<NVTSMicrophoneSettings>();
    manager->SetMicrophoneSettingsForInput(kSolo, configured);
    journal.clear();
    auto hardware = std::make_shared<NVTSMicrophoneSettings>();
    LogCapture log;
    manager->UpdateMicrophoneSettingsAfterUSBChange(kSolo, hardware, {"Microphone Gain"});
    EXPECT_TRUE(log.contains("skipping UpdateMicrophoneSettingsAfterUSBChange for ID <" + kSolo +
                             ">, because initial settings have not been written yet"));
    // Still the same object, so nothing was merged and no copy was stored.
    EXPECT_EQ(SettingsOf(kSolo), configured);
    EXPECT_TRUE(journal.empty());

    // An input without settings takes the hardware's as they are.
    manager->UpdateMicrophoneSettingsAfterUSBChange(kInterface, hardware, {"Microphone Gain"});
    // The writer still answers that no initial settings were written, yet the report is taken: it
    // is dropped only for an input that has settings to protect. With nothing to merge into, the
    // reported object itself is stored.
    EXPECT_EQ(SettingsOf(kInterface), hardware);
    // One key told to two observers.
    EXPECT_EQ(journal.size(), 2u);
    manager->UpdateMicrophoneSettingsAfterUSBChange("nobody", hardware, {"Microphone Gain"});
    // An identifier that no input has stores nothing and tells nobody.
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(MicrophoneSettingsFlow, MicrophoneIdentifiers)
{
    // Lists the interface as the only device present, so that configured and active microphones
    // differ.
    manager->GetSystemDeviceManager()->SetAvailableDevices(
        {std::make_shared<NVTSSystemInputDevice>(kInterface, "Norvane Cirro Interface", NVTSEngineItemTypeSystemDevice,
                                                 false, NVTSAudioOutputTerminalTypeMicrophone, "7")},
        {});
    manager->SetActiveConfiguration(configuration);
    // Goes by the identifiers of the members, in channel order, so the microphone in the
    // two-member channel counts here although settings for that channel are refused. "com.app" and
    // "other" are left out.
    EXPECT_EQ(manager->GetNorvaneMicrophoneIdentifiers(false), (std::vector<std::string>{kSolo, kInterface, kSolo + "x"}));
    EXPECT_EQ(manager->GetActiveNorvaneMicrophoneIdentifiers(), std::vector<std::string>{kInterface});
    // Passing true narrows the list to microphones that are present, the same answer as the call
    // above.
    EXPECT_EQ(manager->GetNorvaneMicrophoneIdentifiers(true), std::vector<std::string>{kInterface});
}

// The identifier is also the name.
std::shared_ptr<NVTSSystemInputDevice> Device(const std::string& id, NVTSEngineItemType type)
{
    return std::make_shared<NVTSSystemInputDevice>(id, id, type, false, NVTSAudioOutputTerminalTypeMicrophone, "1");
}

std::shared_ptr<NVTSSystemOutputDevice> OutputDevice(const std::string& id)
{
    return std::make_shared<NVTSSystemOutputDevice>(id, id, NVTSEngineItemTypeSystemDevice, false,
                                                    NVTSAudioOutputTerminalTypeSpeaker, "2");
}

std::vector<std::string> IDs(const NVTSSystemInputDeviceList& list)
{
    std::vector<std::string> ids;
    for (const auto& d : list)
        ids.push_back(d->mIdentifier);
    return ids;
}

TEST_F(MicrophoneSettingsFlow, DevicesTheConfigurationDoesNotUse)
{
    // Mixes the types, with the two free hardware devices at either end, so that both the grouping
    // by type and the order within a type can be seen. Three entries are already members of
    // channels.
    manager->GetSystemDeviceManager()->SetAvailableDevices(
        {Device("hw-1", NVTSEngineItemTypeSystemDevice), Device(kSolo, NVTSEngineItemTypeSystemDevice),
         Device("other", NVTSEngineItemTypeSystemDevice),  // a member of "pair"
         Device("com.app", NVTSEngineItemTypeApplicationAudio), Device("com.b", NVTSEngineItemTypeApplicationAudio),
         Device("virtual-1", NVTSEngineItemTypeVirtualDevice), Device("internal-1", NVTSEngineItemTypeInternalDevice),
         Device("hw-2", NVTSEngineItemTypeSystemDevice)},
        {OutputDevice("speakers"), OutputDevice("headphones"), OutputDevice("stream"), OutputDevice("free")});
    using V = std::vector<std::string>;
    EXPECT_EQ(IDs(manager->GetUnconfiguredSystemAudioInputs()), (V{"hw-1", "hw-2"}));
    EXPECT_EQ(IDs(manager->GetUnconfiguredAudioInputs(NVTSEngineItemTypeSystemDevice)), (V{"hw-1", "hw-2"}));
    EXPECT_EQ(IDs(manager->GetUnconfiguredAudioInputs(NVTSEngineItemTypeApplicationAudio)), V{"com.b"});
    EXPECT_EQ(IDs(manager->GetUnconfiguredAudioInputs(NVTSEngineItemTypeInternalDevice)), V{"internal-1"});
    // A channel is not a device, so this type matches nothing.
    EXPECT_TRUE(manager->GetUnconfiguredAudioInputs(NVTSEngineItemTypeInputGroup).empty());
    const V every = IDs(manager->GetAllUnconfiguredAudioInputs());
    // Grouped by type and not in the order of the device list: internal, application, virtual,
    // then system devices.
    EXPECT_EQ(every, (V{"internal-1", "com.b", "virtual-1", "hw-1", "hw-2"}));
    // The virtual type does not filter: like the value 0 below, it returns the whole list.
    EXPECT_EQ(IDs(manager->GetUnconfiguredAudioInputs(NVTSEngineItemTypeVirtualDevice)), every);
    EXPECT_EQ(IDs(manager->GetUnconfiguredAudioInputs(NVTSEngineItemType(0))), every);
    // Another order than the list above, system devices first, and without the virtual device.
    EXPECT_EQ(IDs(manager->GetAllUnconfiguredInputs()), (V{"hw-1", "hw-2", "internal-1", "com.b"}));
    EXPECT_EQ(manager->GetUnconfiguredAudioInputWithID("internal-1")->mIdentifier, "internal-1");
    // Not found although it is unconfigured, in line with GetAllUnconfiguredInputs, which leaves
    // virtual devices out.
    EXPECT_FALSE(manager->GetUnconfiguredAudioInputWithID("virtual-1"));
    EXPECT_FALSE(manager->GetUnconfiguredAudioInputWithID(kSolo));

    EXPECT_TRUE(manager->GetUnconfiguredInputConfigGroupIDs({}).empty());
    // Only identifiers of existing channels are removed. kSolo is a member and not a channel, so
    // it stays; duplicates stay too, and the order is kept.
    EXPECT_EQ(manager->GetUnconfiguredInputConfigGroupIDs({"new", "solo", "new", kSolo}), (V{"new", "new", kSolo}));

    auto output = AddOutput(*configuration, "speakers", kLocal);
    // A secondary device counts as used just like the primary one.
    output->mSecondaryOutputID = "headphones";
    auto outputs = [](const NVTSSystemOutputDeviceList& list) {
        V ids;
        for (const auto& d : list)
            ids.push_back(d->mIdentifier);
        return ids;
    };
    EXPECT_EQ(outputs(manager->GetUserVisibleOutputs(true)), (V{"speakers", "headphones", "stream", "free"}));
    // Without the flag, devices that an output already uses are left out: both the primary and the
    // secondary one of the output above.
    EXPECT_EQ(outputs(manager->GetUserVisibleOutputs(false)), (V{"stream", "free"}));
}

}  // namespace
