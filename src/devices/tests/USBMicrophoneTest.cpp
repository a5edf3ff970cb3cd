/*
 * Checks a USB microphone object against a simulated device that logs the control requests it
 * gets. The object holds its settings as a byte image: setters change the image, reads fill it
 * from the device, and writes send it either live or to be stored. Tests therefore compare the
 * image, the device's live and stored settings (false and true in the calls), and the request log.
 * Conversion and model tests need no device and work on the image alone. Plugged devices live in
 * simulation state shared by the process, so they have to be unplugged after each test.
 */
#include "devices/NVTSUSBMicrophone.h"

#include "device-support/tests/LogCapture.h"
#include "iokit/Simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <thread>

namespace {

using IOKitSimulation::ControlRequest;
using IOKitSimulation::MicrophoneFault;
using IOKitSimulation::SimulatedMicrophone;

// The vendor id that the model checks accept. With another one, product 125 is no longer taken for
// that model.
constexpr uint16_t kVendor = 0x4E56;

// One simulated device and the object that talks to it. Members are destroyed in reverse order, so
// the object goes before its device.
struct Plugged {
    std::unique_ptr<SimulatedMicrophone> device;
    std::shared_ptr<NVTSUSBMicrophone> mic;
};

class USBMicrophone : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Drops the microphone objects and their devices first, then clears whatever the
        // simulation still has plugged.
        plugged.clear();
        IOKitSimulation::unplugAll();
    }

    // Plugs a device and makes its object, as the observer does.
    Plugged& plug(uint16_t productID, uint16_t bcd = 0x0130, const std::string& serial = "S1",
                  std::function<void(SimulatedMicrophone&)> prepare = nullptr)
    {
        // Each device of a test gets its own location, by which its object is matched to it:
        // 0x14100000, then 0x14110000, and so on.
        const uint32_t location = 0x14100000 + uint32_t(plugged.size()) * 0x10000;
        auto device = std::make_unique<SimulatedMicrophone>(productID, serial, location, bcd);
        // Runs before plugging, so that settings, failures or a wrapped handler are in place by
        // the time the object first looks at the device.
        if (prepare)
            prepare(*device);
        device->plug();
        auto mic = std::make_shared<NVTSUSBMicrophone>(NVAVDeviceID1{kNVAVBusKindUSB, kVendor, productID, location},
                                                       serial, bcd, nullptr);
        plugged.push_back({std::move(device), std::move(mic)});
        // The reference points into a vector, which may move its elements when it grows: use it
        // only until the next call of plug().
        return plugged.back();
    }

    // Returns a copy, so it can serve as a "before" state while the image itself goes on changing.
    static std::vector<uint8_t> image(NVTSUSBMicrophoneBase& mic)
    {
        return {mic.GetSettingsBuffer(), mic.GetSettingsBuffer() + mic.GetSettingsSize()};
    }
    // Distinct bytes make a shifted or swapped byte visible. With seed 3 they run 3, 10, 17 and so
    // on, and no value repeats within the 34 bytes of the longest layout.
    static std::vector<uint8_t> pattern(size_t size, uint8_t seed)
    {
        std::vector<uint8_t> p(size);
        for (size_t i = 0; i < size; ++i)
            p[i] = uint8_t(seed + 7 * i);
        return p;
    }
    // The settings requests (class requests) of the log, as (type, request, wValue, wLength).
    static std::vector<std::tuple<int, int, int, int>> wire(const std::vector<ControlRequest>& log)
    {
        std::vector<std::tuple<int, int, int, int>> out;
        for (const auto& r : log) {
            // These two bits give the request type, and zero means a standard USB request. 0xA1
            // and 0x21 both leave 0x20, a class request, and are kept.
            if ((r.bmRequestType & 0x60) == 0)
                continue;
            // Index and timeouts are checked here rather than returned, so every test that calls
            // wire() checks them too.
            EXPECT_EQ(r.wIndex, 0x3300);
            EXPECT_EQ(r.noDataTimeout, 500u);
            EXPECT_EQ(r.completionTimeout, 500u);
            out.emplace_back(r.bmRequestType, r.bRequest, r.wValue, r.wLength);
        }
        return out;
    }

    std::vector<Plugged> plugged;
};

