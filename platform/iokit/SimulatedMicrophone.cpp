// The simulated microphones of our own on the simulated USB bus (Simulation.h): the settings
// images in audio mode and the DFU 1.1 state machine of the firmware update.

#include "iokit/Simulation.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace IOKitSimulation {

namespace {

constexpr uint16_t kVendor = 0x4E56;
constexpr uint16_t kSettingsEntity = 0x3300;
// Holds in audio mode only; in DFU mode the single interface is number 0.
constexpr uint8_t kRuntimeDFUInterface = 3;

// DFU 1.1 requests, states and status codes.
enum : uint8_t { kDetach = 0, kDnload = 1, kUpload = 2, kGetStatus = 3, kClrStatus = 4, kGetState = 5, kAbort = 6 };
// These values go out in GETSTATUS and GETSTATE answers, so they must stay the DFU 1.1 numbers.
// kAppIdle and kDnBusy are only reported, never stored in dfuState.
enum : uint8_t {
    kAppIdle = 0,
    kDfuIdle = 2,
    kDnloadSync = 3,
    kDnBusy = 4,
    kDnloadIdle = 5,
    kManifestSync = 6,
    kManifest = 7,
    kDfuError = 10,
};
constexpr uint8_t kErrStalledPacket = 0x0F;

// Decides both whether the audio-mode description offers a DFU interface and whether DFU requests
// are accepted there.
bool hasFirmwareImage(uint16_t applicationID) {
    switch (applicationID) {
        case 110: case 112: case 114: case 125: case 152: case 166: return true;
        default: return false;
    }
}

uint16_t applicationIDOf(uint16_t productID) {
    return SimulatedMicrophone::isDFUMode(productID) ? uint16_t(productID - 1) : productID;
}

// The Mini (152) keeps its product id in both modes, while the others move up by one, such as 110
// to 111. The product id therefore cannot tell the Mini's mode; dfuMode can.
uint16_t dfuIDOf(uint16_t applicationID) { return applicationID == 152 ? applicationID : uint16_t(applicationID + 1); }

}  // namespace

// Everything the bus handler and the public accessors share. answer() and reenumerate() take the
// mutex themselves; the other methods expect it held, except in the constructor, where nothing
// else can reach the state yet. The mutex is not recursive, so code holding it must not call those
// two.
struct SimulatedMicrophone::State {
    mutable std::mutex mutex;
    std::weak_ptr<State> self;
    uint16_t applicationID = 0;  // the model's id in audio mode
    uint16_t bcdDevice = 0;
    uint32_t locationID = 0;
    std::string serialNumber;
    Device original;  // the description given before the first plug (faults, strings)
    uint64_t entryID = 0;
    bool dfuMode = false;
    size_t size = 0;
    std::vector<uint8_t> live, stored;
    // Taken from the front, one for each well-formed settings request.
    std::deque<MicrophoneFault> faults;
    int reads = 0;
    int writes = 0;
    Device standard;  // the current description without handler, for the standard requests

    // DFU
    DfuBehaviour behaviour;
    uint8_t dfuState = kDfuIdle;
    uint8_t dfuStatus = 0;
    int busyLeft = 0;
    int blocks = 0;          // blocks taken since the last idle state
    // A failing block is still accepted by DNLOAD; the error shows at the next GETSTATUS.
    bool errorPending = false;
    std::vector<uint8_t> image;
    std::vector<ControlRequest> dfuLog;

    uint16_t currentProductID() const { return dfuMode ? dfuIDOf(applicationID) : applicationID; }

