// The usage tracker's events against a local HTTPS service, the opt-out, and the machine
// description of the client-identifier ping.
#include "app-services/analytics/tests/AnalyticsTestSupport.h"

#include "app-services/ApplicationSpecificData.h"
#include "app-services/NVTSUsageTracking.h"
#include "app-services/NVTSUsageTrackingMParticle.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "devices/tests/MicrophoneBusFixture.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace names = NVTSSharedNames;

namespace {

NVQTPreferenceBase& Preferences()
{
    // The static's initializer runs once, on the first call, and fixes the order: application,
    // temporary folder, environment variable, then the preferences.
    static NVQTPreferenceBase* preferences = [] {
        AnalyticsTest::EnsureApp();
        // Removed when the process ends.
        static QTemporaryDir home;
        // QSettings takes its user folder from this variable on Unix, so it is set before the
        // first settings object. Otherwise the tests would write into the real user's
        // configuration.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        // Deliberately kept until the process ends, so no destructor can write settings back while
        // the temporary folder is being removed.
        return new NVQTPreferenceBase(QSettings::UserScope, "Norvane Systems GmbH", "app-services-usage-tests");
    }();
    return *preferences;
}

std::shared_ptr<NVTSInputConfigurationGroup> Group(const std::string& id, int applications)
{
    // The id doubles as the name. The inputs get ids such as "multi-app0" to "multi-app2", and a
    // count of 0 gives a group without members.
    auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
    for (int i = 0; i < applications; ++i)
        group->AddInput(std::make_shared<NVTSInputConfiguration>(id + "-app" + std::to_string(i), "App",
                                                                 NVTSEngineItemTypeApplicationAudio));
    return group;
}

// Sets up a tracker that could send at once: consent given, credentials for the local service in
// place, a configuration to count and the simulated USB devices from the base class.
class UsageEventsTest : public MicrophoneBusFixture {
protected:
    void SetUp() override
    {
        MicrophoneBusFixture::SetUp();
        NVQTPreferenceBase& preferences = Preferences();
        // Every preference is written anew for each test, since the store is shared by the whole
        // process and some tests change it.
        preferences.SetBool(names::kPrefDeactivateUsageTracking, false);
        preferences.SetString(names::kPrefAnalyticsEndpoint, server.HttpsEndpoint());
        preferences.SetString(names::kPrefAnalyticsServiceKey, "key");
        preferences.SetString(names::kPrefAnalyticsServiceSecret, "secret");
        preferences.SetString(names::kPrefAnalyticsTrustedCAFile, server.CaFile());
        manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
        auto configuration = manager->GetActiveConfiguration();
        // One group of each size the usage report tells apart: no input, one input and several.
        configuration->insertInputGroup(Group("empty", 0), 0);
        configuration->insertInputGroup(Group("single", 1), 1);
        configuration->insertInputGroup(Group("multi", 3), 2);
        tracker = std::make_unique<NVTSUsageTrackingMParticle>();
        tracker->SetConfigurationManager(manager);
        tracker->SetDeviceObserverUSB(observer);
    }
    void TearDown() override
    {
        // Destroyed while the local service still runs and before the base class takes down the
        // device observer it was given.
        tracker.reset();
        // The opt-out test leaves this set to true, which would silence any later test that relies
        // on the shared store.
        Preferences().SetBool(names::kPrefDeactivateUsageTracking, false);
        MicrophoneBusFixture::TearDown();
    }
    std::vector<nlohmann::json> Events() const
    {
        std::vector<nlohmann::json> events;
        // Flattens the batches, so the tests can index events in sending order without knowing how
        // they were spread over requests.
        for (const auto& request : server.Requests())
            for (const auto& event : request["json"]["events"])
                events.push_back(event);
        return events;
    }