using W = std::vector<std::tuple<int, int, int, int>>;

TEST_F(USBMicrophone, RequestsOnTheWire)
{
    Plugged& solo = plug(110);
    int n = 0;
    EXPECT_EQ(solo.mic->ReadMicrophoneConfiguration(n), NVAVResult::Ok);
    // The read reports the number of bytes it got, which is the full image of this model.
    EXPECT_EQ(n, 16);
    EXPECT_EQ(solo.mic->WriteMicrophoneConfiguration(false), NVAVResult::Ok);
    EXPECT_EQ(solo.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);
    // 0xA1 is device to host and 0x21 host to device. The third number is 0 for the live settings
    // and 2 for the stored ones, the fourth is the length.
    EXPECT_EQ(wire(solo.device->requests()), (W{{0xA1, 0x85, 0, 16}, {0x21, 0x05, 0, 16}, {0x21, 0x05, 2, 16}}));

    Plugged& pro = plug(114);
    EXPECT_EQ(pro.mic->ReadMicrophoneConfiguration(n), NVAVResult::Ok);
    EXPECT_EQ(pro.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);
    // This model uses request 3 in both directions, and its image is shorter: 13 bytes.
    EXPECT_EQ(wire(pro.device->requests()), (W{{0xA1, 3, 0, 13}, {0x21, 3, 2, 13}}));
}

TEST_F(USBMicrophone, LayoutsRoundTripByteForByte)
{
    // Size depends on firmware as well as model: product 125 has 29 bytes at 0x012F and 34 from
    // 0x0130.
    const struct {
        uint16_t productID, bcd;
        uint32_t size;
    } cases[] = {{114, 0x0130, 13}, {110, 0x0110, 16}, {151, 0x0100, 16}, {152, 0x0100, 19},
                 {125, 0x012F, 29}, {125, 0x0130, 34}, {166, 0x0130, 34}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productID);
        SCOPED_TRACE(c.bcd);
        const std::vector<uint8_t> p = pattern(c.size, uint8_t(c.productID));
        // Live and stored settings start out equal, because product 125 loads the stored ones on
        // its first read. This way the image must equal the pattern for every model.
        Plugged& m = plug(c.productID, c.bcd, "S1", [&](SimulatedMicrophone& d) {
            d.setSettings(false, p);
            d.setSettings(true, p);
        });
        ASSERT_EQ(m.mic->GetSettingsSize(), c.size);
        int n = 0;
        ASSERT_EQ(m.mic->ReadMicrophoneConfiguration(n), NVAVResult::Ok);
        EXPECT_EQ(image(*m.mic), p);  // device to image

        std::vector<uint8_t> changed = p;
        for (auto& b : changed)
            b ^= 0x5A;
        std::copy(changed.begin(), changed.end(), m.mic->GetSettingsBuffer());
        // Marks the first write as done. Otherwise product 152 would fetch the brightness from the
        // device on this write and replace two of the changed bytes.
        m.mic->SetInitialSettingsWritten(true);
        ASSERT_EQ(m.mic->WriteMicrophoneConfiguration(false), NVAVResult::Ok);
        EXPECT_EQ(m.device->settings(false), changed);  // image to device, live
        ASSERT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);
        if (c.productID == 152)
            changed[18] = 0;  // a persistent write clears "writing flash"
        EXPECT_EQ(m.device->settings(true), changed);  // and stored
    }
}

