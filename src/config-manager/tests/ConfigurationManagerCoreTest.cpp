// The manager core: activation order, when mixing starts, the reduced manager, observer
// registration and delivery, the settings writer and the default-output step.
#include "config-manager/NVTSLightEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Checks the configuration manager against fakes that write every call as a string into one shared
// journal, so comparing it with an expected list proves both which calls happened and in what
// order. A test builds a manager, attaches the fakes through Register or by hand, clears the
// journal and acts. Entries such as "update", "start" and "stop" come from the engine, "write ..."
// from the settings writer, and those prefixed "A: " or "B: " from the observers. A manager built
// with a null engine leaves just writer and observer entries.
class ManagerCore : public ::testing::Test {
protected:
    // A configuration with a monitor output and a microphone input holding settings, inside a
    // group together with an application input without settings.
    std::shared_ptr<NVTSEngineConfiguration> MakeConfiguration(bool withOutput)
    {
        auto configuration = std::make_shared<NVTSEngineConfiguration>();
        // Without an output the manager pushes the configuration but does not start mixing, so
        // this flag selects between the two activation paths.
        if (withOutput)
            AddOutput(*configuration, "Speakers", kLocal);
        auto plain = std::make_shared<NVTSInputConfiguration>("Norvane Cirro Solo 1", "Solo",
                                                              NVTSEngineItemTypeSystemDevice);
        // Settings are what trigger a write: this input and "Studio" give one write each, the
        // application input gives none.
        plain->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
        configuration->insertInput(plain, 0);
        auto group = std::make_shared<NVTSInputConfigurationGroup>("Group", "Group");
        auto member = std::make_shared<NVTSInputConfiguration>("Studio", "Studio", NVTSEngineItemTypeSystemDevice);
        member->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
        group->AddInput(member);
        group->AddInput(
            std::make_shared<NVTSInputConfiguration>("com.example.app", "App", NVTSEngineItemTypeApplicationAudio));
        // Placed after the plain input, so the expected write order is Solo first, then the
        // group's Studio.
        configuration->insertInput(group, 1);
        return configuration;
    }

    // Attaches A before B, the order in which deliveries are expected. The journal is cleared last
    // because setting a writer writes stored settings at once, which would otherwise end up in the
    // test's expectations.
    void Register(NVTSEngineConfigurationManager& manager)
    {
        manager.addConfigurationObserver(first);
        manager.addSystemAudioObserver(first);
        manager.addConfigurationObserver(second);
        manager.addSystemAudioObserver(second);
        manager.SetUSBSettingsWriter(writer);
        journal.clear();
    }

    // Must stay the first member: the initialisers below take a reference to it, and members are
    // built in declaration order and destroyed in reverse.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<RecordingObserver> first = std::make_shared<RecordingObserver>("A", journal);
    std::shared_ptr<RecordingObserver> second = std::make_shared<RecordingObserver>("B", journal);
    std::shared_ptr<RecordingWriter> writer = std::make_shared<RecordingWriter>(journal);
};

TEST_F(ManagerCore, ActivationDeliversInOrder)
{
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    Register(*manager);
    auto configuration = MakeConfiguration(true);
    manager->SetActiveConfiguration(configuration);
    EXPECT_EQ(manager->GetActiveConfiguration(), configuration);
    // Compares pointers: the engine receives the very object that was activated, not a copy.
    EXPECT_EQ(engine->lastConfiguration, configuration);
    // The default-output step pushes first (the monitor output does not follow the system
    // default), then the activation's own push finds the engine mixing.
    const Journal expected{"update",           "start",          "update",           "write Norvane Cirro Solo 1",
                           "write Studio",     "A: inputs changed", "B: inputs changed", "A: outputs changed",
                           "B: outputs changed", "A: loaded",     "B: loaded"};
    // Each event reaches both observers before the next event begins, and "loaded" comes last,
    // when the engine and the microphones have already been served.
    EXPECT_EQ(journal, expected);
}

// No observers or writer are attached here, so the journal holds engine calls alone.
TEST_F(ManagerCore, MixingStartsOnlyWithOutputsAndAnIdleEngine)
{
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    manager->SetActiveConfiguration(MakeConfiguration(false));
    EXPECT_EQ(journal, Journal{"update"});
    EXPECT_FALSE(engine->mixing);

    journal.clear();
    // Set by hand to show that a push without outputs does not stop an engine that is already
    // mixing.
    engine->mixing = true;
    manager->updateAudioEngineWithActiveConfiguration();
    EXPECT_EQ(journal, Journal{"update"});  // no outputs: mixing is left as it is
    manager->SetActiveConfiguration(MakeConfiguration(true));
    // Only the absence of "start" matters, not the number of updates. The journal still holds the
    // push before this activation, so the zero covers both.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "start"), 0);

    journal.clear();
    manager->RestartAudioEngine();
    // A restart stops and starts the engine without pushing the configuration again.
    EXPECT_EQ(journal, (Journal{"stop", "start"}));
}