    AnalyticsTest::EventsServer server;
    std::shared_ptr<NVTSEngineConfigurationManager> manager;
    std::unique_ptr<NVTSUsageTrackingMParticle> tracker;
};

TEST_F(UsageEventsTest, SessionReportAndOneDeviceEventPerMicrophone)
{
    // The last argument is the firmware version in hex digits: 0x0130 is reported as 1.3.0, and
    // the next line's 0x0121 as 1.2.1.
    plug(112, "STUDIO-1", 0x0130);
    plug(110, "SOLO-2", 0x0121);
    const std::string studio = HardwareID(112, "STUDIO-1"), solo = HardwareID(110, "SOLO-2");
    tracker->event_device_initialized(studio);  // before the start: not sent, not remembered
    tracker->startTracking();
    // Starting twice must change nothing: one timer child and a single session_start are expected
    // below.
    tracker->startTracking();
    ASSERT_TRUE(tracker->IsTracking());
    ASSERT_NE(tracker->ReportTimer(), nullptr);
    // One day in milliseconds: 24 * 60 * 60 * 1000.
    EXPECT_EQ(tracker->ReportTimer()->interval(), 86400000);
    EXPECT_EQ(tracker->findChildren<QTimer*>().size(), 1);
    tracker->event_usage_report();
    tracker->event_device_initialized(studio);
    // The repeat is dropped, as a microphone is reported once per session. The id that isn't
    // plugged in gives no event either.
    tracker->event_device_initialized(studio);
    tracker->event_device_initialized(solo);
    tracker->event_device_initialized("not-plugged");
    tracker->stopTracking();  // posts what is queued
    tracker->event_device_initialized(HardwareID(110, "SOLO-2"));
    tracker->timerCallback();  // a timed report after the stop sends nothing

    const auto events = Events();
    // Session start, usage report, two microphones and session end. ASSERT, because the lines
    // below index into the list.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0]["event_type"], "session_start");
    EXPECT_EQ(events[1]["data"]["event_name"], "usage_report");
    // Channels are counted, not their inputs: the group with three applications is one "multi", so
    // the total is 1 + 1 + 1 = 3.
    EXPECT_EQ(events[1]["data"]["custom_attributes"],
              (nlohmann::json{{"num_channels_software_total", 3}, {"num_channels_software_empty", 1},
                              {"num_channels_software_single", 1}, {"num_channels_software_multi", 1},
                              {"num_channels_hardware_extern", 0}}));
    EXPECT_EQ(events[2]["data"]["event_name"], "device_initialized");
    EXPECT_EQ(events[2]["data"]["custom_attributes"],
              (nlohmann::json{{"model", "Cirro Studio"}, {"product_id", 112}, {"product_uuid", "STUDIO-1"},
                              {"firmware_version", "1.3.0"}}));
    EXPECT_EQ(events[3]["data"]["custom_attributes"]["model"], "Cirro Solo");
    EXPECT_EQ(events[3]["data"]["custom_attributes"]["firmware_version"], "1.2.1");
    EXPECT_EQ(events[4]["event_type"], "session_end");
    const auto message = server.Requests()[0]["json"];
    EXPECT_EQ(message["environment"], "production");
    EXPECT_EQ(message["application_info"]["application_name"], "Tessaro");
    EXPECT_EQ(message["application_info"]["package"], "com.norvane.tessaro-linux");
    // The HTTP Basic scheme: the service key and secret set in SetUp(), joined by a colon and
    // encoded in base64.
    EXPECT_EQ(server.Requests()[0]["authorization"], "Basic a2V5OnNlY3JldA==");
}

TEST_F(UsageEventsTest, OptedOutSendsNothingAtAll)
{
    plug(112, "STUDIO-1", 0x0130);
    // Has to precede startTracking(), since the choice is looked at there: without consent neither
    // a session nor a report timer comes into being.
    Preferences().SetBool(names::kPrefDeactivateUsageTracking, true);
    tracker->startTracking();
    EXPECT_FALSE(tracker->IsTracking());
    EXPECT_EQ(tracker->ReportTimer(), nullptr);
    tracker->event_usage_report();
    tracker->event_device_initialized(HardwareID(112, "STUDIO-1"));
    tracker->stopTracking();
    // The client-identifier ping is a tracker of its own and must respect the same preference.
    NVTSUsageTracking ping;
    ping.startTracking(86400, 0);
    EXPECT_FALSE(ping.IsTracking());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UsageEventsTest, WithoutCredentialsNoSessionOpens)
{
    // Endpoint and key stay valid, so the missing secret alone keeps the session from opening. The
    // next SetUp() writes it back.
    Preferences().SetString(names::kPrefAnalyticsServiceSecret, "");
    tracker->startTracking();
    EXPECT_FALSE(tracker->IsTracking());
    tracker->event_usage_report();
    tracker->stopTracking();
    EXPECT_TRUE(server.Requests().empty());
}

TEST(TrackerVersion, SplitAtTheLastDot)
{
    EXPECT_EQ(Tracker::SplitVersion("2.1.0.345"), (std::pair<std::string, std::string>{"2.1.0", "345"}));
    EXPECT_EQ(Tracker::SplitVersion("2"), (std::pair<std::string, std::string>{"2", "2"}));
}

// ---- machine description ----

std::shared_ptr<NVTSFilterConfiguration> Effect(const std::string& name, std::set<std::string> mixes)
{
    auto filter = std::make_shared<NVTSFilterConfiguration>(name + "-id", "/audiounit/aufx/" + name, name, name,
                                                            "Effect", "Vendor", "");
    // The set of mixes an effect is active in decides whether it gets counted, so each test
    // chooses it.
    filter->mActiveMixerIDs = std::move(mixes);
    return filter;
}

TEST(MachineDescription, TheExampleFromItsCounters)
{
    ApplicationSpecificData data;
    data.norvaneMicChannels = 1;
    data.outputKind = 1;
    data.firmware = "Unknown";
    data.availablePlugins = 57;
    data.storeSignedIn = true;
    // A fixed clock keeps the 30-day rule independent of the day the test runs. The download lies
    // 40 days back, hence bz_30=0.
    data.now = QDateTime(QDate(2026, 12, 16), QTime(12, 0));
    data.latestStoreDownload = data.now.addDays(-40).toString(Qt::TextDate);
    data.storeDownloadCount = 3;
    EXPECT_EQ(data.machineString(), "bz_30=0@@@bz_acc=1@@@bz_dc=3@@@fw=Unknown@@@in=1@@@in_nm=1@@@out=phy@@@plg=57");
}

TEST(MachineDescription, KeysInByteOrderAndTheOutputKinds)
{
    ApplicationSpecificData data;
    data.firmware = "1.3.0";
    data.cirroSoloCount = 1;
    data.cirroInterfaceCount = 2;
    data.applicationChannels = 2;
    data.hardwareChannels = 1;
    data.effectCountsByKind["plg_app_cnt"] = "4";
    // Totals are derived: dev=3 is 1 + 2 and in=3 is 2 + 1. The keys come sorted, and the counts
    // by effect kind are merged in under their own names.
    EXPECT_EQ(data.machineString(),
              "bz_30=0@@@bz_acc=0@@@bz_dc=0@@@dev=3@@@dev_solo=1@@@dev_xlr=2@@@fw=1.3.0@@@in=3@@@in_app=2@@@in_phy=1"
              "@@@out=unk@@@plg=0@@@plg_app_cnt=4");
    const std::vector<std::pair<int, std::string>> outputs = {{0, "unk"}, {1, "phy"}, {2, "vr"}, {4, "int"}, {3, ""}, {5, ""}};
    for (const auto& [kind, text] : outputs) {
        ApplicationSpecificData only;
        only.outputKind = kind;
        // Called for its side effect of filling entries, which the next line reads.
        only.machineString();
        // Kinds 3 and 5 have no text and must leave "out" away altogether. count() asks first,
        // because operator[] would insert the missing key.
        EXPECT_EQ(only.entries.count("out") ? only.entries["out"] : "", text) << kind;
    }
    ApplicationSpecificData bare;
    bare.outputKind = 3;
    bare.firmware = "Unknown";
    // The shortest description: device and channel counts of zero are left out, while the
    // download, sign-in and plug-in entries are written even at zero.
    EXPECT_EQ(bare.machineString(), "bz_30=0@@@bz_acc=0@@@bz_dc=0@@@fw=Unknown@@@plg=0");
    // "@" and "=" hold the description together, so a value that contained them would break it
    // into wrong pairs.
    EXPECT_EQ(ApplicationSpecificData::cleanString("a@b=c,d"), "a_b_c_d");
}

TEST(MachineDescription, LatestStoreDownload)
{
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0));
    // The limit is inclusive: 30 days back still counts, 31 doesn't. A date in the future counts
    // as recent, and text that can't be read as a date gives 0 instead of an error.
    const std::vector<std::pair<QString, std::string>> rows = {
        {now.addDays(-30).toString(Qt::TextDate), "1"}, {now.addDays(-31).toString(Qt::TextDate), "0"},
        {now.addDays(2).toString(Qt::TextDate), "1"},   {"yesterday", "0"}, {"", "0"}};
    for (const auto& [text, expected] : rows) {
        ApplicationSpecificData data;
        data.now = now;
        data.latestStoreDownload = text;
        data.machineString();
        EXPECT_EQ(data.entries["bz_30"], expected) << text.toStdString();
    }
}