TEST_F(USBMicrophone, NormalisedValuesByModel)
{
    // No device needed: the conversions work on the images.
    NVTSUSBMicrophone solo({kNVAVBusKindUSB, kVendor, 110, 1}, "A", 0x120, nullptr);
    NVTSUSBMicrophone mini({kNVAVBusKindUSB, kVendor, 152, 2}, "B", 0x100, nullptr);
    NVTSUSBMicrophone hub({kNVAVBusKindUSB, kVendor, 166, 3}, "C", 0x130, nullptr);
    NVTSUSBMicrophone interface({kNVAVBusKindUSB, kVendor, 125, 4}, "D", 0x130, nullptr);
    NVTSUSBMicrophone pro({kNVAVBusKindUSB, kVendor, 114, 5}, "E", 0x130, nullptr);
    NVTSUSBMicrophone cast({kNVAVBusKindUSB, kVendor, 151, 6}, "F", 0x100, nullptr);
    // Nothing is plugged at these locations, yet the objects can be built and their images used.
    EXPECT_FALSE(solo.IsMicrophoneConnected());

    // Gain is linear up to a top value that depends on the model: 0.5 on product 110 gives 0.5 *
    // 10240 = 5120. Rows run in order, and the checks after the loop build on the last value set
    // for each object.
    const struct {
        NVTSUSBMicrophoneBase* mic;
        double gain;
        int16_t raw;
    } gains[] = {{&solo, 1.0, 10240}, {&mini, 1.0, 7680}, {&hub, 1.0, 19200},
                 {&solo, 2.0, 10240}, {&hub, -0.5, 0},  // out of range: held to 0..1
                 {&solo, 0.5, 5120}};
    for (const auto& g : gains) {
        g.mic->SetMicrophoneGain(g.gain);
        EXPECT_EQ(g.mic->GetMicrophoneGainRaw(), g.raw) << g.gain;
    }
    EXPECT_EQ(solo.GetMicrophoneGain(), 0.5);
    // The -0.5 row left this image at 0, and the NaN must not change it.
    hub.SetMicrophoneGain(std::numeric_limits<double>::quiet_NaN());  // ignored
    EXPECT_EQ(hub.GetMicrophoneGainRaw(), 0);

    // Volume curves differ by model: 0.5 gives -3008, -7680 and -7834 on three of them. Raw values
    // end at 0 for full volume, so 1.5 is held to 1.0 and stored as 0.
    const struct {
        NVTSUSBMicrophoneBase* mic;
        double volume;
        int16_t raw;
    } volumes[] = {{&solo, 0.5, -3008}, {&solo, 1.0 / 13, -13824}, {&pro, 0.5, -7680}, {&cast, 0.04, -11049},
                   {&cast, 1.5, 0},     {&interface, 0.02, -15206}, {&interface, 0.5, -7834}};
    for (const auto& v : volumes) {
        v.mic->SetMicrophoneOutputVolume(v.volume);
        EXPECT_EQ(v.mic->GetMicrophoneVolumeRaw(), v.raw) << v.volume;
    }
    // The way back, from raw bytes to volume. Pairs such as -13824 and 1/13 are in both tables,
    // and a raw value above 0 reads as 1.0.
    const struct {
        NVTSUSBMicrophoneBase* mic;
        int16_t raw;
        double volume;
    } reads[] = {{&pro, -7680, 0.5},      {&cast, -12546, 0.0334}, {&cast, -12000, 0.0501},
                 {&cast, 5, 1.0},         {&interface, -15206, 0.02}, {&interface, -768, 0.96},
                 {&solo, -13824, 1.0 / 13}};
    for (const auto& r : reads) {
        uint8_t* b = r.mic->GetSettingsBuffer();
        // Product 125 keeps the volume at bytes 9 and 10, the others used here at 7 and 8.
        const int at = r.mic == &interface ? 9 : 7;
        // Low byte first. Going through uint16_t keeps the bit pattern of a negative value: -7680
        // is 0xE200, stored as 0x00 and then 0xE2.
        b[at] = uint8_t(uint16_t(r.raw) & 0xFF);
        b[at + 1] = uint8_t(uint16_t(r.raw) >> 8);
        EXPECT_NEAR(r.mic->GetMicrophoneOutputVolume(), r.volume, 1e-6) << r.raw;
    }

    // This scale runs backwards: full volume is stored as 0 and silence as 25600, which is 0x6400,
    // or 0x00 and 0x64 in bytes 10 and 11.
    solo.SetMicrophoneDirectMonitorVolume(1.0);
    EXPECT_EQ(solo.GetSettingsBuffer()[10] | solo.GetSettingsBuffer()[11] << 8, 0);
    solo.SetMicrophoneDirectMonitorVolume(0.0);
    EXPECT_EQ(solo.GetSettingsBuffer()[10] | solo.GetSettingsBuffer()[11] << 8, 25600);
    EXPECT_EQ(solo.GetMicrophoneDirectMonitorVolume(), 0.0);
    // Polarization is stored in percent, so 0.37 becomes 37, and 7 is held to 1.0 and becomes 100.
    pro.SetMicrophonePolarization(0.37);
    EXPECT_EQ(pro.GetSettingsBuffer()[12], 37);
    pro.SetMicrophonePolarization(7);
    EXPECT_EQ(pro.GetSettingsBuffer()[12], 100);
}

