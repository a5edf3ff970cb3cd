// Firmware updates over DFU 1.1 against the simulated microphones: what reaches the device,
// the states and progress on the main queue, and the refusals and failures. Test images get
// their DFU suffix from dfu-suffix (dfu-util).

#include "devices/NVTSDfuFileSuffix.h"
#include "devices/NVTSDfuRequests.h"
#include "devices/NVTSFirmwareUpdateManager.h"
#include "devices/NVTSFirmwareUpdateOperation.h"
#include "devices/NVTSUSBSettingsReader.h"

#include "MicrophoneBusFixture.h"

#include "dispatch/Dispatch.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using Behaviour = IOKitSimulation::SimulatedMicrophone::DfuBehaviour;

// Makes test data whose bytes depend on their position, so that lost, repeated or swapped blocks
// show up when the received image is compared.
std::vector<uint8_t> Payload(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // i * 7 alone repeats every 256 bytes; adding i / 251 shifts each repeat. Byte 0 is 0, while
    // byte 256 is 1792 + 1 = 1793, which is stored as 1.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

// A temporary directory for one test's images, deleted with its content when the fixture goes.
class Folder {
public:
    Folder()
    {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/tessaro-dfu-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string file = path + "/" + name;
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before dfu-suffix or the update reads it. An existing file of the same name is replaced.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }
    // The payload with a DFU suffix added by dfu-suffix for the vendor and product.
    std::string Image(const std::string& name, const std::vector<uint8_t>& payload, uint16_t productID,
                      uint16_t vendorID = 0x4E56) const
    {
        // dfu-suffix changes the file in place, so the bare payload is written first and the same
        // path is returned. The suffix adds 16 bytes.
        const std::string file = File(name, payload);
        char ids[64];
        // The identifiers are passed as four hexadecimal digits: product 110 becomes 006e.
        std::snprintf(ids, sizeof ids, "-v %04x -p %04x", vendorID, productID);
        const std::string command = std::string("dfu-suffix ") + ids + " -a '" + file + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command << " (dfu-suffix comes with dfu-util)";
        return file;
    }
    std::string path;
};

// Returns the whole file, or an empty vector if it can't be opened.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The DNLOAD requests: block number and length.
std::vector<std::pair<int, size_t>> Downloads(const IOKitSimulation::SimulatedMicrophone& d)
{
    std::vector<std::pair<int, size_t>> found;
    // 0x21 is a class request to an interface, from host to device, and request 1 is DNLOAD. The
    // closing block without data is counted too, with length 0.
    for (const auto& r : d.dfuRequests())
        if (r.bmRequestType == 0x21 && r.bRequest == 1)
            found.emplace_back(r.wValue, r.data.size());
    return found;
}

// The request codes in the order they arrived. Those checked below are 0 for DETACH, 4 for
// CLRSTATUS and 6 for ABORT.
std::vector<uint8_t> RequestCodes(const IOKitSimulation::SimulatedMicrophone& d)
{
    std::vector<uint8_t> codes;
    for (const auto& r : d.dfuRequests())
        codes.push_back(r.bRequest);
    return codes;
}

// Events and progress are kept apart, so a test can compare the exact list of events without
// knowing how many progress calls came between them.
class RecordingDelegate : public NVTSFirmwareUpdateDelegateInterface {
public:
    void firmwareUpdateManagerDidStartUpdate(const std::string& id) override { events.push_back("start " + id); }
    void firmwareUpdateManagerDidFinishUpdate(const std::string& id) override { events.push_back("finish " + id); }
    void firmwareUpdateManagerDidFailUpdate(const std::string& id) override { events.push_back("fail " + id); }
    void firmwareUpdateDidChangeProgress(const std::string&, NVTSDfuState, int progress) override
    {
        progresses.push_back(progress);
    }
    void firmwareUpdateManagerWrongFileFormat(const std::string& id) override { events.push_back("wrong " + id); }

    std::vector<std::string> events;
    std::vector<int> progresses;
};

// Runs updates in two ways: through the manager, whose results reach the delegate, or as a single
// operation whose callbacks fill states and progresses. In both, a worker does the transfer and
// finish() brings its posted calls to the test's thread.
class FirmwareUpdateTest : public MicrophoneBusFixture {
protected:
    void SetUp() override
    {
        MicrophoneBusFixture::SetUp();
        // Delayed calls become due only when finish() advances the clock, so no test waits in real
        // time.
        DispatchSimulation::useDrivenClock();
        reader = std::make_shared<NVTSUSBSettingsReader>([](uint32_t) {});
        reader->SetUSBDeviceObserver(observer);
        manager = std::make_shared<NVTSFirmwareUpdateManager>(reader, sleepFunction());
        delegate = std::make_shared<RecordingDelegate>();
        manager->delegate = delegate;
    }
    void TearDown() override
    {
        // Must come first: a worker still held in its pause would never end, and the wait for idle
        // below depends on it ending.
        releaseWorkers();
        DispatchSimulation::waitUntilIdle();
        // Runs the calls still queued while the members they write to exist.
        finish();
        manager.reset();
        reader.reset();
        DispatchSimulation::useRealClock();
        MicrophoneBusFixture::TearDown();
    }
    // Stands in for the operation's pauses: it notes the requested time and returns at once, or
    // blocks while holdWorkers is set. It captures the fixture, so no worker may outlive the
    // fixture.
    NVTSFirmwareUpdateOperation::SleepFunction sleepFunction()
    {
        return [this](uint32_t ms) {
            std::unique_lock<std::mutex> lock(sleepMutex);
            sleeps.push_back(ms);
            // The predicate is tested before blocking, so with holdWorkers false the worker passes
            // straight through.
            sleepGate.wait(lock, [this] { return !holdWorkers; });
        };
    }
    // Lets the worker end and the posted calls run on this (the main) thread.
    void finish()
    {
        // The order matters: the worker has to end before the queue is drained, or calls it posts
        // later would be missed. The clock is moved in between so that delayed calls are due as
        // well.
        ASSERT_TRUE(DispatchSimulation::waitUntilIdle());
        DispatchSimulation::advanceClock(NSEC_PER_SEC);
        DispatchSimulation::drainMainQueue();
    }
    std::shared_ptr<NVTSUSBMicrophone> Microphone(uint16_t productID, const std::string& serial)
    {
        return observer->GetMicrophoneInterfaceWithHardwareID(HardwareID(productID, serial));
    }
    // An operation with callbacks that record the states and progress, and on which thread.
    std::shared_ptr<NVTSFirmwareUpdateOperation> Operation(uint16_t productID, const std::string& serial,
                                                           const std::string& path)
    {
        // Built directly, without the manager and its delegate; "in" is merely the input name
        // handed to the callbacks.
        auto operation =
            std::make_shared<NVTSFirmwareUpdateOperation>(Microphone(productID, serial), "in", path, sleepFunction());
        const auto main = std::this_thread::get_id();
        operation->SetStateChangeCallback([this, main](const std::string&, NVTSDfuState state) {
            states.push_back(state);
            // Adds 1 for a call on any thread but the one that created the operation, so 0 at the
            // end means that all calls came on the main thread.
            offMain += std::this_thread::get_id() != main;
        });
        operation->SetProgressCallback([this, main](const std::string&, NVTSDfuState, int progress) {
            progresses.push_back(progress);
            offMain += std::this_thread::get_id() != main;
        });
        return operation;
    }
    bool Slept(uint32_t ms)
    {
        // The worker appends to sleeps from its own thread, so reading needs the same lock.
        std::lock_guard<std::mutex> lock(sleepMutex);
        return std::find(sleeps.begin(), sleeps.end(), ms) != sleeps.end();
    }

    Folder folder;
    std::shared_ptr<NVTSUSBSettingsReader> reader;
    std::shared_ptr<NVTSFirmwareUpdateManager> manager;
    std::shared_ptr<RecordingDelegate> delegate;
    std::vector<int> states, progresses;
    int offMain = 0;
    // Releases workers held in their first pause (while holdWorkers is set).
    void releaseWorkers()
    {
        {
            // The flag changes under the mutex, so a worker between its test and its wait can't
            // miss the wake-up.
            std::lock_guard<std::mutex> lock(sleepMutex);
            holdWorkers = false;
        }
        sleepGate.notify_all();
    }
    // Guards holdWorkers and sleeps, which the test and the worker threads share.
    std::mutex sleepMutex;
    std::condition_variable sleepGate;
    bool holdWorkers = false;
    std::vector<uint32_t> sleeps;
};

TEST_F(FirmwareUpdateTest, SoloTakesTheImageWithoutItsSuffixInSixtyFourByteBlocks)
{
    auto& solo = plug(110, "S1");
    solo.setDfuBehaviour({40, 1});  // bwPollTimeout 40 ms, one dfuDNBUSY per block
    const auto payload = Payload(6384);
    const std::string path = folder.Image("solo.dfu", payload, 110);
    // 6384 bytes of payload and the 16 of the suffix.
    ASSERT_EQ(ReadFile(path).size(), 6400u);

    auto operation = Operation(110, "S1", path);
    EXPECT_TRUE(operation->IsRunning()) << "created, not started";
    EXPECT_EQ(operation->StartFirmwareUpdate(), NVAVResult::Ok);
    finish();

    // Initializing, Entering DFU Mode, In Progress, Entering App Mode, Finished.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(offMain, 0);
    const auto downloads = Downloads(solo);
    // 99 blocks of 64 bytes make 6336, one of 48 completes 6384, and an empty one ends the
    // download: 101 in all.
    ASSERT_EQ(downloads.size(), 101u);
    for (int block = 0; block < 99; ++block)
        EXPECT_EQ(downloads[size_t(block)], std::make_pair(block, size_t(64)));
    EXPECT_EQ(downloads[99], std::make_pair(99, size_t(48)));
    EXPECT_EQ(downloads[100], std::make_pair(100, size_t(0)));
    EXPECT_EQ(solo.downloadedImage(), payload);
    // One report for each block with data; the empty block adds none.
    ASSERT_EQ(progresses.size(), 100u);
    EXPECT_EQ(progresses.front(), 0);
    EXPECT_TRUE(std::is_sorted(progresses.begin(), progresses.end()));
    // Progress stays below 100 because completion is told by the state, not by a last progress
    // report.
    EXPECT_LT(progresses.back(), 100);
    EXPECT_TRUE(Slept(40)) << "polls wait the device's bwPollTimeout";
    EXPECT_FALSE(operation->IsRunning());
    EXPECT_FALSE(solo.inDFUMode());
    EXPECT_EQ(solo.currentProductID(), 110);
}

TEST_F(FirmwareUpdateTest, MiniTakesItsImageWholeInFourKilobyteBlocks)
{
    auto& mini = plug(152, "M1");
    const auto payload = Payload(10000);
    // A plain file without a DFU suffix: the Mini's image is sent to its last byte, with nothing
    // cut off.
    auto operation = Operation(152, "M1", folder.File("mini_V1023_7.rfw", payload));
    operation->StartFirmwareUpdate();
    finish();

    // Leaving DFU mode takes a second detach on the Mini, reported as state 2 again where the Solo
    // reports 4.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 2, 5}));
    EXPECT_EQ(Downloads(mini), (std::vector<std::pair<int, size_t>>{{0, 4096}, {1, 4096}, {2, 1808}, {3, 0}}));
    // The share already sent when each block begins, rounded down: 0, then 4096 of 10000 is 40,
    // then 8192 is 81.
    EXPECT_EQ(progresses, (std::vector<int>{0, 40, 81}));
    EXPECT_EQ(mini.downloadedImage(), payload);
    EXPECT_FALSE(mini.inDFUMode()) << "back in application mode after the second detach";
    EXPECT_TRUE(Slept(50)) << "the Mini's idle wait";
}

TEST_F(FirmwareUpdateTest, SuffixOnlyImageSendsOnlyTheEmptyBlock)
{
    // The file holds a valid suffix and no payload, so it passes the format check and the transfer
    // goes straight to the closing block, number 0.
    auto& solo = plug(110, "S1");
    auto operation = Operation(110, "S1", folder.Image("empty.dfu", {}, 110));
    operation->StartFirmwareUpdate();
    finish();
    EXPECT_EQ(Downloads(solo), (std::vector<std::pair<int, size_t>>{{0, 0}}));
    EXPECT_TRUE(progresses.empty());
    EXPECT_EQ(states.back(), 6) << "the device refuses an empty image";
}

TEST_F(FirmwareUpdateTest, MicrophoneInDFUModeSkipsTheDetach)
{
    // Product 111 is the Solo while in DFU mode; after the update it is back as 110.
    auto& stuck = plug(111, "S1");
    auto operation = Operation(111, "S1", folder.Image("solo.dfu", Payload(128), 111));
    operation->StartFirmwareUpdate();
    finish();
    // State 2 is missing because there is no DFU mode to enter.
    EXPECT_EQ(states, (std::vector<int>{1, 3, 4, 5}));
    const auto codes = RequestCodes(stuck);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 0) << "no DETACH";
    EXPECT_EQ(stuck.downloadedImage(), Payload(128));
    EXPECT_EQ(stuck.currentProductID(), 110);
}