// Downloads the user declined to open are reported apart from the store downloads, and only when
// there are any.
TEST(MachineDescription, DownloadsNotInstalledAreCountedApart)
{
    ApplicationSpecificData data;
    data.outputKind = 3;  // no "out"
    data.firmware = "Unknown";
    data.storeDownloadCount = 1;
    data.storeNotInstalledCount = 2;
    EXPECT_EQ(data.machineString(), "bz_30=0@@@bz_acc=0@@@bz_dc=1@@@bz_dni=2@@@fw=Unknown@@@plg=0");
    data.storeNotInstalledCount = 0;
    // The second call on the same object must not keep bz_dni from the first, so the entries have
    // to be built afresh each time.
    EXPECT_EQ(data.machineString(), "bz_30=0@@@bz_acc=0@@@bz_dc=1@@@fw=Unknown@@@plg=0");
}

TEST(MachineDescription, ChannelsCountByTheKindOfTheirMembersAndEffectsAddUpPerKind)
{
    const std::set<std::string> monitor = {names::kMixIDMonitor}, stream = {names::kMixIDStream};
    const std::set<std::string> effectsMix = {"com.norvane.mix.microphoneFX"};
    auto first = Group("first", 2);
    // One effect on the monitor mix and two on the stream mix: either mix is enough to be counted,
    // so this channel adds 3.
    for (int i = 0; i < 3; ++i)
        first->AddFilterConfiguration(Effect("fx" + std::to_string(i), i == 0 ? monitor : stream));
    // Active in neither the monitor nor the stream mix, so it must not raise the count.
    first->AddFilterConfiguration(Effect("only-effects-mix", effectsMix));
    auto second = Group("second", 1);
    second->AddFilterConfiguration(Effect("fx", monitor));
    auto recorderOnly = std::make_shared<NVTSInputConfigurationGroup>("rec", "rec");
    // A system device makes this a hardware channel. Its one effect is the sample recorder, which
    // isn't counted as an effect although it is active on the monitor mix.
    recorderOnly->AddInput(std::make_shared<NVTSInputConfiguration>("BuiltInMic", "Mic", NVTSEngineItemTypeSystemDevice));
    recorderOnly->AddFilterConfiguration(Effect(names::kSampleRecorderName, monitor));
    auto virtualGroup = std::make_shared<NVTSInputConfigurationGroup>("vr", "vr");
    virtualGroup->AddInput(std::make_shared<NVTSInputConfiguration>("loop", "Loop", NVTSEngineItemTypeVirtualDevice));

    ApplicationSpecificData data;
    // The last entry is a null channel, which must be passed over without changing any count.
    for (const auto& channel : {first, second, recorderOnly, virtualGroup, std::shared_ptr<NVTSInputConfigurationGroup>()})
        data.incrementCountsForConfiguredInput(channel, nullptr);
    // One for each group of applications, however many members it has: the first holds two and
    // still counts once.
    EXPECT_EQ(data.applicationChannels, 2);
    EXPECT_EQ(data.hardwareChannels, 1);
    EXPECT_EQ(data.virtualChannels, 1);
    EXPECT_EQ(data.norvaneMicChannels, 0);
    // 3 from the first channel and 1 from the second. The map must have no other key, so the
    // recorder left no trace.
    EXPECT_EQ(data.effectCountsByKind, (std::map<std::string, std::string>{{"plg_app_cnt", "4"}}));
}

