/*
 * Checks the USB device observer against simulated IOKit, run loop and main queue, so hot-plugging
 * is exercised without hardware. A test plugs simulated microphones, creates the observer with
 * start(), and passes each change on through deliver(), which first lets the observer hear of it
 * and then runs the callbacks it posted. The callbacks only raise two counters, which the tests
 * compare together with the observer's lists and lookups. The simulated bus and main queue outlive
 * a test, so the fixture empties both.
 */
#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSUSBMicrophone.h"

#include "core-foundation/CFRunLoop.h"
#include "dispatch/Simulation.h"
#include "iokit/MicrophoneAudioSimulation.h"
#include "iokit/Simulation.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using IOKitSimulation::SimulatedMicrophone;

class USBObserver : public ::testing::Test {
protected:
    void SetUp() override { DispatchSimulation::drainMainQueue(); }
    void TearDown() override
    {
        // The observer goes first, so the unplugging below has nobody to notify. The final drain
        // then uses up blocks already posted, while the counters still exist.
        observer.reset();
        devices.clear();
        IOKitSimulation::unplugAll();
        // NoIOKitPortNoList makes the main port fail; without this the failure would carry over
        // into later tests.
        IOKitSimulation::setMainPortResult(kIOReturnSuccess);
        DispatchSimulation::drainMainQueue();
    }

    void start()
    {
        observer = std::make_unique<NVTSDeviceObserverUSB>();
        observer->SetDFUMicrophonesChangedCallback([this] { ++dfuCalls; });
        observer->SetUnsupportedMicrophonesChangedCallback([this] { ++unsupportedCalls; });
    }
    // The notifications reach the observer on this thread's run loop; its callbacks on the main queue.
    void deliver()
    {
        // A zero timeout handles what is already pending and returns without waiting. It has to
        // precede the drain, because handling a notification is what posts the callbacks.
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        DispatchSimulation::drainMainQueue();
    }
    // The returned reference survives later calls: the vector owns pointers, so its growth does
    // not move the microphones. It ends with devices.clear().
    SimulatedMicrophone& plug(uint16_t productID, const std::string& serial, uint16_t bcd = 0x0120,
                              std::function<void(SimulatedMicrophone&)> prepare = nullptr)
    {
        // The third argument differs for each device held: 0x14100000 for the first, 0x14110000
        // for the second.
        auto d = std::make_unique<SimulatedMicrophone>(productID, serial, 0x14100000 + uint32_t(devices.size()) * 0x10000, bcd);
        // Runs before the device appears on the bus, so the observer never sees it half prepared.
        if (prepare)
            prepare(*d);
        d->plug();
        devices.push_back(std::move(d));
        deliver();
        return *devices.back();
    }

    std::vector<std::unique_ptr<SimulatedMicrophone>> devices;
    std::unique_ptr<NVTSDeviceObserverUSB> observer;
    int dfuCalls = 0;
    int unsupportedCalls = 0;
};

TEST_F(USBObserver, OneObjectPerMicrophoneAndNewObjectsOnEveryChange)
{
    plug(110, "SOLO1");  // before the observer: listed at construction
    // Counted with SOLO1 already plugged but no observer yet, so the comparison at the end covers
    // what the observer created.
    const int objectsBefore = IOKitSimulation::liveObjects();
    start();
    EXPECT_EQ(observer->GetIDsOfConnectedNorvaneMicrophones(), std::vector<std::string>{"SOLO1"});
    auto solo = observer->GetMicrophoneInterfaceWithHardwareID(IOKitSimulation::microphoneAudioUID(110, "SOLO1"));
    ASSERT_TRUE(solo);
    EXPECT_TRUE(solo->IsCirroSoloMic());
    EXPECT_EQ(solo->GetFirmwareVersion(), 0x0120);

    SimulatedMicrophone& studio = plug(112, "STUDIO1");
    EXPECT_EQ(observer->GetIDsOfConnectedNorvaneMicrophones(), (std::vector<std::string>{"SOLO1", "STUDIO1"}));
    // Holding the old object keeps its address from being reused, so a different pointer does mean
    // a new object.
    EXPECT_NE(observer->GetMicrophoneInterfaceWithHardwareID("USBAudio:Norvane:x:SOLO1:1"), solo);
    EXPECT_TRUE(observer->IsAnyAudioMicrophoneConnected());
    EXPECT_FALSE(observer->IsAnyDFUMicrophoneConnected());

    studio.unplug();
    deliver();
    EXPECT_EQ(observer->GetIDsOfConnectedNorvaneMicrophones(), std::vector<std::string>{"SOLO1"});
    EXPECT_EQ(dfuCalls + unsupportedCalls, 0);
    // This object comes from the first listing and is held by the test too, so it must go before
    // the count.
    solo.reset();
    observer.reset();
    EXPECT_EQ(IOKitSimulation::liveObjects(), objectsBefore);  // ports, iterators and interfaces released
}