TEST_F(USBMicrophone, ModelsAndOptionalSettings)
{
    // Repeated products show where firmware matters: 110 has the gain lock at 0x110 but not at
    // 0x100, and 125 gains two settings between 0x12F and 0x130. A name of "Unknown" does not rule
    // features out, as 167 shows.
    const struct {
        uint16_t productID;
        int64_t firmware;
        const char* name;
        bool dfu, gainLock, volumeSelect, ledFlip, grLed, lowImpedance;
    } cases[] = {
        {110, 0x110, "Cirro Solo", false, true, true, false, false, false},
        {110, 0x100, "Cirro Solo", false, false, false, false, false, false},
        {113, 0x110, "Cirro Studio", true, true, false, true, false, false},
        {114, 0x100, "Unknown", false, false, false, false, false, false},
        {125, 0x130, "Cirro Interface", false, true, false, false, true, true},
        {125, 0x12F, "Cirro Interface", false, true, false, false, false, false},
        {166, 0x130, "Cirro Hub", false, true, false, false, false, true},
        {167, 0x100, "Unknown", true, true, false, false, false, false},
        {151, 0x100, "Cirro Cast", false, true, false, true, false, false},
        {180, 0x100, "Unknown", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productID);
        NVTSUSBMicrophone m({kNVAVBusKindUSB, kVendor, c.productID, 9}, "X", c.firmware, nullptr);
        EXPECT_EQ(m.GetMicrophoneModelName(), c.name);
        EXPECT_EQ(m.IsDFUInterface(), c.dfu);
        EXPECT_EQ(m.HasMicrophoneGainLock(), c.gainLock);
        EXPECT_EQ(m.HasMicrophoneVolumeSelect(), c.volumeSelect);
        EXPECT_EQ(m.HasMicrophoneLEDFlip(), c.ledFlip);
        EXPECT_EQ(m.HasGainReductionLed(), c.grLed);
        EXPECT_EQ(m.HasHeadphoneLowImpedance(), c.lowImpedance);
    }
    // The Mk2 check is separate from the general one: product 180 passes the first and fails the
    // second.
    EXPECT_TRUE(NVTSUSBMicrophoneBase::IsCirroDeviceID_Mk2({kNVAVBusKindUSB, kVendor, 180, 0}));
    EXPECT_FALSE(NVTSUSBMicrophoneBase::IsCirroDeviceID({kNVAVBusKindUSB, kVendor, 180, 0}));
    NVTSUSBMicrophone other({kNVAVBusKindUSB, 0x1234, 125, 9}, "X", 0x130, nullptr);
    EXPECT_FALSE(other.IsCirroInterface());
    // The product number alone does not choose the layout. With a foreign vendor id this object
    // gets 16 bytes instead of 34.
    EXPECT_EQ(other.GetSettingsSize(), 16u);
    NVTSUSBMicrophone soloDfu({kNVAVBusKindUSB, kVendor, 111, 9}, "X", 0x100, nullptr);
    EXPECT_EQ(soloDfu.GetSupportedSampleRates(), std::vector<int>{48000});

    // The gain-reduction colour: written at any firmware, read only from 1.3 on.
    NVTSUSBMicrophone old({kNVAVBusKindUSB, kVendor, 125, 9}, "X", 0x12F, nullptr);
    old.SetMicrophoneLEDColorGrXLR(1, 2, 3);
    // The 9s are markers: a sum of 27 afterwards means that the getter left all three outputs
    // alone.
    uint8_t r = 9, g = 9, b = 9;
    old.GetMicrophoneLEDColorGrXLR(r, g, b);
    EXPECT_EQ(r + g + b, 27);
    // This firmware transfers 29 bytes, 0 to 28, so byte 29 lies just past them. The buffer has to
    // be larger than GetSettingsSize() for this setter.
    EXPECT_EQ(old.GetSettingsBuffer()[29], 1);
    // Low-cut type: 2 then 1 leaves bytes 7 and 8 at 1 and 0.
    old.SetMicrophoneLowCutXLR(2);
    old.SetMicrophoneLowCutXLR(1);
    EXPECT_EQ(old.GetSettingsBuffer()[7], 1);
    EXPECT_EQ(old.GetSettingsBuffer()[8], 0);
    old.SetMicrophoneLowCutXLR(0);
    EXPECT_EQ(old.GetMicrophoneLowCutXLR(), 0);
    // The type is spread over two bytes: after type 0, a 2 in byte 8 alone reads back as type 4.
    old.GetSettingsBuffer()[8] = 2;
    EXPECT_EQ(old.GetMicrophoneLowCutXLR(), 4);
}