// Refusals (nothing started) and failures (started, then state 6), with what reached the device.
TEST_F(FirmwareUpdateTest, RefusalsAndFailures)
{
    // One case: how the image is made, how the device is prepared, whether an operation is
    // returned, and what the delegate and the device then see. The events end in "in", which the
    // loop replaces with the real hardware identifier.
    struct Row {
        const char* name;
        uint16_t productID;
        std::function<std::string(Folder&)> image;  // empty path: the shipped image
        std::function<void(IOKitSimulation::SimulatedMicrophone&)> prepare;
        bool started;
        std::vector<std::string> events;
        size_t downloads;
    };
    auto badCrc = [](Folder& f) {
        const std::string path = f.Image("crc.dfu", Payload(256), 110);
        auto bytes = ReadFile(path);
        // Flips one payload bit after the suffix was written. Length and identifiers still fit, so
        // the checksum is the only reason left to refuse the file.
        bytes[10] ^= 1;
        return f.File("crc.dfu", bytes);
    };
    // The Mini's limit is tested from both sides: 65536 bytes go out as 16 blocks of 4096 and the
    // closing one, 17 in all, while one byte more is refused. In the dfuERROR row the error comes
    // at block 10, so blocks 0 to 10 make 11 downloads of the 16 that 1024 bytes would need.
    const std::vector<Row> rows = {
        {"bad CRC", 110, badCrc, nullptr, false, {"wrong in"}, 0},
        {"wrong product", 110, [](Folder& f) { return f.Image("studio.dfu", Payload(256), 112); }, nullptr, false,
         {"wrong in"}, 0},
        {"wrong vendor", 110, [](Folder& f) { return f.Image("v.dfu", Payload(256), 110, 0x1234); }, nullptr, false,
         {"wrong in"}, 0},
        {"Mini 65537 bytes", 152, [](Folder& f) { return f.File("big_V1_1.rfw", Payload(65537)); }, nullptr, false,
         {"wrong in"}, 0},
        {"Mini 65536 bytes", 152, [](Folder& f) { return f.File("max_V1_1.rfw", Payload(65536)); }, nullptr, true,
         {"start in", "finish in"}, 17},
        {"unreadable file", 110, [](Folder& f) { return f.path + "/missing.dfu"; }, nullptr, true,
         {"start in", "fail in"}, 0},
        {"dfuERROR mid-way", 110, [](Folder& f) { return f.Image("solo.dfu", Payload(1024), 110); },
         [](auto& d) { d.setDfuBehaviour(Behaviour{0, 0, 10}); }, true, {"start in", "fail in"}, 11},
        {"silent device", 110, [](Folder& f) { return f.Image("solo.dfu", Payload(1024), 110); },
         [](auto& d) { d.setDfuBehaviour(Behaviour{0, 0, -1, 6, false, true}); }, true, {"start in", "fail in"}, 0},
        {"device never detaches", 110, [](Folder& f) { return f.Image("solo.dfu", Payload(1024), 110); },
         [](auto& d) { d.setDfuBehaviour(Behaviour{0, 0, -1, 6, true}); }, true, {"start in", "fail in"}, 0},
        {"device stuck busy", 110, [](Folder& f) { return f.Image("solo.dfu", Payload(1024), 110); },
         [](auto& d) { d.setDfuBehaviour(Behaviour{0, 1 << 30}); }, true, {"start in", "fail in"}, 1},
        {"no DFU interface", 110, [](Folder& f) { return f.Image("solo.dfu", Payload(1024), 110); }, nullptr, true,
         {"start in", "fail in"}, 0},
        {"Cast, empty path", 151, nullptr, nullptr, false, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto& device = plug(row.productID, "R1", 0x0130, [&](IOKitSimulation::SimulatedMicrophone& d) {
            // Takes away the last interface, so the microphone is present but offers nothing to
            // update through.
            if (std::string(row.name) == "no DFU interface")
                d.device().interfaces.pop_back();
        });
        if (row.prepare)
            row.prepare(device);
        const std::string id = HardwareID(row.productID, "R1");
        const std::string path = row.image ? row.image(folder) : std::string();
        // The delegate serves all rows, so the events of the row before must go.
        delegate->events.clear();
        auto operation = manager->startFirmwareUpdateForInput(id, path);
        // A refused update gives a null operation; a failing one is returned and reports its
        // failure later through the delegate.
        EXPECT_EQ(operation != nullptr, row.started);
        finish();
        std::vector<std::string> expected;
        for (const auto& e : row.events)
            expected.push_back(e.substr(0, e.size() - 2) + id);
        EXPECT_EQ(delegate->events, expected);
        EXPECT_EQ(Downloads(device).size(), row.downloads);
        if (std::string(row.name) == "dfuERROR mid-way") {
            const auto codes = RequestCodes(device);
            // The last two requests show the recovery: the error is cleared first, then the
            // transfer is aborted, which leaves the device in state 2, dfuIDLE.
            EXPECT_EQ(std::vector<uint8_t>(codes.end() - 2, codes.end()), (std::vector<uint8_t>{4, 6}))
                << "CLRSTATUS, then ABORT";
            EXPECT_EQ(device.dfuState(), 2) << "left idle";
        }
        if (std::string(row.name) == "no DFU interface") {
            EXPECT_TRUE(device.dfuRequests().empty()) << "no DETACH to another interface";
        }
        EXPECT_FALSE(manager->hasRunningOperations());
        // Each row plugs in serial R1 again, so this device has to be gone, and its removal
        // delivered, before the next row.
        device.unplug();
        deliver();
    }
}

// The device's bwPollTimeout (24 bits: up to about 4.7 hours) is waited only within the limits of
// the block (10 s) and of the wait after the download (30 s); a device asking for more fails the
// update at once, with the reason in the log, instead of holding it "In Progress" for hours.
TEST_F(FirmwareUpdateTest, PollTimeoutsBeyondTheLimitsFailWithoutSleepingThem)
{
    // The log callback is a plain function pointer and can't capture, so what it writes to has to
    // be static.
    static std::mutex logMutex;
    static std::vector<std::string> errors;
    dbgsetcallback(
        [](void*, int level, const char* line, int length) {
            // Messages can come from the worker thread while the test reads the list.
            std::lock_guard<std::mutex> lock(logMutex);
            if (level == eDbgPrintLevelError)
                errors.emplace_back(line, size_t(length));
        },
        nullptr);
    dbgcommand("callback");
    struct Row {
        const char* name;
        Behaviour behaviour;
        int lastState;
        size_t downloads;   // blocks with data, then the closing empty one
        const char* error;  // in the log; empty: none
    };
    // A block may wait 10000 ms in total. Two polls of 6000 fail, because the first leaves 4000;
    // two of 4000 add up to 8000 and pass. 40000 exceeds the 30000 allowed after the download, by
    // which time both data blocks and the closing one have been sent, hence 3.
    const std::vector<Row> rows = {
        {"largest bwPollTimeout", Behaviour{0xFFFFFF, 1}, 6, 1, "device asks to wait 16777215 ms for block 0"},
        {"second poll beyond the block limit", Behaviour{6000, 2}, 6, 1, "more than the 4000 ms left"},
        {"two polls within the block limit", Behaviour{4000, 2}, 5, 3, ""},
        {"beyond the limit after the download", Behaviour{40000, 0}, 6, 3, "after the download"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto& solo = plug(110, "P1");
        solo.setDfuBehaviour(row.behaviour);
        {
            std::lock_guard<std::mutex> lock(sleepMutex);
            // Cleared for each row, so the check on sleep lengths sees this update's pauses only.
            sleeps.clear();
        }
        {
            std::lock_guard<std::mutex> lock(logMutex);
            errors.clear();
        }
        states.clear();
        auto operation = Operation(110, "P1", folder.Image("poll.dfu", Payload(128), 110));
        ASSERT_EQ(operation->StartFirmwareUpdate(), NVAVResult::Ok);
        finish();
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), row.lastState);
        EXPECT_EQ(Downloads(solo).size(), row.downloads);
        {
            std::lock_guard<std::mutex> lock(sleepMutex);
            // Shows that a refused wait was not slept first: no recorded pause exceeds the
            // operation's own limit.
            for (const uint32_t ms : sleeps)
                EXPECT_LE(ms, NVTSFirmwareUpdateOperation::kIdleWaitLimitMs);
        }
        if (*row.error) {
            std::lock_guard<std::mutex> lock(logMutex);
            // Looks for the text anywhere in a line, since the expected texts are only parts of
            // the messages.
            EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                    [&](const std::string& line) { return line.find(row.error) != std::string::npos; }))
                << row.error;
        }
        solo.unplug();
        deliver();
    }
    // The callback output is switched off before the function is taken away, so later tests log as
    // before.
    dbgcommand("nocallback");
    dbgsetcallback(nullptr, nullptr);
}