TEST(MachineDescription, ThePingCarriesItAndReplacesAMachineMember)
{
    // Called only for its set-up, which moves the settings into the temporary folder before the
    // ping is created.
    Preferences();
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
    manager->GetActiveConfiguration()->insertInputGroup(Group("apps", 2), 0);
    NVTSUsageTracking ping;
    EXPECT_EQ(ping.ClientName(), "TSM");
    nlohmann::json report = {{"client", "TSM"}, {"machine", "old"}};
    ping.AppendApplicationSpecificData(report);
    // Without a configuration manager the ping still describes the machine, with no channels and
    // an unknown output, and the old value is gone.
    EXPECT_EQ(report["machine"], "bz_30=0@@@bz_acc=0@@@bz_dc=0@@@fw=Unknown@@@out=unk@@@plg=0");
    ping.SetConfigurationManager(manager);
    ping.AppendApplicationSpecificData(report);
    // The same report is filled a second time: the member is replaced, not extended. The group's
    // two applications form one channel, hence in=1 and in_app=1.
    EXPECT_EQ(report["machine"], "bz_30=0@@@bz_acc=0@@@bz_dc=0@@@fw=Unknown@@@in=1@@@in_app=1@@@out=unk@@@plg=0");
    EXPECT_EQ(report["client"], "TSM");
}

}  // namespace
