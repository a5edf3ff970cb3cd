// A USB device observer over the simulated bus, with helpers to plug our simulated microphones
// (each at a location of its own) and hand the observer the notices.
#pragma once

#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSUSBMicrophone.h"

#include "core-foundation/CFRunLoop.h"
#include "dispatch/Simulation.h"
#include "iokit/MicrophoneAudioSimulation.h"
#include "iokit/Simulation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MicrophoneBusFixture : public ::testing::Test {
protected:
    using SimulatedMicrophone = IOKitSimulation::SimulatedMicrophone;

    void SetUp() override
    {
        DispatchSimulation::drainMainQueue();
        observer = std::make_shared<NVTSDeviceObserverUSB>();
    }
    void TearDown() override
    {
        observer.reset();
        devices.clear();
        IOKitSimulation::unplugAll();
        DispatchSimulation::drainMainQueue();
    }
    void deliver()
    {
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        DispatchSimulation::drainMainQueue();
    }
    // The hardware id its audio device has.
    static std::string HardwareID(uint16_t productID, const std::string& serial)
    {
        return IOKitSimulation::microphoneAudioUID(productID, serial);
    }
    SimulatedMicrophone& plug(uint16_t productID, const std::string& serial, uint16_t bcd = 0x0130,
                              const std::function<void(SimulatedMicrophone&)>& prepare = nullptr)
    {
        auto d = std::make_unique<SimulatedMicrophone>(productID, serial,
                                                       0x14100000 + uint32_t(devices.size()) * 0x10000, bcd);
        if (prepare)
            prepare(*d);
        d->plug();
        devices.push_back(std::move(d));
        deliver();
        return *devices.back();
    }
    // Opens the device as the first request would (a Cirro Interface then makes its stored
    // settings live, which would replace a first write's image).
    void open(uint16_t productID, const std::string& serial)
    {
        auto microphone = observer->GetMicrophoneInterfaceWithHardwareID(HardwareID(productID, serial));
        ASSERT_TRUE(microphone);
        ASSERT_EQ(microphone->OpenInterface(), kIOReturnSuccess);
    }
    // The settings-image requests that reached the device: true for writes (SET_MEM).
    static std::vector<IOKitSimulation::ControlRequest> SettingsRequests(const SimulatedMicrophone& d, bool writes)
    {
        std::vector<IOKitSimulation::ControlRequest> found;
        for (const auto& r : d.requests())
            if (r.wIndex == 0x3300 && (r.bmRequestType == 0x21) == writes)
                found.push_back(r);
        return found;
    }

    std::shared_ptr<NVTSDeviceObserverUSB> observer;
    std::vector<std::unique_ptr<SimulatedMicrophone>> devices;
};