    // The description of the device in its current mode.
    Device describe() const {
        // Starting from original carries the strings and identity over a mode change; the product
        // id, name, product string, speed and interfaces are then replaced to suit the mode.
        Device d = original;
        d.productID = currentProductID();
        d.name = registryName(d.productID);
        d.strings[2] = d.name;
        d.interfaces.clear();
        if (dfuMode) {
            d.speed = kUSBDeviceSpeedFull;
            d.interfaces = {{0, 0, 0xFE, 0x01, 0x02, {}}};
        } else {
            d.speed = kUSBDeviceSpeedHigh;
            // Audio control, then audio streaming for the microphone (in) and the headphones (out).
            d.interfaces = {{0, 0, 1, 1, 0, {}},
                            {1, 0, 1, 2, 0, {}},
                            {2, 0, 1, 2, 0, {}},
                            {1, 1, 1, 2, 0, {{1, kUSBIn, kUSBIsoc, 196, 1}}},
                            {2, 1, 1, 2, 0, {{2, kUSBOut, kUSBIsoc, 392, 1}}}};
            if (hasFirmwareImage(applicationID)) d.interfaces.push_back({kRuntimeDFUInterface, 0, 0xFE, 0x01, 0x01, {}});
        }
        // The state keeps a copy of this handler inside original, so a strong pointer here would
        // form a cycle and the state would never be freed. Once the state is gone, requests answer
        // kIOReturnNoDevice.
        std::weak_ptr<State> weak = self;
        d.handler = [weak](const ControlRequest& r) -> ControlResult {
            if (auto state = weak.lock()) return state->answer(r);
            return {kIOReturnNoDevice, {}, {}};
        };
        return d;
    }

    void setMode(bool dfu) {
        dfuMode = dfu;
        // Entering DFU mode shrinks both images to nothing, so the return to audio mode starts
        // with images of zeros.
        size = dfu ? 0 : settingsSize(applicationID, bcdDevice);
        live.resize(size, 0);
        stored.resize(size, 0);
        dfuState = kDfuIdle;
        dfuStatus = 0;
        busyLeft = 0;
        blocks = 0;
        errorPending = false;
    }

    // Unplugs the current entry and plugs the device in the other mode at the same location.
    // Runs outside the state's lock (plugging signals the bus's notifications).
    void reenumerate(bool toDFU) {
        uint64_t old;
        Device d;
        {
            // The description is prepared under the lock and copied to d, so that the bus calls
            // below can run without it.
            std::lock_guard<std::mutex> lock(mutex);
            old = entryID;
            setMode(toDFU);
            d = describe();
            standard = d;
            standard.handler = nullptr;
        }
        IOKitSimulation::unplug(old);
        const uint64_t id = IOKitSimulation::plug(d);
        // Until this point entryID() still gives the entry that was just unplugged.
        std::lock_guard<std::mutex> lock(mutex);
        entryID = id;
    }

    ControlResult answer(const ControlRequest& r) {
        // Empty means stay in the present mode, true means go to DFU mode and false means go to
        // audio mode.
        std::optional<bool> reenumerateTo;
        ControlResult result;
        {
            std::lock_guard<std::mutex> lock(mutex);
            result = answerLocked(r, reenumerateTo);
        }
        // Waits until the lock is released, because reenumerate() takes it again. The result is
        // already complete, so the request that caused the change still gets its answer although
        // its entry is unplugged.
        if (reenumerateTo) reenumerate(*reenumerateTo);
        return result;
    }

    ControlResult answerLocked(const ControlRequest& r, std::optional<bool>& reenumerateTo) {
        // Dropping the direction bit lets one test cover both directions: 0xA1 and 0x21 both give
        // 0x21.
        const uint8_t recipientClass = r.bmRequestType & 0x7F;  // class request to an interface
        const uint8_t dfuInterface = dfuMode ? 0 : kRuntimeDFUInterface;
        // The interface number in wIndex is what separates the two protocols. Product 114 uses
        // request 3 for its settings, the same number as kGetStatus, but with wIndex 0x3300 rather
        // than 3.
        const bool dfuRequest = recipientClass == 0x21 && r.wIndex == dfuInterface && r.bRequest <= kAbort &&
                                (dfuMode || hasFirmwareImage(applicationID));
        if (dfuRequest) return answerDFU(r, reenumerateTo);
        return answerSettings(r);
    }

