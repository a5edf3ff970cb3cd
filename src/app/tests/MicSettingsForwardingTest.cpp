// Microphone-settings forwarding: reports from another thread are applied on the GUI thread,
// in order, to the channel of that microphone; nothing is applied without a match or after
// the delegate is gone.
#include "app/controller/NVTSMicParamsForwarder.h"
#include "app/controller/NVTSMicSettingsReaderDelegate.h"
#include "app/tests/ShellTestSupport.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

class HardwareObserver : public NVTSConfigurationObserverInterface {
public:
    void hardwareDidChangeValueForUSBSetting(const std::string& inputID, const std::string& key) override
    {
        calls.push_back(inputID + " " + key);
        onGUIThread = onGUIThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    std::vector<std::string> calls;
    bool onGUIThread = true;
};

class MicSettingsForwarding : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override
    {
        for (const std::string id : {"Norvane Cirro Solo 10011", "Norvane Cirro Solo 1001"}) {
            auto group = std::make_shared<NVTSInputConfigurationGroup>("Tessaro Mic In " + id, id);
            group->AddInput(std::make_shared<NVTSInputConfiguration>(id, "Norvane Cirro Solo",
                                                                     NVTSEngineItemTypeSystemDevice));
            configuration->insertInput(group, configuration->getInputCount());
        }
        manager->addConfigurationObserver(observer);
    }
    // Reports from a thread of their own, as the polling thread does.
    void ReportFromAnotherThread(const std::vector<std::pair<std::string, double>>& changes)
    {
        std::thread poller([&] {
            for (const auto& [id, gain] : changes) {
                NVTSNorvaneMicHardwareSettings settings;
                settings.mGain = gain;
                delegate->norvaneMicrophoneHardwareSettingDidChange(id, settings, {NVTSSharedNames::kMicrophoneGain});
            }
        });
        poller.join();
    }
    static void Deliver() { QCoreApplication::processEvents(); }
    double Gain(const std::string& id) const
    {
        auto settings = manager->getInputWithID(id).lock()->GetMicrophoneSettings();
        return settings ? settings->mGain : -1;
    }

    Journal journal;
    std::shared_ptr<NVTSEngineConfigurationManager> manager =
        std::make_shared<NVTSEngineConfigurationManager>(std::make_shared<FakeAudioEngine>(journal));
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    std::shared_ptr<HardwareObserver> observer = std::make_shared<HardwareObserver>();
    std::unique_ptr<NVTSMicSettingsReaderDelegate> delegate =
        std::make_unique<NVTSMicSettingsReaderDelegate>(manager);
};

TEST_F(MicSettingsForwarding, ChangesFromAnotherThreadAreAppliedInOrderOnTheGUIThread)
{
    ReportFromAnotherThread({{"Norvane Cirro Solo 1001", 0.25}, {"Norvane Cirro Solo 1001", 0.5},
                             {"Norvane Cirro Solo 1001", 0.75}});
    EXPECT_TRUE(observer->calls.empty());  // nothing before the GUI thread runs its events

    Deliver();
    // One slot call per report, in the order reported: the last value stays.
    EXPECT_EQ(observer->calls, (std::vector<std::string>(3, "Norvane Cirro Solo 1001 Microphone Gain")));
    EXPECT_TRUE(observer->onGUIThread);
    EXPECT_EQ(Gain("Norvane Cirro Solo 1001"), 0.75);
    // The exact identifier wins over the channel whose identifier only contains it.
    EXPECT_EQ(Gain("Norvane Cirro Solo 10011"), -1);
}

TEST_F(MicSettingsForwarding, ContainmentMatchesWhenNoIdentifierIsEqualAndOtherwiseNothingChanges)
{
    ReportFromAnotherThread({{"Norvane Cirro Solo 100", 0.3}, {"Cirro Studio 42", 0.4}, {"", 0.5}});
    Deliver();
    // The first entry in configuration order containing the reported identifier: a group
    // comes before its members, and hands the settings on to its microphone.
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"Tessaro Mic In Norvane Cirro Solo 10011 Microphone Gain"}));
    EXPECT_EQ(Gain("Norvane Cirro Solo 10011"), 0.3);
    EXPECT_EQ(Gain("Norvane Cirro Solo 1001"), -1);
}

TEST_F(MicSettingsForwarding, NothingIsAppliedAfterTheDelegateIsGone)
{
    ReportFromAnotherThread({{"Norvane Cirro Solo 1001", 0.25}});
    delegate.reset();
    Deliver();
    EXPECT_TRUE(observer->calls.empty());
    EXPECT_EQ(Gain("Norvane Cirro Solo 1001"), -1);
}

}  // namespace