TEST_F(FirmwareUpdateTest, OneUpdatePerMicrophone)
{
    plug(110, "S1");
    const std::string id = HardwareID(110, "S1");
    const std::string path = folder.Image("solo.dfu", Payload(256), 110);
    // Set before the start, so that the worker is caught in its first pause.
    holdWorkers = true;  // the first update stays running until the second was asked for
    auto first = manager->startFirmwareUpdateForInput(id, path);
    ASSERT_TRUE(first);
    EXPECT_TRUE(manager->hasRunningOperations());
    EXPECT_FALSE(manager->startFirmwareUpdateForInput(id, path)) << "refused while the first runs";
    releaseWorkers();
    // Once the test gives up its own pointer, the weak one shows whether the manager, the worker
    // or a queued call still holds the operation.
    std::weak_ptr<NVTSFirmwareUpdateOperation> weak = first;
    first.reset();
    finish();
    // The refused second request leaves no trace: one start and one finish, both from the first.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start " + id, "finish " + id}));
    EXPECT_FALSE(manager->hasRunningOperations());
    EXPECT_TRUE(weak.expired()) << "released once the worker and the posted calls are done";
}

TEST_F(FirmwareUpdateTest, ExtensionsStatusTextsAndStateNames)
{
    plug(110, "S1");
    plug(152, "M1");
    EXPECT_EQ(manager->getFirmwareExtensionForInput(HardwareID(110, "S1")), "dfu");
    EXPECT_EQ(manager->getFirmwareExtensionForInput(HardwareID(152, "M1")), "rfw");
    // An unknown microphone gives an empty extension.
    EXPECT_EQ(manager->getFirmwareExtensionForInput(HardwareID(110, "nobody")), "");

    EXPECT_STREQ(IOKit::GetStringForDFUStatusCode(0), "No error condition is present");
    // DFU 1.1 defines the status codes 0 to 15, so 15 is the last with a text and 16 the first
    // without.
    EXPECT_STREQ(IOKit::GetStringForDFUStatusCode(15), "Device stalled an unexpected request");
    EXPECT_STREQ(IOKit::GetStringForDFUStatusCode(16), "invalid");
    EXPECT_STREQ(IOKit::GetStringForDFUStatusCode(255), "invalid");

    // Listed in the order of the state values, which gives the bare numbers in the other tests
    // their names. Value 7 lies past the last state and gives an empty text.
    const std::vector<std::string> names = {"Idle", "Initializing", "Entering DFU Mode", "In Progress",
                                            "Entering App Mode", "Finished", "Failed", ""};
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(ToString(NVTSDfuState(s)), names[size_t(s)]);
}

// dfu-suffix's own suffix is read as it wrote it.
TEST_F(FirmwareUpdateTest, SuffixReadAsDfuSuffixWroteIt)
{
    const auto bytes = ReadFile(folder.Image("x.dfu", Payload(100), 167));
    NVTSDfuFileSuffix suffix;
    ASSERT_TRUE(NVTSDfuFileSuffix::Read(bytes, suffix));
    EXPECT_EQ(suffix.vendorID, 0x4E56);
    EXPECT_EQ(suffix.productID, 167);
    EXPECT_EQ(suffix.bcdDFU, 0x0100);
    // Matches takes the vendor and two product numbers, and either product may fit: 167 is the
    // second one here, while 110 and 111 both miss.
    EXPECT_TRUE(suffix.Matches(0x4E56, 166, 167));
    EXPECT_FALSE(suffix.Matches(0x4E56, 110, 111));
    // The suffix is read from the end of the file, so dropping the last byte shifts every field
    // and the read fails.
    EXPECT_FALSE(NVTSDfuFileSuffix::Read(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), suffix));
}

}  // namespace