TEST_F(USBMicrophone, InterfaceFirstReadMakesStoredSettingsLive)
{
    const std::vector<uint8_t> stored = pattern(34, 3);
    Plugged& m = plug(125, 0x130, "S1", [&](SimulatedMicrophone& d) { d.setSettings(true, stored); });
    int n = 0;
    ASSERT_EQ(m.mic->ReadMicrophoneConfiguration(n), NVAVResult::Ok);
    // One call makes three requests: it reads the stored settings, writes them as the live ones,
    // and reads the live ones back into the image.
    EXPECT_EQ(wire(m.device->requests()), (W{{0xA1, 0x85, 2, 34}, {0x21, 0x05, 0, 34}, {0xA1, 0x85, 0, 34}}));
    EXPECT_EQ(m.device->settings(false), stored);
    EXPECT_EQ(image(*m.mic), stored);
    // The device stays open once the read is over.
    EXPECT_TRUE(IOKitSimulation::isOpen(m.device->entryID()));
}

TEST_F(USBMicrophone, PersistentWriteSkippedOnlyForTheStoredImage)
{
    Plugged& m = plug(110, 0x120);
    m.mic->SetMicrophoneGain(0.25);
    EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);
    EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::OkNoDataChanged);  // equal image
    // The skipped write reported success but sent nothing, so the device has counted one write.
    EXPECT_EQ(m.device->settingsWrites(), 1);
    m.mic->SetMicrophoneGain(0.75);
    EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);  // changed image
    EXPECT_EQ(m.device->settingsWrites(), 2);
    // Byte 1 is the high byte of the gain: 0.75 * 10240 = 7680, and 7680 >> 8 is 30.
    EXPECT_EQ(m.device->settings(true)[1], 7680 >> 8);
    // A live write between two persistent ones makes the next one go out again.
    EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(false), NVAVResult::Ok);
    EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);
    // Live writes are counted as well: two so far, one live and one persistent make 4, although
    // the image did not change in between.
    EXPECT_EQ(m.device->settingsWrites(), 4);
}

TEST_F(USBMicrophone, MiniFirstWriteTakesTheDeviceBrightness)
{
    std::vector<uint8_t> live(19, 0);
    // Bytes 16 and 17 hold the brightness, and byte 18 is the flag that a persistent write clears.
    live[16] = live[17] = 200;
    live[18] = 1;
    Plugged& m = plug(152, 0x100, "S1", [&](SimulatedMicrophone& d) { d.setSettings(false, live); });
    // This value is meant to lose: the first write takes over the 200 that the device has.
    m.mic->SetLedBrightness(10);
    m.mic->GetSettingsBuffer()[18] = 1;
    EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);
    // A single persistent write makes three requests the first time: read the live settings, write
    // them live with the image's other values, then store them.
    EXPECT_EQ(wire(m.device->requests()), (W{{0xA1, 0x85, 0, 19}, {0x21, 0x05, 0, 19}, {0x21, 0x05, 2, 19}}));
    EXPECT_EQ(m.mic->GetLedBrightness(), 200);
    EXPECT_EQ(m.device->settings(true)[16], 200);
    EXPECT_EQ(m.device->settings(true)[18], 0);
    m.device->clearRequests();
    m.mic->SetLedBrightness(0x1FF);  // the low byte
    EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(false), NVAVResult::Ok);
    // The first write is done, so nothing is read beforehand and the brightness set here is kept.
    EXPECT_EQ(wire(m.device->requests()), (W{{0x21, 0x05, 0, 19}}));
    EXPECT_EQ(m.device->settings(false)[17], 0xFF);
}

