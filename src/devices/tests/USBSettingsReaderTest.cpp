// The settings reader: what each polling cycle reports for microphones changed on the hardware,
// failed reads, firmware-update mode, the observer list and the polling loop on a driven clock.
#include "devices/NVTSNorvaneMicHardwareSettingsObserver.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "devices/NVTSUSBSettingsWriter.h"
#include "devices/tests/DrivenPollingClock.h"
#include "devices/tests/MicrophoneBusFixture.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

struct Report {
    std::string serial;
    std::vector<std::string> keys;
    NVTSNorvaneMicHardwareSettings settings;
};

class RecordingHardwareObserver : public NVTSNorvaneMicHardwareSettingsObserver {
public:
    void norvaneMicrophoneHardwareSettingDidChange(const std::string& serial,
                                                   const NVTSNorvaneMicHardwareSettings& settings,
                                                   const std::vector<std::string>& keys) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back({serial, keys, settings});
    }
    std::vector<Report> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(reports, {});
    }

private:
    std::mutex mutex;
    std::vector<Report> reports;
};

class USBSettingsReader : public MicrophoneBusFixture {
protected:
    void SetUp() override
    {
        MicrophoneBusFixture::SetUp();
        reader = std::make_unique<NVTSUSBSettingsReader>([this](uint32_t us) { clock.sleep(us); });
        reader->SetUSBDeviceObserver(observer);
        reader->addObserver(recorder);
    }
    void TearDown() override
    {
        clock.release();
        reader.reset();
        MicrophoneBusFixture::TearDown();
    }
    SimulatedMicrophone& connect(uint16_t productID, const std::string& serial, uint16_t bcd = 0x0130)
    {
        SimulatedMicrophone& d = plug(productID, serial, bcd);
        ids.push_back(HardwareID(productID, serial));
        reader->SetConnectedNorvaneDevicesIDs(ids);
        return d;
    }
    static std::vector<std::string> Serials(const std::vector<Report>& reports)
    {
        std::vector<std::string> serials;
        for (const auto& r : reports)
            serials.push_back(r.serial);
        return serials;
    }

    DrivenPollingClock clock;
    std::unique_ptr<NVTSUSBSettingsReader> reader;
    std::shared_ptr<RecordingHardwareObserver> recorder = std::make_shared<RecordingHardwareObserver>();
    std::vector<std::string> ids;
};

using Keys = std::vector<std::string>;

TEST_F(USBSettingsReader, KeysAndRecord)
{
    const Keys& all = NVTSNorvaneMicHardwareSettings::allKeys();
    ASSERT_EQ(all.size(), 19u);
    EXPECT_EQ(all.front(), "Microphone Gain");
    EXPECT_EQ(all[10], "Microphone Dial Function");
    EXPECT_EQ(all.back(), "Firmware is writing flash");

    NVTSNorvaneMicHardwareSettings a, b;
    EXPECT_TRUE(a == b);
    b.mMuteColor[2] = 1;  // colours count
    b.mMute = true;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(b.changedKeys(a), (Keys{"Microphone Mute", "XLR Mute Color"}));
    a.mGain = b.mGain = std::nan("");
    EXPECT_EQ(b.changedKeys(a).front(), "Microphone Gain");  // a NaN never equals

    NVTSNorvaneMicHardwareSettings h;
    h.mGeneralColor[0] = 255;
    h.mDialFunction = 1;
    const auto settings = h.GetMicrophoneSettings();
    EXPECT_EQ(settings->mGeneralColor, (NVTSMicrophoneColor{255, 0, 0}));
    EXPECT_EQ(settings->mGainReductionColor, (NVTSMicrophoneColor{255, 55, 0}));
    EXPECT_EQ(settings->mDialFunction, 1);
    EXPECT_EQ(settings->mXLRLowCutType, 0);
    EXPECT_FALSE(settings->mOutputMute);
}

TEST_F(USBSettingsReader, ReportsNewMicrophonesInFullThenOnlyChanges)
{
    SimulatedMicrophone& solo = connect(110, "SOLO1");
    reader->pollHardwareSettings();
    auto reports = recorder->take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].serial, "SOLO1");
    EXPECT_EQ(reports[0].keys, NVTSNorvaneMicHardwareSettings::allKeys());
    reader->pollHardwareSettings();
    EXPECT_TRUE(recorder->take().empty());

    solo.setLiveByte(1, 0x14);  // gain turned on the device: raw 5120
    reader->pollHardwareSettings();
    reports = recorder->take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].keys, Keys{"Microphone Gain"});
    EXPECT_DOUBLE_EQ(reports[0].settings.mGain, 0.5);

    solo.setLiveByte(4, 1);  // mute touched and gain turned in the same period
    solo.setLiveByte(1, 0x10);
    reader->pollHardwareSettings();
    reports = recorder->take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].keys, (Keys{"Microphone Gain", "Microphone Mute"}));

    reader->ClearLastReadSettings();
    reader->pollHardwareSettings();
    EXPECT_EQ(recorder->take().at(0).keys.size(), 19u);
}

