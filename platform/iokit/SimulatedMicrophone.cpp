// The simulated microphones of our own on the simulated USB bus (Simulation.h).

#include "iokit/Simulation.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace IOKitSimulation {

namespace {

constexpr uint16_t kVendor = 0x4E56;
constexpr uint16_t kSettingsEntity = 0x3300;

}  // namespace

struct SimulatedMicrophone::State {
    mutable std::mutex mutex;
    uint16_t productID = 0;
    size_t size = 0;
    std::vector<uint8_t> live, stored;
    std::deque<MicrophoneFault> faults;
    int reads = 0;
    int writes = 0;
    Device standard;  // the description without handler, for the standard requests

    ControlResult answer(const ControlRequest& r) {
        ControlResult stall{kIOUSBPipeStalled, {}, {}};
        if ((r.bmRequestType & 0x60) == 0) return answerStandardRequest(standard, r);
        if (size == 0) return stall;
        const bool request3 = productID == 114 || productID == 115;
        const bool read = r.bmRequestType == 0xA1 && r.bRequest == (request3 ? 3 : 0x85);
        const bool write = r.bmRequestType == 0x21 && r.bRequest == (request3 ? 3 : 0x05);
        if ((!read && !write) || r.wIndex != kSettingsEntity || (r.wValue != 0 && r.wValue != 2) ||
            r.wLength != size)
            return stall;
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<uint8_t>& image = r.wValue == 2 ? stored : live;
        std::optional<MicrophoneFault> fault;
        if (!faults.empty()) {
            fault = faults.front();
            faults.pop_front();
        }
        if (fault == MicrophoneFault::TimeOut) return {kIOReturnTimeout, {}, {}};
        if (fault == MicrophoneFault::Stall) return stall;
        const bool shortTransfer = fault == MicrophoneFault::ShortTransfer;
        ControlResult result;
        if (read) {
            result.data.assign(image.begin(), image.end() - (shortTransfer ? 1 : 0));
            if (!shortTransfer) ++reads;
        } else if (shortTransfer) {
            result.lengthDone = uint32_t(size - 1);
        } else {
            image = r.data;
            ++writes;
        }
        return result;
    }
};

bool SimulatedMicrophone::isDFUMode(uint16_t productID) {
    return productID == 111 || productID == 113 || productID == 115 || productID == 126 || productID == 167;
}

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
    Device& d = device_;
    d.vendorID = kVendor;
    d.productID = productID;
    d.bcdDevice = bcdDevice;
    d.locationID = locationID;
    d.speed = kUSBDeviceSpeedHigh;
    d.name = registryName(productID);
    d.strings = {{1, "Norvane"}, {2, d.name}, {3, serialNumber}};
    d.serialNumberIndex = 3;
    if (isDFUMode(productID)) {
        d.speed = kUSBDeviceSpeedFull;
        d.interfaces = {{0, 0, 0xFE, 0x01, 0x02, {}}};
    } else {
        // Audio control, then audio streaming for the microphone (in) and the headphones (out).
        d.interfaces = {{0, 0, 1, 1, 0, {}},
                        {1, 0, 1, 2, 0, {}},
                        {2, 0, 1, 2, 0, {}},
                        {1, 1, 1, 2, 0, {{1, kUSBIn, kUSBIsoc, 196, 1}}},
                        {2, 1, 1, 2, 0, {{2, kUSBOut, kUSBIsoc, 392, 1}}}};
    }
    state_->productID = productID;
    state_->size = settingsSize(productID, bcdDevice);
    state_->live.assign(state_->size, 0);
    state_->stored.assign(state_->size, 0);
    std::weak_ptr<State> weak = state_;
    d.handler = [weak](const ControlRequest& r) -> ControlResult {
        if (auto state = weak.lock()) return state->answer(r);
        return {kIOReturnNoDevice, {}, {}};
    };
}

uint64_t SimulatedMicrophone::plug() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->standard = device_;
        state_->standard.handler = nullptr;
    }
    entryID_ = IOKitSimulation::plug(device_);
    return entryID_;
}

bool SimulatedMicrophone::unplug() { return IOKitSimulation::unplug(entryID_); }

std::vector<uint8_t> SimulatedMicrophone::settings(bool stored) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return stored ? state_->stored : state_->live;
}

void SimulatedMicrophone::setSettings(bool stored, const std::vector<uint8_t>& image) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<uint8_t>& target = stored ? state_->stored : state_->live;
    std::fill(target.begin(), target.end(), 0);
    std::copy_n(image.begin(), std::min(image.size(), target.size()), target.begin());
}

void SimulatedMicrophone::setLiveByte(size_t offset, uint8_t value) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (offset < state_->live.size()) state_->live[offset] = value;
}

void SimulatedMicrophone::injectFault(MicrophoneFault fault, int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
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

}  // namespace IOKitSimulation
