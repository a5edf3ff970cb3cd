// The monitoring manager over the real configuration manager: which mix is heard on the monitor
// device, switching it, and the manual mutes that switching must respect. A small observer
// passes the two configuration events on, as the hub does.
#include "app/controller/NVTSMonitoringManager.h"

#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/ManagerTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The ID is repeated inside the name, so a failing comparison shows at once whether an ID or a
// display name came through. The devices made here are not marked as the system default.
std::shared_ptr<NVTSSystemOutputDevice> Device(const std::string& id)
{
    return std::make_shared<NVTSSystemOutputDevice>(id, "Name of " + id, NVTSEngineItemTypeSystemDevice, false,
                                                    NVTSAudioOutputTerminalTypeSpeaker, "");
}

// Carries events from the configuration manager to the monitoring manager under test, and writes
// monitor changes to the journal. It holds plain references and owns neither object, so both must
// be alive whenever an event arrives.
class Forwarder : public NVTSConfigurationObserverInterface {
public:
    Forwarder(NVTSMonitoringManager& monitoring, Journal& journal) : mMonitoring(monitoring), mJournal(journal) {}
    void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID) override
    {
        mMonitoring.didChangeMixerToOutputWithID(mixerID, outputID);
    }
    void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted) override
    {
        mMonitoring.didSetOutputNodeMutedForMixer(mixerID, muted);
    }
    void didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID) override
    {
        // The line starts with "monitor ", the prefix that MonitorNotes() filters on; changing one
        // means changing the other.
        mJournal.push_back("monitor " + mixerID + " " + monitorID);
    }

private:
    NVTSMonitoringManager& mMonitoring;
    Journal& mJournal;
};

class MonitoringManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager->GetSystemDeviceManager()->SetAvailableDevices(
            {}, {Device("speakers"), Device("phones"), Device("loop"), Device("fx")});
        local = AddOutput(*configuration, "speakers", kLocal);
        stream = AddOutput(*configuration, "loop", kStream);
        microphoneFX = AddOutput(*configuration, "fx", kMicFX);
        // MonitorCopyMuted() dereferences the engine's entry for a mix, so each mix it is asked
        // about has to be added here first.
        for (const auto& mix : {kLocal, kStream, kMicFX})
            engine->AddMixer(mix);
        // Registered last, so the setup above does not pass through the forwarder and each test
        // starts from a monitoring manager that has seen no forwarded events.
        manager->addConfigurationObserver(forwarder);
    }
    std::string MonitorOf(const std::string& mix) { return manager->GetMonitorDeviceIDForMixerID(mix); }
    bool MonitorCopyMuted(const std::string& mix) { return engine->mixers[mix]->monitorMuted; }
    // The monitor-device announcements among the engine's and observers' notes.
    Journal MonitorNotes() const
    {
        Journal notes;
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test: "monitor x phones" is kept, while a line such as "output volume x 0.400000" is
        // dropped.
        for (const auto& line : journal)
            if (line.rfind("monitor ", 0) == 0)
                notes.push_back(line);
        return notes;
    }

    // Members are built in the order of declaration, and each one uses those before it: the engine
    // takes the journal, the manager takes the engine, and the forwarder takes both the monitoring
    // manager and the journal. Reordering them would hand out objects that are not yet
    // constructed.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    NVTSMonitoringManager monitoring{manager};
    std::shared_ptr<Forwarder> forwarder = std::make_shared<Forwarder>(monitoring, journal);
    std::shared_ptr<NVTSOutputConfiguration> local, stream, microphoneFX;
};

// Uses TEST and not the fixture, because SetUp() would add outputs. A configuration without
// outputs and a null configuration manager both have to give the monitor mix as the answer.
TEST(MonitoringManagerWithoutOutputs, MonitorsTheMonitorMix)
{
    Journal journal;
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(std::make_shared<FakeAudioEngine>(journal));
    EXPECT_EQ(NVTSMonitoringManager(manager).getMonitoredMixerID(), kLocal);
    EXPECT_EQ(NVTSMonitoringManager(nullptr).getMonitoredMixerID(), kLocal);
}

TEST_F(MonitoringManagerTest, MonitoredMixFollowsTheMonitorDevices)
{
    EXPECT_EQ(monitoring.getMonitoredMixerID(), kLocal);
    // A monitor device on the monitor mix itself does not count; the first other output wins.
    engine->SetMonitorIdentifierForMixerWithID("phones", kLocal);
    EXPECT_EQ(monitoring.getMonitoredMixerID(), kLocal);
    engine->SetMonitorIdentifierForMixerWithID("speakers", kMicFX);
    EXPECT_EQ(monitoring.getMonitoredMixerID(), kMicFX);
    // The microphone effects mix still has its monitor device at this point. The stream mix wins
    // because SetUp() added its output earlier, not because it was set last.
    engine->SetMonitorIdentifierForMixerWithID("speakers", kStream);
    EXPECT_EQ(monitoring.getMonitoredMixerID(), kStream);
}