TEST_F(USBObserver, DFUModeDevices)
{
    start();
    plug(110, "A");
    SimulatedMicrophone& dfu = plug(111, "B");
    EXPECT_EQ(dfuCalls, 1);
    plug(112, "C");  // the DFU state stays: nothing posted
    EXPECT_EQ(dfuCalls, 1);
    ASSERT_TRUE(observer->GetFirstDFUMicrophoneInterface());
    EXPECT_EQ(observer->GetFirstDFUMicrophoneInterface()->GetSerialNumber(), "B");
    dfu.unplug();
    deliver();
    // Leaving DFU state counts as a change just as entering it does: one call for each.
    EXPECT_EQ(dfuCalls, 2);
    EXPECT_FALSE(observer->GetFirstDFUMicrophoneInterface());

    // Only DFU-mode devices: a microphone, but no audio microphone.
    devices.clear();
    // Not delivered here; the next plug() delivers the removals along with the new arrival.
    IOKitSimulation::unplugAll();
    plug(167, "HUB");
    EXPECT_TRUE(observer->IsAnyMicrophoneConnected());
    EXPECT_FALSE(observer->IsAnyAudioMicrophoneConnected());
}

TEST_F(USBObserver, UnsupportedMicrophones)
{
    start();
    SimulatedMicrophone& pro = plug(114, "PRO");  // audio, no video, not in the role table
    EXPECT_EQ(unsupportedCalls, 1);
    EXPECT_FALSE(observer->IsAnyMicrophoneConnected());
    // An unsupported product is left out of the connected microphones but is still among the
    // observed IDs.
    const std::vector<int> ids = observer->getProductIDsToObserve();
    EXPECT_NE(std::find(ids.begin(), ids.end(), 114), ids.end());

    pro.unplug();
    deliver();
    EXPECT_EQ(unsupportedCalls, 2);

    plug(105, "X");  // never a microphone, audio interface or not
    // The added interface sets this device apart from PRO: with video beside its audio it is not
    // reported as an unsupported microphone.
    plug(200, "CAM", 0x100, [](SimulatedMicrophone& d) { d.device().interfaces.push_back({3, 0, 14, 1, 0, {}}); });
    EXPECT_EQ(unsupportedCalls, 2);
}

TEST_F(USBObserver, SerialNumbersMatchAsWholePieces)
{
    plug(110, "S12");
    plug(112, "ABCDEFGHIJKL--");  // legacy form
    plug(151, "", 0x100, [](SimulatedMicrophone& d) { d.device().serialNumberIndex = 0; });  // no serial
    start();
    EXPECT_EQ(observer->GetIDsOfConnectedNorvaneMicrophones(),
              (std::vector<std::string>{"S12", "ABCDEFGHIJKL", ""}));
    // S1 is the start of S12 and S123 extends it, so a plain substring or prefix search would find
    // the wrong microphone.
    EXPECT_FALSE(observer->GetMicrophoneInterfaceWithHardwareID("x:Norvane:y:S1:1"));
    ASSERT_TRUE(observer->GetMicrophoneInterfaceWithHardwareID("x:Norvane:y:S12:1"));
    EXPECT_EQ(observer->GetMicrophoneInterfaceWithHardwareID("x:Norvane:y:S12:1")->GetSerialNumber(), "S12");
    EXPECT_FALSE(observer->GetMicrophoneInterfaceWithHardwareID("x:Norvane:y:S123:1"));
    EXPECT_EQ(observer->GetMicrophoneInterfaceWithHardwareID("x:Norvane:y:ABCDEFGHIJKL:1")->GetDeviceID().productID, 112);
    EXPECT_FALSE(observer->GetMicrophoneInterfaceWithHardwareID("x:Norvane:y::1"));  // the empty serial matches nothing

    EXPECT_EQ(NVTSDeviceObserverUSBBase::RestoreLegacySerialNumber("ABCDEFGHIJKL--"), "ABCDEFGHIJKL");
    // Only twelve characters followed by two dashes are shortened. These have eleven or thirteen
    // before the dashes, the right total length of fourteen but a single dash, or nothing at all.
    for (const char* kept : {"ABCDEFGHIJK--", "ABCDEFGHIJKLM--", "ABCDEFGHIJKLM-", ""})
        EXPECT_EQ(NVTSDeviceObserverUSBBase::RestoreLegacySerialNumber(kept), kept);
}