TEST_F(USBSettingsReader, ColourChangesAreReported)
{
    SimulatedMicrophone& xlr = connect(125, "XLR1");
    reader->pollHardwareSettings();
    recorder->take();
    xlr.setLiveByte(16, 0x80);  // the mute colour's green
    reader->pollHardwareSettings();
    auto reports = recorder->take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].keys, Keys{"XLR Mute Color"});
    EXPECT_EQ(reports[0].settings.mMuteColor[1], 0x80);

    xlr.setLiveByte(4, 1);
    xlr.setLiveByte(15, 0x40);
    reader->pollHardwareSettings();
    EXPECT_EQ(recorder->take().at(0).keys, (Keys{"Microphone Mute", "XLR Mute Color"}));
}

TEST_F(USBSettingsReader, FailedReadsAndOneMicrophoneTimingOut)
{
    SimulatedMicrophone& a = connect(110, "A");
    SimulatedMicrophone& b = connect(112, "B");
    SimulatedMicrophone& c = connect(151, "C");
    reader->pollHardwareSettings();
    EXPECT_EQ(Serials(recorder->take()), (Keys{"A", "B", "C"}));

    b.injectFault(IOKitSimulation::MicrophoneFault::TimeOut);
    a.setLiveByte(4, 1);
    c.setLiveByte(4, 1);
    reader->pollHardwareSettings();
    auto reports = recorder->take();
    EXPECT_EQ(Serials(reports), (Keys{"A", "C"}));  // B is skipped this cycle, silently

    reader->pollHardwareSettings();  // B read again: reported in full
    reports = recorder->take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].serial, "B");
    EXPECT_EQ(reports[0].keys.size(), 19u);
}

TEST_F(USBSettingsReader, FirmwareUpdateModeIsNeverRead)
{
    SimulatedMicrophone& dfu = connect(111, "DFU1");
    reader->pollHardwareSettings();
    EXPECT_TRUE(recorder->take().empty());

    SimulatedMicrophone& solo = connect(110, "SOLO1");
    reader->pollHardwareSettings();
    EXPECT_EQ(Serials(recorder->take()), Keys{"SOLO1"});
    EXPECT_TRUE(SettingsRequests(dfu, false).empty());

    // Only the firmware-update device left: the last values are forgotten.
    solo.unplug();
    deliver();
    reader->pollHardwareSettings();
    plug(110, "SOLO1");
    reader->pollHardwareSettings();
    EXPECT_EQ(recorder->take().at(0).keys.size(), 19u);
    EXPECT_TRUE(SettingsRequests(dfu, false).empty());
}

TEST_F(USBSettingsReader, TwoIDsOfOneMicrophoneGiveOneReport)
{
    connect(110, "SOLO1");
    ids.push_back("USBAudio:Norvane:other:SOLO1:2");
    reader->SetConnectedNorvaneDevicesIDs(ids);
    EXPECT_EQ(reader->connectedMicrophones().size(), 2u);
    reader->pollHardwareSettings();
    EXPECT_EQ(recorder->take().size(), 1u);
    EXPECT_EQ(reader->microphoneForHardwareID("nothing"), nullptr);
    EXPECT_EQ(reader->GetSampleRate(HardwareID(110, "SOLO1")), 0u);
}

TEST_F(USBSettingsReader, ObserverList)
{
    auto second = std::make_shared<RecordingHardwareObserver>();
    reader->addObserver(recorder);  // listed already
    reader->addObserver(second);
    reader->addObserver(std::weak_ptr<NVTSNorvaneMicHardwareSettingsObserver>());
    NVTSNorvaneMicHardwareSettings settings;
    reader->notifyChangeForMicWithHardwareId("S", settings, {"Microphone Gain"});
    EXPECT_EQ(recorder->take().size(), 1u);
    EXPECT_EQ(second->take().size(), 1u);
    reader->removeObserver(recorder);
    {
        auto gone = std::make_shared<RecordingHardwareObserver>();
        reader->addObserver(gone);
    }
    reader->notifyChangeForMicWithHardwareId("S", settings, {"Microphone Gain"});
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_EQ(second->take().size(), 1u);
}

TEST_F(USBSettingsReader, PollingLoopRunsOneCyclePerPeriod)
{
    SimulatedMicrophone& solo = connect(110, "SOLO1");
    reader->StartPolling();
    clock.waitForCycles(1);  // the first cycle runs at once
    EXPECT_EQ(recorder->take().at(0).keys.size(), 19u);

    solo.setLiveByte(1, 0x14);
    clock.runCycle();
    EXPECT_EQ(recorder->take().at(0).keys, Keys{"Microphone Gain"});
    clock.runCycle();
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_EQ(clock.periods(), (std::vector<uint32_t>{200000, 200000, 200000}));

    // Stopped and started again: every key once more.
    clock.release();
    reader->StopPolling();
    reader.reset();
    DrivenPollingClock restarted;
    reader = std::make_unique<NVTSUSBSettingsReader>([&](uint32_t us) { restarted.sleep(us); });
    reader->SetUSBDeviceObserver(observer);
    reader->SetConnectedNorvaneDevicesIDs(ids);
    reader->addObserver(recorder);
    reader->StartPolling();
    restarted.waitForCycles(1);
    EXPECT_EQ(recorder->take().at(0).keys.size(), 19u);
    restarted.release();
    reader.reset();
}