TEST_F(ManagerCore, ReducedManagerNeverReachesAnEngine)
{
    auto manager = std::make_shared<NVTSLightEngineConfigurationManager>();
    EXPECT_NE(manager->GetSystemDeviceManager(), nullptr);
    Register(*manager);
    manager->SetActiveConfiguration(MakeConfiguration(true));
    manager->RestartAudioEngine();
    manager->updateAudioEngineWithActiveConfiguration();
    const Journal expected{"write Norvane Cirro Solo 1", "write Studio",      "A: inputs changed", "B: inputs changed",
                           "A: outputs changed",         "B: outputs changed", "A: loaded",         "B: loaded"};
    // The same sequence as in ActivationDeliversInOrder minus its three engine entries: 11 become
    // 8, with writes and deliveries in unchanged order.
    EXPECT_EQ(journal, expected);
    // Value edits skip the engine too.
    EXPECT_TRUE(manager->SetInputNodeMutedForMixer("Group", kLocal, true));
    // The mute was set on the group and is read back from its member, so a group edit reaches the
    // inputs inside it.
    EXPECT_TRUE(manager->GetInputNodeMutedForMixer("Studio", kLocal));
}

TEST_F(ManagerCore, EmptyConfigurationIsRefused)
{
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    Register(*manager);
    // A new manager already has an active configuration, so the comparison below shows that a real
    // one was kept.
    auto before = manager->GetActiveConfiguration();
    // Has to exist before the call, since it is the call that logs the refusal.
    LogCapture log;
    manager->SetActiveConfiguration(nullptr);
    EXPECT_EQ(manager->GetActiveConfiguration(), before);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(log.contains("empty configuration"));
}

// Counts the frees of the observer's control block: it goes only when no weak entry is left.
template <class T>
struct CountingAllocator {
    using value_type = T;
    explicit CountingAllocator(std::atomic<int>& frees) : frees(&frees) {}
    // allocate_shared rebinds the allocator to its own internal block type, which needs this
    // conversion. Passing the pointer on keeps all rebound copies counting into the same counter.
    template <class U>
    CountingAllocator(const CountingAllocator<U>& other) : frees(other.frees)
    {
    }
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n)
    {
        // allocate_shared places object and control block in one allocation, so this runs once per
        // observer, after the last shared and the last weak reference are gone.
        ++*frees;
        std::allocator<T>().deallocate(p, n);
    }
    // Memory comes from std::allocator in either case; sharing a counter is what makes two
    // allocators equal here.
    template <class U>
    bool operator==(const CountingAllocator<U>& other) const
    {
        return frees == other.frees;
    }
    std::atomic<int>* frees;
};

TEST_F(ManagerCore, ObserverRegistrationRules)
{
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
    manager->addConfigurationObserver(first);
    manager->addConfigurationObserver(second);
    manager->addConfigurationObserver(first);  // moves to the end, listed once
    std::atomic<int> frees{0};
    auto gone = std::allocate_shared<RecordingObserver>(CountingAllocator<RecordingObserver>(frees), "C", journal);
    manager->addConfigurationObserver(gone);
    // Destroys the observer while the manager's weak entry keeps the memory block alive.
    gone.reset();

    // An empty configuration has nothing to write, and these observers are registered for
    // configuration events only, so "loaded" is the one entry per observer.
    manager->SetActiveConfiguration(std::make_shared<NVTSEngineConfiguration>());
    EXPECT_EQ(journal, (Journal{"B: loaded", "A: loaded"}));  // the expired entry is skipped
    EXPECT_EQ(frees, 0);                                       // ... but kept until a removal
    // An empty pointer matches no live observer, but the removal also drops expired entries, which
    // releases the block: frees goes from 0 to 1. A and B stay registered.
    manager->removeConfigurationObserver({});
    EXPECT_EQ(frees, 1);

    // Removal during a delivery: the removed observer is still called in it, not afterwards;
    // one added during it is called from the next delivery on.
    auto late = std::make_shared<RecordingObserver>("L", journal);
    // Runs inside the delivery, while B is being called and A is still to come, so it changes the
    // list at the moment the rule is about.
    second->onLoaded = [&] {
        manager->removeConfigurationObserver(first);
        manager->addConfigurationObserver(late);
        // Makes the change happen in one delivery only; the next activation then shows its lasting
        // effect.
        second->onLoaded = nullptr;
    };
    journal.clear();
    manager->SetActiveConfiguration(std::make_shared<NVTSEngineConfiguration>());
    EXPECT_EQ(journal, (Journal{"B: loaded", "A: loaded"}));
    journal.clear();
    manager->SetActiveConfiguration(std::make_shared<NVTSEngineConfiguration>());
    // A is gone, and L follows B because new observers go to the end.
    EXPECT_EQ(journal, (Journal{"B: loaded", "L: loaded"}));
}