TEST_F(USBMicrophone, AllLEDsOffAndOnAroundAGainChange)
{
    std::vector<uint8_t> stored(34, 0);
    // Gives each LED byte its own value, 115 to 126, so that a byte restored to the wrong place is
    // noticed.
    for (int i = 15; i <= 26; ++i)
        stored[size_t(i)] = uint8_t(100 + i);
    stored[0] = 0x10;  // a stored gain the switch back on must not bring back
    Plugged& m = plug(125, 0x130, "S1", [&](SimulatedMicrophone& d) { d.setSettings(true, stored); });
    int n = 0;
    ASSERT_EQ(m.mic->ReadMicrophoneConfiguration(n), NVAVResult::Ok);
    m.mic->SetMicrophoneAllLEDOff(true);
    // The pointer is used again after the LEDs are back on, so the image buffer has to stay where
    // it is.
    const uint8_t* b = m.mic->GetSettingsBuffer();
    EXPECT_EQ(b[15], 0);
    // Bytes 16 and 17 lie inside the LED range but keep their values when all LEDs go off.
    EXPECT_EQ(b[16], 116);
    EXPECT_EQ(b[17], 117);
    for (int i = 18; i <= 26; ++i)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_TRUE(m.mic->GetMicrophoneAllLEDOff());

    m.device->clearRequests();
    EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);  // goes out live
    EXPECT_EQ(wire(m.device->requests()), (W{{0x21, 0x05, 0, 34}}));
    // Storing the zeroed bytes would lose the colours needed for switching back on, so the stored
    // settings must be untouched.
    EXPECT_EQ(m.device->settings(true), stored);

    m.mic->SetMicrophoneGain(0.5);
    m.device->clearRequests();
    m.mic->SetMicrophoneAllLEDOff(false);
    // Switching on only reads the stored settings. The image gets its LED bytes from them, and
    // nothing is written yet.
    EXPECT_EQ(wire(m.device->requests()), (W{{0xA1, 0x85, 2, 34}}));
    for (int i = 15; i <= 26; ++i)
        EXPECT_EQ(b[i], 100 + i) << i;
    // 0.5 * 19200 = 9600. Copying the whole stored image would have put the old gain back.
    EXPECT_EQ(m.mic->GetMicrophoneGainRaw(), 9600);  // the change made while off stays
    EXPECT_FALSE(m.mic->GetMicrophoneAllLEDOff());
    EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);
    // With the LEDs on, a persistent write goes to the stored settings again. The log still begins
    // with the read from above, so the last entry is checked.
    EXPECT_EQ(wire(m.device->requests()).back(), std::make_tuple(0x21, 0x05, 2, 34));
}