// Without a microphone of ours the polling thread sleeps until one is set: no cycle, no wait.
TEST_F(USBSettingsReader, PollingWaitsForAMicrophone)
{
    reader->StartPolling();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(clock.periods().empty());

    connect(110, "SOLO1");
    clock.waitForCycles(1);
    EXPECT_EQ(recorder->take().at(0).keys.size(), 19u);

    // The list empties: once the cycle under way ends the thread sleeps again, however fast its
    // waits return.
    reader->SetConnectedNorvaneDevicesIDs({});
    clock.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const size_t cycles = clock.periods().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(clock.periods().size(), cycles);
    EXPECT_LE(cycles, 2u);
    reader->StopPolling();
}

// A microphone stays plugged in while its channel is removed and added back: it is reported in
// full again, whether the other channel kept the polling going or the list emptied and the polling
// thread waited meanwhile.
TEST_F(USBSettingsReader, AMicrophoneWhoseChannelIsRemovedAndAddedBackIsReportedInFull)
{
    SimulatedMicrophone& solo = connect(110, "SOLO1");
    connect(125, "XLR1");
    const std::vector<std::string> both = ids;
    reader->StartPolling();
    clock.waitForCycles(1);
    EXPECT_EQ(Serials(recorder->take()), (std::vector<std::string>{"SOLO1", "XLR1"}));

    reader->SetConnectedNorvaneDevicesIDs({both[1]});
    clock.runCycle();
    reader->SetConnectedNorvaneDevicesIDs(both);
    clock.runCycle();
    auto reports = recorder->take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].serial, "SOLO1");
    EXPECT_EQ(reports[0].keys, NVTSNorvaneMicHardwareSettings::allKeys());

    // No channel left: the thread waits without cycles. Meanwhile the gain is turned on the device.
    reader->SetConnectedNorvaneDevicesIDs({});
    const size_t next = clock.allowCycle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // lets it reach its wait
    EXPECT_EQ(clock.periods().size(), next - 1) << "a cycle ran without a microphone";
    solo.setLiveByte(1, 0x14);
    reader->SetConnectedNorvaneDevicesIDs(both);
    clock.waitForCycles(next);
    reports = recorder->take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Serials(reports), (std::vector<std::string>{"SOLO1", "XLR1"}));
    for (const auto& report : reports)
        EXPECT_EQ(report.keys, NVTSNorvaneMicHardwareSettings::allKeys()) << report.serial;
    EXPECT_DOUBLE_EQ(reports[0].settings.mGain, 0.5);
    clock.runCycle();
    EXPECT_TRUE(recorder->take().empty());
}

// StopPolling returns once the loop has left: the thread no longer touches the reader, which
// may then go, whatever else still holds it (the program's exit destroys its statics next).
TEST_F(USBSettingsReader, StopPollingReturnsOnceTheLoopHasLeft)
{
    connect(110, "SOLO1");
    std::atomic<bool> waitReturned{false};
    reader = std::make_unique<NVTSUSBSettingsReader>([&](uint32_t us) {
        clock.sleep(us);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        waitReturned = true;
    });
    reader->SetUSBDeviceObserver(observer);
    reader->SetConnectedNorvaneDevicesIDs(ids);
    reader->StartPolling();
    clock.waitForCycles(1);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        clock.release();
    });
    reader->StopPolling();
    EXPECT_TRUE(waitReturned) << "StopPolling returned while the loop was still in its wait";
    releaser.join();
}

// The writer on the GUI thread and the poll on its own thread share one microphone: a poll
// never lands between the writer's setters and its transfer, so the written image is whole.
TEST_F(USBSettingsReader, WriterAndReaderShareAMicrophoneSafely)
{
    SimulatedMicrophone& xlr = connect(125, "XLR1");
    NVTSUSBSettingsWriter writer(observer);
    reader->StartPolling();
    std::thread releaser([&] {
        for (int i = 0; i < 50; ++i)
            clock.runCycle();
        clock.release();
    });
    for (int i = 0; i < 50; ++i) {
        auto settings = std::make_shared<NVTSMicrophoneSettings>();
        settings->mMute = i % 2 == 1;
        settings->mGeneralColor = {i, i, i};
        ASSERT_TRUE(writer.WriteMicrophoneSettingsToUSBDevice(HardwareID(125, "XLR1"), settings, false));
        const auto live = xlr.settings(false);
        EXPECT_EQ(live[4], i % 2);
        EXPECT_EQ(live[24], i);
    }
    releaser.join();
    reader->StopPolling();
}

}  // namespace