TEST_F(ManagerCore, SettingsWriterWritesStoredSettingsAtOnce)
{
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
    // Activated before any writer is set, and before the log capture below, so messages from the
    // activation are not counted.
    manager->SetActiveConfiguration(MakeConfiguration(false));
    journal.clear();
    {
        LogCapture log;
        manager->SetUSBSettingsWriter({});
        EXPECT_TRUE(journal.empty());
        // One message for each input that holds settings, Solo and Studio.
        EXPECT_EQ(log.count("No USB writer in place to write settings to device"), 2);
    }
    manager->SetUSBSettingsWriter(writer);
    // Setting the writer is enough to write the stored settings; no new activation is needed.
    EXPECT_EQ(journal, (Journal{"write Norvane Cirro Solo 1", "write Studio"}));
}

TEST_F(ManagerCore, DelegatesAndBufferSizes)
{
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    auto group = std::make_shared<NVTSInputConfigurationGroup>("Group", "Group");
    // With no delegate the answer follows the group's availability, hence false. The delegate's
    // answer then takes precedence.
    group->SetIsAvailable(false);
    EXPECT_FALSE(manager->GetUserInterfaceEnabledForInputGroup(group));
    auto policy = std::make_shared<TestPolicyDelegate>();
    manager->setVolumePolicyDelegate(policy);
    EXPECT_TRUE(manager->GetUserInterfaceEnabledForInputGroup(group));
    policy.reset();  // an expired delegate counts as unset
    EXPECT_FALSE(manager->GetUserInterfaceEnabledForInputGroup(group));

    auto configuration = manager->GetActiveConfiguration();
    // Three different values, so that a setter storing into the wrong field would show.
    manager->setInputBufferSizeMSec(12);
    manager->setOutputBufferSizeMSec(34);
    manager->setMixerBufferSizeMSec(56);
    // Read from the configuration itself: the manager keeps the size there and not in a field of
    // its own.
    EXPECT_EQ(configuration->getInputBufferSizeMSec(), 12u);
    EXPECT_EQ(manager->getOutputBufferSizeMSec(), 34u);
    EXPECT_EQ(manager->getMixerBufferSizeMSec(), 56u);
    // Changing buffer sizes neither pushes to the engine nor restarts it.
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(NVTSEngineConfigurationManager::IsRunningOnMac());
    EXPECT_FALSE(NVTSEngineConfigurationManager::IsRunningOnWindows());
    EXPECT_EQ(manager->GetOutputForMixerID(kLocal), nullptr);
}

TEST_F(ManagerCore, MonitorMixFollowsTheSystemDefaultOutput)
{
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    manager->addConfigurationObserver(first);
    // Builds the default-output entry: "Speakers" becomes the identifier
    // "Speakers@@SystemDefaultDevice@@", and the true argument flags it as the system default.
    auto makeDefault = [](const std::string& uid) {
        return std::make_shared<NVTSSystemOutputDevice>(uid + "@@SystemDefaultDevice@@", uid,
                                                        NVTSEngineItemTypeSystemDevice, true,
                                                        NVTSAudioOutputTerminalTypeSpeaker, "7");
    };
    auto* devices = manager->GetSystemDeviceManager();
    devices->SetAvailableDevices({}, {makeDefault("Speakers")});
    auto configuration = std::make_shared<NVTSEngineConfiguration>();
    auto output = AddOutput(*configuration, "Speakers@@SystemDefaultDevice@@", kLocal);
    // Marks the output as following the system default; its identifier also has to match the
    // listed entry for it to be available after activation.
    output->SetIsSystemDefaultDevice(true);
    manager->SetActiveConfiguration(configuration);
    EXPECT_TRUE(output->GetIsAvailable());

    devices->SetAvailableDevices({}, {makeDefault("Headphones")});
    journal.clear();
    {
        LogCapture log;
        manager->handleDefaultSystemOutChanged("", true);
        EXPECT_TRUE(log.contains("handleDefaultSystemOutChanged: changing local output form "
                                 "Speakers@@SystemDefaultDevice@@ to Headphones@@SystemDefaultDevice@@"));
    }
    // The handler was given an empty identifier, so the new output comes from the device manager's
    // list and not from the argument.
    EXPECT_EQ(output->GetIdentifier(), "Headphones@@SystemDefaultDevice@@");
    // Only this one output is redirected: there is no "update", so the whole configuration is not
    // pushed again.
    EXPECT_EQ(journal, (Journal{"output " + kLocal + " Headphones@@SystemDefaultDevice@@",
                                "A: mix output " + kLocal + " Headphones@@SystemDefaultDevice@@"}));

    devices->SetAvailableDevices({}, {});
    journal.clear();
    {
        LogCapture log;
        manager->handleDefaultSystemOutChanged("", false);
        // No default output device: a state of the system, not a failure.
        EXPECT_FALSE(log.contains("Requesting system default output failed"));
        EXPECT_TRUE(log.contains("No system default output: the monitor mix has no output until there is one"));
    }
    EXPECT_FALSE(output->GetIsAvailable());
    // The observer is told with an empty identifier, and the engine gets no output call.
    EXPECT_EQ(journal, (Journal{"A: mix output " + kLocal + " "}));
}

}  // namespace
