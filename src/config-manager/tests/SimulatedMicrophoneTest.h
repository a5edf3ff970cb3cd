// Fixture for manager tests over simulated microphones of ours plugged with their audio devices:
// fresh simulations, built-in speakers as the default output, a USB device observer and the
// configuration manager over a fake engine; channels holding microphone settings and the settings
// writes a microphone received.
#pragma once

#include "config-manager/tests/ManagerTestSupport.h"
#include "devices/NVTSDeviceObserverUSB.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"
#include "mixer-config/tools/NVTSConfigurationCalculator.h"

#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "core-audio/Simulation.h"
#include "core-foundation/CFRunLoop.h"
#include "dispatch/Simulation.h"
#include "iokit/MicrophoneAudioSimulation.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class SimulatedMicrophoneTest : public ::testing::Test {
protected:
    using PluggedMicrophone = IOKitSimulation::PluggedMicrophone;

    void SetUp() override
    {
        resetSimulations();
        startManager();
    }
    void TearDown() override
    {
        manager.reset();
        usbObserver.reset();
        for (auto& m : microphones)
            if (m.usb)
                IOKitSimulation::unplugMicrophoneWithAudioDevice(m);
        microphones.clear();
        IOKitSimulation::unplugAll();
        NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(nullptr);
        DispatchSimulation::drainMainQueue();
        resetSimulations();
    }
    void resetSimulations()
    {
        AppKitSimulation::reset();
        CaptureKitSimulation::reset();
        CoreAudioSimulation::reset();
        DispatchSimulation::drainMainQueue();
    }
    void startManager()
    {
        speakers = CoreAudioSimulation::addDevice(CoreAudioSimulation::builtInSpeakers());
        CoreAudioSimulation::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, speakers);
        // What the application installs: a channel is available while a member is present.
        NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(
            [](const NVTSInputConfigurationGroup* group) { return group->GetHasAvailabeInputs(); });
        usbObserver = std::make_shared<NVTSDeviceObserverUSB>();
        manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    }
    // Every notice delivered: USB notices on this run loop, audio notices through the main queue.
    void settle()
    {
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        ASSERT_TRUE(CoreAudioSimulation::waitForNotifications());
        DispatchSimulation::drainMainQueue();
    }
    // Plugs a microphone, its stored and live settings set to the image when one is given.
    PluggedMicrophone& plug(uint16_t productID, const std::string& serial, const std::vector<uint8_t>& image = {})
    {
        microphones.push_back(IOKitSimulation::plugMicrophoneWithAudioDevice(
            productID, serial, 0x14100000 + uint32_t(microphones.size()) * 0x10000));
        if (!image.empty()) {
            microphones.back().usb->setSettings(true, image);
            microphones.back().usb->setSettings(false, image);
        }
        settle();
        return microphones.back();
    }
    // A channel at the end of the configuration whose one member is the device, holding the
    // settings when given.
    // The member is named deviceName (the identifier when empty).
    std::shared_ptr<NVTSInputConfigurationGroup> AddChannel(const std::string& groupID, const std::string& deviceID,
                                                            std::shared_ptr<NVTSMicrophoneSettings> settings = nullptr,
                                                            const std::string& deviceName = {})
    {
        auto group = std::make_shared<NVTSInputConfigurationGroup>(groupID, groupID);
        auto member = std::make_shared<NVTSInputConfiguration>(deviceID, deviceName.empty() ? deviceID : deviceName,
                                                               NVTSEngineItemTypeSystemDevice);
        if (settings)
            member->SetMicrophoneSettings(std::move(settings));
        group->AddInput(member);
        configuration->insertInput(group, configuration->getInputCount());
        return group;
    }
    // The selectors (wValue) of the settings writes sent to the microphone, in order.
    static std::vector<uint16_t> WriteSelectors(const PluggedMicrophone& m)
    {
        std::vector<uint16_t> selectors;
        for (const auto& r : m.usb->requests())
            if (r.bmRequestType == 0x21 && r.wIndex == 0x3300)
                selectors.push_back(r.wValue);
        return selectors;
    }

    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfiguration> configuration = std::make_shared<NVTSEngineConfiguration>();
    AudioObjectID speakers = 0;
    std::shared_ptr<NVTSDeviceObserverUSB> usbObserver;
    std::shared_ptr<NVTSEngineConfigurationManager> manager;
    std::deque<PluggedMicrophone> microphones;  // references stay valid as more are plugged
};