    ControlResult answerSettings(const ControlRequest& r) {
        ControlResult stall{kIOUSBPipeStalled, {}, {}};
        // Bits 5 and 6 hold the request type, and zero there means a standard request, which is
        // answered in either mode.
        if ((r.bmRequestType & 0x60) == 0) return answerStandardRequest(standard, r);
        // True in DFU mode, where there are no settings to read or write.
        if (size == 0) return stall;
        const bool request3 = applicationID == 114;
        const bool read = r.bmRequestType == 0xA1 && r.bRequest == (request3 ? 3 : 0x85);
        const bool write = r.bmRequestType == 0x21 && r.bRequest == (request3 ? 3 : 0x05);
        // wValue 2 selects the stored image and 0 the live one. The length must match exactly:
        // product 125 at release 0x0130 takes 34 bytes, and a request for 29 stalls.
        if ((!read && !write) || r.wIndex != kSettingsEntity || (r.wValue != 0 && r.wValue != 2) ||
            r.wLength != size)
            return stall;
        std::vector<uint8_t>& target = r.wValue == 2 ? stored : live;
        std::optional<MicrophoneFault> fault;
        // Taken only after the checks above, so a malformed request does not use up a queued
        // fault.
        if (!faults.empty()) {
            fault = faults.front();
            faults.pop_front();
        }
        if (fault == MicrophoneFault::TimeOut) return {kIOReturnTimeout, {}, {}};
        if (fault == MicrophoneFault::Stall) return stall;
        const bool shortTransfer = fault == MicrophoneFault::ShortTransfer;
        ControlResult result;
        if (read) {
            // A short read loses the last byte and is not counted. The size is at least 13 here,
            // so stepping back by one stays inside the image.
            result.data.assign(target.begin(), target.end() - (shortTransfer ? 1 : 0));
            if (!shortTransfer) ++reads;
        } else if (shortTransfer) {
            // A short write reports one byte too few and leaves the image and the write count
            // untouched.
            result.lengthDone = uint32_t(size - 1);
        } else {
            target = r.data;
            ++writes;
        }
        return result;
    }

    // Refuses a request and enters the error state. Within DFU mode only CLRSTATUS leads out of
    // it, since ABORT leaves an error in place.
    ControlResult stallDFU() {
        dfuState = kDfuError;
        dfuStatus = kErrStalledPacket;
        return {kIOUSBPipeStalled, {}, {}};
    }