TEST_F(USBMicrophone, FaultsFailAndLeaveTheImages)
{
    const struct {
        const char* name;
        MicrophoneFault fault;
    } faults[] = {{"time-out", MicrophoneFault::TimeOut},
                  {"short transfer", MicrophoneFault::ShortTransfer},
                  {"stall", MicrophoneFault::Stall}};
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> onDevice = pattern(16, 40);
        Plugged& m = plug(110, 0x120, "S1", [&](SimulatedMicrophone& d) { d.setSettings(false, onDevice); });
        m.mic->SetMicrophoneGain(0.5);
        const std::vector<uint8_t> before = image(*m.mic);
        m.device->injectFault(f.fault);
        int n = 0;
        EXPECT_EQ(m.mic->ReadMicrophoneConfiguration(n), NVAVResult::ErrNoData);
        EXPECT_EQ(image(*m.mic), before);
        // An injected fault is used up by one request, so the write needs its own. For the same
        // reason the second write below succeeds without any clean-up.
        m.device->injectFault(f.fault);
        EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::ErrNoData);
        // Neither set of settings may have changed on the device: the live ones keep the pattern,
        // the stored ones are still zero.
        EXPECT_EQ(m.device->settings(false), onDevice);
        EXPECT_EQ(m.device->settings(true), std::vector<uint8_t>(16, 0));
        // A failed write is no written settings: the next persistent write still goes out.
        EXPECT_FALSE(m.mic->GetInitialSettingsWritten());
        EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);
        EXPECT_EQ(m.device->settings(true), before);
    }

    Plugged& locked = plug(112, 0x120, "S2", [](SimulatedMicrophone& d) {
        // Set before plugging, so that even the first attempt to open the device is refused.
        d.device().failures["USBDeviceOpen"] = kIOReturnExclusiveAccess;
    });
    locked.mic->SetMicrophoneGain(1.0);
    const std::vector<uint8_t> before = image(*locked.mic);
    int n = 0;
    EXPECT_EQ(locked.mic->ReadMicrophoneConfiguration(n), NVAVResult::ErrNoData);
    EXPECT_EQ(locked.mic->WriteMicrophoneConfiguration(false), NVAVResult::ErrNoData);
    EXPECT_EQ(image(*locked.mic), before);
    // When opening fails, no request may reach the device.
    EXPECT_TRUE(locked.device->requests().empty());
    // The next request tries to open again.
    IOKitSimulation::setDeviceFailure(locked.device->entryID(), "USBDeviceOpen", kIOReturnSuccess);
    EXPECT_EQ(locked.mic->WriteMicrophoneConfiguration(false), NVAVResult::Ok);

    // Product 111 is refused even though it is plugged and can be opened, and nothing is sent to
    // it.
    Plugged& dfu = plug(111, 0x100, "S3");
    EXPECT_EQ(dfu.mic->ReadMicrophoneConfiguration(n), NVAVResult::ErrNoData);
    EXPECT_EQ(dfu.mic->WriteMicrophoneConfiguration(false), NVAVResult::ErrNoData);
    EXPECT_TRUE(dfu.device->requests().empty());

    // No device exists at this location, which gives a different error from one that is there but
    // does not answer.
    NVTSUSBMicrophone gone({kNVAVBusKindUSB, kVendor, 110, 0x7700}, "G", 0x120, nullptr);
    EXPECT_EQ(gone.ReadMicrophoneConfiguration(n), NVAVResult::ErrNotInitialized);
    EXPECT_EQ(gone.WriteMicrophoneConfiguration(true), NVAVResult::ErrNotInitialized);
    EXPECT_EQ(gone.TransferConfiguration(gone.GetSettingsBuffer(), 16, 0, false), -1);
}

TEST_F(USBMicrophone, TransfersRunUnderTheSettingsLock)
{
    // Stays null until plug() has returned, so requests made while the object is being built are
    // not counted.
    std::shared_ptr<NVTSUSBMicrophone>* slot = nullptr;
    int transfers = 0, lockedElsewhere = 0;
    Plugged& m = plug(110, 0x120, "S1", [&](SimulatedMicrophone& d) {
        // The original handler is kept by value and called at the end, so the device answers as
        // usual.
        auto inner = d.device().handler;
        d.device().handler = [&, inner](const ControlRequest& r) {
            if (slot != nullptr && *slot) {
                ++transfers;
                // Another thread (the poller, the writer) cannot get at the image meanwhile.
                std::thread other([&] {
                    // The attempt has to come from a second thread: on the thread that holds the
                    // lock, a recursive mutex would grant it and a plain one leaves the result
                    // undefined.
                    if ((*slot)->GetSettingsLock().try_lock())
                        (*slot)->GetSettingsLock().unlock();
                    else
                        ++lockedElsewhere;
                });
                // Joining here means that the counter is final before the transfer continues, so
                // it needs no lock of its own.
                other.join();
            }
            return inner(r);
        };
    });
    slot = &m.mic;
    int n = 0;
    EXPECT_EQ(m.mic->ReadMicrophoneConfiguration(n), NVAVResult::Ok);
    EXPECT_EQ(m.mic->WriteMicrophoneConfiguration(true), NVAVResult::Ok);
    // One read and one persistent write. Both transfers must have found the lock taken.
    EXPECT_EQ(transfers, 2);
    EXPECT_EQ(lockedElsewhere, 2);
}