TEST_F(USBObserver, KeptBytesSurviveARebuild)
{
    // Sixteen different values, 0x30 to 0x3F, so a byte that is zeroed or moved shows up in the
    // comparison.
    std::vector<uint8_t> live(16);
    for (size_t i = 0; i < live.size(); ++i)
        live[i] = uint8_t(0x30 + i);
    SimulatedMicrophone& solo = plug(110, "SOLO1", 0x0120, [&](SimulatedMicrophone& d) { d.setSettings(false, live); });
    start();
    auto first = observer->GetMicrophoneInterfaceWithHardwareID("USBAudio:Norvane:Norvane Cirro Solo:SOLO1:1");
    ASSERT_TRUE(first);
    int n = 0;
    ASSERT_EQ(first->ReadMicrophoneConfiguration(n), NVAVResult::Ok);
    // Set on the object and not written by the test, so after the rebuild the value can only come
    // from state carried over to the new object.
    first->SetMicrophoneMute(true);
    first.reset();

    plug(112, "OTHER");  // any change lists every device again
    auto second = observer->GetMicrophoneInterfaceWithHardwareID("USBAudio:Norvane:Norvane Cirro Solo:SOLO1:1");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->GetMicrophoneMute());
    ASSERT_EQ(second->WriteMicrophoneConfiguration(false), NVAVResult::Ok);
    std::vector<uint8_t> expected = live;
    // Byte 4 is the mute: 0x34 becomes 1, and the other fifteen bytes must equal what was read
    // through the first object.
    expected[4] = 1;
    EXPECT_EQ(solo.settings(false), expected);  // bytes 2 and 3 went back as they were read
}

TEST_F(USBObserver, NoIOKitPortNoList)
{
    plug(110, "SOLO1");
    // Has to be set before start(), since construction is when the plugged SOLO1 would be listed.
    IOKitSimulation::setMainPortResult(kIOReturnError);
    start();
    EXPECT_FALSE(observer->IsAnyMicrophoneConnected());
    EXPECT_EQ(observer->ArmDeviceNotifications(), NVAVResult::ErrUnknown);
}

TEST_F(USBObserver, CallbacksPostedBeforeTheObserverWentDoNotRun)
{
    start();
    // Plugged by hand because plug() would also drain the main queue and run the callback too
    // early.
    auto d = std::make_unique<SimulatedMicrophone>(111, "B", 0x14700000);
    d->plug();
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);  // posted, not yet run
    // Destroyed between posting and draining, so the block still runs but must not call back into
    // the test.
    observer.reset();
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(dfuCalls, 0);
}

TEST_F(USBObserver, WithTheAudioDevice)
{
    start();
    IOKitSimulation::PluggedMicrophone m = IOKitSimulation::plugMicrophoneWithAudioDevice(125, "XLR7", 0x14500000);
    deliver();
    EXPECT_EQ(m.uid, "USBAudio:Norvane:Norvane Cirro Interface:XLR7:1");
    EXPECT_EQ(NVTSUSBMicrophone::GetSerialNumberFromHardwareID(m.uid), "XLR7");
    auto mic = observer->GetMicrophoneInterfaceWithHardwareID(m.uid);
    ASSERT_TRUE(mic);
    EXPECT_TRUE(mic->IsCirroInterface());
    EXPECT_EQ(mic->GetSettingsSize(), 34u);
    // This microphone is held in m rather than in devices, and is taken away together with its
    // audio device.
    IOKitSimulation::unplugMicrophoneWithAudioDevice(m);
    deliver();
    EXPECT_FALSE(observer->IsAnyMicrophoneConnected());
}

}  // namespace