    ControlResult answerDFU(const ControlRequest& r, std::optional<bool>& reenumerateTo) {
        // Logged before the silent check, so requests that time out appear in the log too.
        dfuLog.push_back(r);
        if (behaviour.silent) return {kIOReturnTimeout, {}, {}};
        const bool in = (r.bmRequestType & 0x80) != 0;
        if (!dfuMode) {
            // Run-time mode: DETACH, and status and state reads that answer appIDLE.
            if (r.bRequest == kDetach && !in) {
                if (!behaviour.ignoreDetach) reenumerateTo = true;
                return {};
            }
            if (r.bRequest == kGetStatus && in) return {kIOReturnSuccess, {0, 0, 0, 0, kAppIdle, 0}, {}};
            if (r.bRequest == kGetState && in) return {kIOReturnSuccess, {kAppIdle}, {}};
            return {kIOUSBPipeStalled, {}, {}};
        }
        switch (r.bRequest) {
            case kDetach:
                // Only the Mini leaves DFU mode on DETACH, and only while idle.
                if (in || applicationID != 152 || dfuState != kDfuIdle) return stallDFU();
                if (!behaviour.ignoreDetach) reenumerateTo = false;
                return {};
            case kDnload:
                if (in) return stallDFU();
                if (r.wLength > 0) {
                    // After a block the state is kDnloadSync, so the next block stalls until
                    // GETSTATUS has reported kDnloadIdle.
                    if (dfuState != kDfuIdle && dfuState != kDnloadIdle) return stallDFU();
                    image.insert(image.end(), r.data.begin(), r.data.end());
                    // Compared before the increment, so blocks count from 0: errorAtBlock 2 fails
                    // the third block.
                    errorPending = behaviour.errorAtBlock == blocks;
                    ++blocks;
                    busyLeft = behaviour.busyPolls;
                    dfuState = kDnloadSync;
                    return {};
                }
                // A zero-length DNLOAD ends the image, and is accepted only after at least one
                // block has been taken and polled to idle.
                if (dfuState != kDnloadIdle) return stallDFU();
                dfuState = kManifestSync;
                return {};
            case kGetStatus: {
                if (!in) return stallDFU();
                // Differs from dfuState only while busy. With busyPolls 2, three polls after a
                // block report kDnBusy, kDnBusy and kDnloadIdle. A pending error is checked first
                // and so cuts the busy polls short.
                uint8_t reported = dfuState;
                if (dfuState == kDnloadSync) {
                    if (errorPending) {
                        errorPending = false;
                        dfuState = reported = kDfuError;
                        dfuStatus = behaviour.errorStatus;
                    } else if (busyLeft > 0) {
                        --busyLeft;
                        reported = kDnBusy;
                    } else {
                        dfuState = reported = kDnloadIdle;
                    }
                } else if (dfuState == kManifestSync) {
                    dfuState = reported = kManifest;
                } else if (dfuState == kManifest) {
                    // Manifestation tolerant: idle again, then back in application mode.
                    dfuState = reported = kDfuIdle;
                    // The Mini stays in DFU mode here, now idle, and leaves on the DETACH accepted
                    // above.
                    if (behaviour.returnToApplication && applicationID != 152) reenumerateTo = false;
                }
                const uint32_t poll = behaviour.pollTimeoutMs;
                // The poll timeout goes out as three bytes, lowest first: 300 ms becomes 0x2C,
                // 0x01, 0x00. The state is byte 4.
                return {kIOReturnSuccess,
                        {dfuStatus, uint8_t(poll), uint8_t(poll >> 8), uint8_t(poll >> 16), reported, 0},
                        {}};
            }
            case kClrStatus:
                if (in) return stallDFU();
                if (dfuState == kDfuError) {
                    dfuState = kDfuIdle;
                    dfuStatus = 0;
                }
                return {};
            case kGetState:
                if (!in) return stallDFU();
                return {kIOReturnSuccess, {dfuState}, {}};
            case kAbort:
                if (in) return stallDFU();
                // Restarting the count makes errorAtBlock refer to the next download's blocks.
                if (dfuState != kDfuError) {
                    dfuState = kDfuIdle;
                    blocks = 0;
                }
                return {};
            default:
                return stallDFU();
        }
    }
};

// Leaves out 152, whose id is the same in both modes, so a Mini is always constructed in audio
// mode.
bool SimulatedMicrophone::isDFUMode(uint16_t productID) {
    return productID == 111 || productID == 113 || productID == 115 || productID == 126 || productID == 167;
}

// Gives the exact wLength that settings requests must carry; 0 means no settings. Products not
// listed get 16 bytes.
size_t SimulatedMicrophone::settingsSize(uint16_t productID, uint16_t bcdDevice) {
    if (isDFUMode(productID)) return 0;
    switch (productID) {
        case 114: return 13;
        case 125:
        case 166: return bcdDevice >= 0x130 ? 34 : 29;
        case 152: return 19;
        default: return 16;
    }
}

std::string SimulatedMicrophone::registryName(uint16_t productID) {
    switch (productID) {
        case 110: case 111: return "Norvane Cirro Solo";
        case 112: case 113: return "Norvane Cirro Studio";
        case 114: case 115: return "Norvane Cirro Pro";
        case 125: case 126: return "Norvane Cirro Interface";
        case 151: return "Norvane Cirro Cast";
        case 152: return "Norvane Cirro Mini";
        case 166: case 167: return "Norvane Cirro Hub";
        default: return "Norvane USB device";
    }
}