// Captures the log, which the other fixture does not. It has no plug() and no clean-up of devices,
// so the test does both by hand.
class USBMicrophoneLog : public LogCapture {};

TEST_F(USBMicrophoneLog, FirmwareAndRefusals)
{
    {
        // Each hex digit of the firmware number is one part of the version: 0x123 is logged as
        // 1.2.3. A value of -1 is reported as invalid, with the raw number.
        NVTSUSBMicrophone known({kNVAVBusKindUSB, kVendor, 110, 0x7100}, "S9", 0x123, nullptr);
        NVTSUSBMicrophone unknown({kNVAVBusKindUSB, kVendor, 152, 0x7200}, "S8", -1, nullptr);
        EXPECT_EQ(known.TransferConfiguration(known.GetSettingsBuffer(), 16, 0, false), -1);
    }
    EXPECT_TRUE(has("Found Norvane Cirro device: type: \"Cirro Solo\"; serial number: \"S9\"; firmware version: 1.2.3", 2));
    EXPECT_TRUE(has("Found Norvane Cirro device: type: \"Cirro Mini\"; serial number: \"S8\"; firmware version invalid, raw number = -1", 2));
    EXPECT_TRUE(has("deviceInterface is nil", 0));

    SimulatedMicrophone device(113, "D1", 0x7300, 0x100);
    device.plug();
    {
        NVTSUSBMicrophone dfu({kNVAVBusKindUSB, kVendor, 113, 0x7300}, "D1", 0x100, nullptr);
        // The device is plugged and found, so the refusals below come from the model and not from
        // a missing connection.
        EXPECT_TRUE(dfu.IsMicrophoneConnected());
        uint8_t buffer[16] = {};
        // The two calls report the refusal differently: the read returns 0 and the transfer -1.
        EXPECT_EQ(dfu.RetrieveConfiguration(buffer, 16, 0, false), 0);
        EXPECT_EQ(dfu.TransferConfiguration(buffer, 16, 0, false), -1);
    }
    EXPECT_EQ(count("RetrieveConfiguration called for DFU device", 1), 1);
    EXPECT_EQ(count("TransferConfiguration called for DFU device", 1), 1);
    EXPECT_TRUE(device.requests().empty());
    // The object has gone out of scope by now, so the device is unplugged after its last user.
    device.unplug();
}

TEST(USBMicrophoneHardwareID, SerialNumberAndSplit)
{
    // The serial is the last field but one, and it counts only if the vendor name is the second
    // field and enough fields follow. Empty fields are dropped first, so "x::" still leaves the
    // name second, while a leading "a:" moves it to third place and gives an empty result.
    const struct {
        const char* id;
        const char* serial;
    } cases[] = {
        {"x:Norvane:y:S1:1", "S1"},     {"x:Norvane:y:z:S1:1", "S1"}, {"x::Norvane:y:S1:1", "S1"},
        {"x:Acme:y:S1:1", ""},          {"x:Norvane:S1:1", ""},       {"a:x:Norvane:y:z:S1:1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NVTSUSBMicrophone::GetSerialNumberFromHardwareID(c.id), c.serial) << c.id;
    // Empty pieces are left out, so a doubled separator acts as one and an empty string gives no
    // pieces at all.
    EXPECT_EQ(split("a::b", ":"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split("ab", ":"), (std::vector<std::string>{"ab"}));
    EXPECT_TRUE(split("", ":").empty());
}

}  // namespace