// Switching to a mix and back, with and without manual mutes: what ends up muted and where the
// monitor copies play.
TEST_F(MonitoringManagerTest, SwitchingRespectsManualMutes)
{
    // In the first two cases the monitor mix ends up muted automatically, since the stream mix is
    // the one heard. In the last two the switch back lifts that mute, unless the user also muted
    // the monitor mix by hand.
    const struct {
        const char* name;
        std::vector<std::string> manuallyMuted;  // muted by the user before switching
        std::string target;
        bool localMuted, streamMuted;
    } cases[] = {
        {"to the stream mix", {}, kStream, true, false},
        {"to the manually muted stream mix", {kStream}, kStream, true, true},
        {"back to the monitor mix", {}, kLocal, false, false},
        {"back to the monitor mix muted by hand while the stream mix was heard", {kLocal}, kLocal, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each has to undo what the previous one left: the heard
        // mix, both manual-mute records and the stream mix's mute. The monitor mix's mute needs no
        // reset, as the switch to the target decides it.
        monitoring.enableMonitoringForMixerID(kStream);  // start from the stream mix monitored
        for (const auto& mix : {kLocal, kStream})
            monitoring.userDidUnmuteMixer(mix);
        manager->SetOutputNodeMutedForMixer(kStream, false);
        for (const auto& mix : c.manuallyMuted) {
            // The first call changes the real mute state, the second records that a person asked
            // for it. Both are needed to imitate a user, because a mute on its own may equally be
            // an automatic one.
            manager->SetOutputNodeMutedForMixer(mix, true);
            monitoring.userDidMuteMixer(mix);
        }
        monitoring.enableMonitoringForMixerID(c.target);
        EXPECT_EQ(monitoring.getMonitoredMixerID(), c.target);
        EXPECT_EQ(local->mMuted, c.localMuted);
        EXPECT_EQ(stream->mMuted, c.streamMuted);
        // While heard, the stream mix plays its copy on "speakers", the monitor mix's own device.
        // Switching back clears that identifier both in the manager and on the stream output.
        EXPECT_EQ(MonitorOf(kStream), c.target == kStream ? "speakers" : "");
        EXPECT_EQ(stream->mMonitorDeviceID, c.target == kStream ? "speakers" : "");
        EXPECT_EQ(MonitorOf(kMicFX), "");
        if (c.target == kStream) {
            EXPECT_EQ(MonitorCopyMuted(kStream), c.streamMuted);
        }
    }
}

TEST_F(MonitoringManagerTest, MutingTheMonitoredMixSilencesItsMonitorCopy)
{
    // The monitor mix heard: muting the stream mix touches no monitor copy.
    manager->SetOutputNodeMutedForMixer(kStream, true);
    EXPECT_FALSE(MonitorCopyMuted(kStream));
    EXPECT_TRUE(MonitorNotes().empty());
    manager->SetOutputNodeMutedForMixer(kStream, false);

    monitoring.enableMonitoringForMixerID(kStream);
    EXPECT_FALSE(MonitorCopyMuted(kStream));
    // The mute reaches the monitoring manager through the forwarder. The stream mix now has two
    // places to silence, its own output and the copy on the monitor device.
    manager->SetOutputNodeMutedForMixer(kStream, true);
    EXPECT_TRUE(MonitorCopyMuted(kStream));
    manager->SetOutputNodeMutedForMixer(kStream, false);
    EXPECT_FALSE(MonitorCopyMuted(kStream));
    // Another mix's mute is not the monitored mix's.
    manager->SetOutputNodeMutedForMixer(kMicFX, true);
    EXPECT_FALSE(MonitorCopyMuted(kStream));
    EXPECT_FALSE(MonitorCopyMuted(kMicFX));
}

TEST_F(MonitoringManagerTest, MonitorCopyFollowsTheMonitorMixsDevice)
{
    monitoring.enableMonitoringForMixerID(kStream);
    journal.clear();
    // The monitor mix moves from "speakers" to "phones", and the copy of the stream mix has to
    // move along, with the heard mix and the automatic mute unchanged.
    ASSERT_TRUE(manager->ChangeOutputWithIDToID("speakers", "phones"));
    EXPECT_EQ(MonitorOf(kStream), "phones");
    EXPECT_EQ(monitoring.getMonitoredMixerID(), kStream);
    EXPECT_TRUE(local->mMuted);

    // The stream mix's own device changing does not re-run the switch.
    journal.clear();
    // "speakers" is free again since the monitor mix moved to "phones". In the same way "loop" is
    // free for the last change below.
    ASSERT_TRUE(manager->ChangeOutputWithIDToID("loop", "speakers"));
    EXPECT_TRUE(MonitorNotes().empty());
    EXPECT_EQ(MonitorOf(kStream), "phones");

    // Nor does the monitor mix's while it is itself heard.
    monitoring.enableMonitoringForMixerID(kLocal);
    // Cleared after the switch, so that only notes caused by the device change are counted.
    journal.clear();
    ASSERT_TRUE(manager->ChangeOutputWithIDToID("phones", "loop"));
    EXPECT_TRUE(MonitorNotes().empty());
    EXPECT_EQ(monitoring.getMonitoredMixerID(), kLocal);
}

TEST_F(MonitoringManagerTest, ManualMuteIsASetNotACount)
{
    EXPECT_FALSE(monitoring.GetMixerIsManuallyMuted(kStream));
    // Unmuting a mix that has no record is allowed. Later a single unmute clears the record
    // although the mix was muted twice in a row.
    monitoring.userDidUnmuteMixer(kStream);
    monitoring.userDidMuteMixer(kStream);
    monitoring.userDidMuteMixer(kStream);
    EXPECT_TRUE(monitoring.GetMixerIsManuallyMuted(kStream));
    EXPECT_FALSE(monitoring.GetMixerIsManuallyMuted(kLocal));
    monitoring.userDidUnmuteMixer(kStream);
    EXPECT_FALSE(monitoring.GetMixerIsManuallyMuted(kStream));
}

}  // namespace
