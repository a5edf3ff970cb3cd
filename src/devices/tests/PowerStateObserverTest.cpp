// The power-state observer over the simulated system power messages.

#include "devices/NVTSPowerStateObserver.h"

#include "device-support/tests/LogCapture.h"

#include "core-foundation/CFRunLoop.h"
#include "iokit/Simulation.h"

#include <string>
#include <vector>

namespace {

// Each test gets its own observer, and each state it reports is stored as a Call together with the
// number of acknowledgements sent by then.
class PowerStateObserverTest : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        // The acknowledgement list belongs to the simulation, not to a test, so entries from an
        // earlier test would shift the counts.
        IOKitSimulation::clearPowerAcknowledgements();
        observer = std::make_unique<NVTSPowerStateObserver>();
        // What the application sees, with the acknowledgements sent before each call.
        observer->SetPowerStateCallback([this](NVTSPowerState state) {
            // The count is taken inside the callback, so it shows the order: with 11 acknowledged,
            // will-sleep 12 must still see 1 here.
            calls.push_back({int(state), IOKitSimulation::powerAcknowledgements().size()});
        });
    }
    void TearDown() override
    {
        // The callback captures this fixture, so the observer goes while calls and the log capture
        // still exist.
        observer.reset();
        LogCapture::TearDown();
    }
    void send(uint32_t message, intptr_t argument)
    {
        // The result is the number of receivers reached, so 1 means that the observer is
        // registered exactly once.
        ASSERT_EQ(IOKitSimulation::sendSystemPowerMessage(message, argument), 1);
        // A zero timeout handles what is ready on the run loop and returns without waiting.
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    }
    std::vector<intptr_t> acknowledged() const
    {
        std::vector<intptr_t> arguments;
        for (const auto& a : IOKitSimulation::powerAcknowledgements())
            arguments.push_back(a.argument);
        return arguments;
    }

    struct Call {
        int state;
        size_t acknowledgementsBefore;
    };
    std::unique_ptr<NVTSPowerStateObserver> observer;
    std::vector<Call> calls;
};

TEST_F(PowerStateObserverTest, SleepAndWake)
{
    send(kIOMessageCanSystemSleep, 11);
    EXPECT_EQ(acknowledged(), (std::vector<intptr_t>{11}));
    EXPECT_TRUE(calls.empty()) << "can-sleep is only acknowledged";

    send(kIOMessageSystemWillSleep, 12);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].state, 1);
    EXPECT_EQ(calls[0].acknowledgementsBefore, 1u) << "the callback runs before will-sleep is acknowledged";
    EXPECT_EQ(acknowledged(), (std::vector<intptr_t>{11, 12}));
    EXPECT_TRUE(has("Powerstate: 1: ", 2));
    EXPECT_EQ(observer->GetPowerState(), NVTSPowerStateWillSleep);

    send(kIOMessageSystemWillNotSleep, 13);
    send(kIOMessageSystemHasPoweredOn, 14);
    // Two messages add one call, so one of them leaves the callback silent.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].state, 0);
    EXPECT_EQ(acknowledged(), (std::vector<intptr_t>{11, 12})) << "other messages are not acknowledged";
    EXPECT_TRUE(has("Powerstate: 0: ", 2));
}

TEST_F(PowerStateObserverTest, DisabledStillAcknowledges)
{
    observer->SetEnabled(false);
    send(kIOMessageSystemWillSleep, 21);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(acknowledged(), (std::vector<intptr_t>{21}));
    EXPECT_EQ(observer->GetPowerState(), NVTSPowerStateWillSleep) << "the state is kept while disabled";
}

TEST_F(PowerStateObserverTest, DestructionUnregisters)
{
    // The baseline is taken while the observer lives, so losing its one object shows as a drop of
    // 1.
    const int objects = IOKitSimulation::liveObjects();
    observer.reset();
    EXPECT_EQ(IOKitSimulation::powerRegistrations(), 0);
    EXPECT_EQ(IOKitSimulation::openRootPowerPorts(), 0);
    EXPECT_EQ(IOKitSimulation::liveObjects(), objects - 1) << "the notification port is destroyed";
    // With the registration gone the message reaches nobody, hence 0 where send() demands 1.
    EXPECT_EQ(IOKitSimulation::sendSystemPowerMessage(kIOMessageSystemWillSleep, 1), 0);

    IOKitSimulation::setSystemPowerRegistrationFails(true);
    {
        NVTSPowerStateObserver unregistered;  // no port; destruction has nothing to release
        EXPECT_EQ(IOKitSimulation::powerRegistrations(), 0);
    }
    // The failure switch is global to the simulation and would make later observers fail to
    // register.
    IOKitSimulation::setSystemPowerRegistrationFails(false);
}

}  // namespace