SimulatedMicrophone::SimulatedMicrophone(uint16_t productID, const std::string& serialNumber, uint32_t locationID,
                                         uint16_t bcdDevice)
    : state_(std::make_shared<State>()) {
    State& s = *state_;
    // Must come before describe(), which copies self into the handler; an empty pointer there
    // would make every request answer kIOReturnNoDevice.
    s.self = state_;
    s.applicationID = applicationIDOf(productID);
    s.bcdDevice = bcdDevice;
    s.locationID = locationID;
    s.serialNumber = serialNumber;
    Device& d = s.original;
    d.vendorID = kVendor;
    d.bcdDevice = bcdDevice;
    d.locationID = locationID;
    // String 2, the product name, is filled in by describe() because it follows the mode.
    d.strings = {{1, "Norvane"}, {3, serialNumber}};
    d.serialNumberIndex = 3;
    s.setMode(isDFUMode(productID));
    device_ = s.describe();
}

uint64_t SimulatedMicrophone::plug() {
    Device d;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Later re-enumerations keep what the test changed (faults, strings, interfaces aside).
        state_->original = device_;
        state_->original.interfaces.clear();
        d = device_;
        state_->standard = device_;
        state_->standard.handler = nullptr;
    }
    // Called without the lock, as plugging signals notifications whose receivers may call back
    // into this object.
    const uint64_t id = IOKitSimulation::plug(d);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->entryID = id;
    return id;
}

// entryID() follows re-enumerations, so this removes the current entry, and it releases the lock
// before the bus is called.
bool SimulatedMicrophone::unplug() { return IOKitSimulation::unplug(entryID()); }

uint64_t SimulatedMicrophone::entryID() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->entryID;
}

std::vector<uint8_t> SimulatedMicrophone::settings(bool stored) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return stored ? state_->stored : state_->live;
}

void SimulatedMicrophone::setSettings(bool stored, const std::vector<uint8_t>& image) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<uint8_t>& target = stored ? state_->stored : state_->live;
    // Zeroing first clears what a shorter image does not cover, and bytes beyond the target are
    // dropped: 10 bytes into a 16-byte image leave six zeros. In DFU mode the target is empty and
    // nothing changes.
    std::fill(target.begin(), target.end(), 0);
    std::copy_n(image.begin(), std::min(image.size(), target.size()), target.begin());
}

void SimulatedMicrophone::setLiveByte(size_t offset, uint8_t value) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Offsets past the end are ignored, which in DFU mode means all of them.
    if (offset < state_->live.size()) state_->live[offset] = value;
}

void SimulatedMicrophone::injectFault(MicrophoneFault fault, int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Adds behind faults already queued, so calls with different kinds play out in call order; a
    // count of 0 or less adds nothing.
    for (int i = 0; i < count; ++i) state_->faults.push_back(fault);
}

int SimulatedMicrophone::settingsReads() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->reads;
}

int SimulatedMicrophone::settingsWrites() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->writes;
}

void SimulatedMicrophone::setDfuBehaviour(const DfuBehaviour& behaviour) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Applies from the next request, but the busy polls and error of a block already taken were
    // fixed when it arrived.
    state_->behaviour = behaviour;
}

bool SimulatedMicrophone::inDFUMode() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->dfuMode;
}

uint16_t SimulatedMicrophone::currentProductID() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->currentProductID();
}

std::vector<uint8_t> SimulatedMicrophone::downloadedImage() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->image;
}

std::vector<ControlRequest> SimulatedMicrophone::dfuRequests() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->dfuLog;
}

uint8_t SimulatedMicrophone::dfuState() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // setMode() parks dfuState at kDfuIdle in audio mode too, so the mode has to be checked to
    // report what GETSTATE would answer.
    return state_->dfuMode ? state_->dfuState : uint8_t(kAppIdle);
}

}  // namespace IOKitSimulation
