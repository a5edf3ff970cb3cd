// Removing and moving top-level inputs: callbacks with their indexes, one engine push, and
// indexes out of range refused without a change.
#include "config-manager/tests/ManagerTestSupport.h"

#include <gtest/gtest.h>

namespace {

class InputEditsObserver : public NVTSConfigurationObserverInterface {
public:
    explicit InputEditsObserver(Journal& journal) : mJournal(journal) {}
    void willRemoveInputWithIdentifier(size_t index, const std::string& id) override
    {
        mJournal.push_back("will remove " + std::to_string(index) + " " + id);
    }
    void didRemoveInputWithIdentifier(size_t index, const std::string& id) override
    {
        mJournal.push_back("removed " + std::to_string(index) + " " + id);
    }
    void didRemoveOutputWithIdentifier(size_t index, const std::string& id) override
    {
        mJournal.push_back("removed output " + std::to_string(index) + " " + id);
    }
    void didMoveInputWithIdentifier(size_t index, const std::string& id) override
    {
        mJournal.push_back("moved " + std::to_string(index) + " " + id);
    }

private:
    Journal& mJournal;
};

class InputEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager->addConfigurationObserver(observer);
        for (const char* id : {"g0", "g1", "g2"}) {
            auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
            group->AddInput(std::make_shared<NVTSInputConfiguration>(std::string(id) + "m", "M",
                                                                     NVTSEngineItemTypeSystemDevice));
            configuration->insertInput(group, configuration->getInputCount());
        }
        journal.clear();
    }
    std::vector<std::string> order() const
    {
        std::vector<std::string> ids;
        for (const auto& input : configuration->GetInputs())
            ids.push_back(input->GetIdentifier());
        return ids;
    }
    int pushes() const
    {
        return int(std::count_if(journal.begin(), journal.end(),
                                 [](const std::string& line) { return line.rfind("update", 0) == 0; }));
    }

    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager =
        std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    std::shared_ptr<InputEditsObserver> observer = std::make_shared<InputEditsObserver>(journal);
};

TEST_F(InputEdits, RemoveAGroupAsOneEntry)
{
    manager->removeInputWithID("g1");
    EXPECT_EQ(order(), (std::vector<std::string>{"g0", "g2"}));
    std::vector<std::string> callbacks;
    for (const auto& line : journal)
        if (line.rfind("will", 0) == 0 || line.rfind("removed", 0) == 0)
            callbacks.push_back(line);
    EXPECT_EQ(callbacks, (std::vector<std::string>{"will remove 1 g1", "removed 1 g1"}));
    EXPECT_EQ(pushes(), 1);
    manager->removeInputWithID("g1m");  // members are not searched
    EXPECT_EQ(order(), (std::vector<std::string>{"g0", "g2"}));
}

TEST_F(InputEdits, MoveZeroToTwo)
{
    manager->MoveInputAtIndexToIndex(0, 2);
    EXPECT_EQ(order(), (std::vector<std::string>{"g1", "g2", "g0"}));
    EXPECT_EQ(journal, std::vector<std::string>{"moved 2 g0"});
}

TEST_F(InputEdits, IndexesOutOfRangeChangeNothing)
{
    manager->removeInputAtIndex(3);
    manager->insertInput(std::make_shared<NVTSInputConfiguration>("x", "X", NVTSEngineItemTypeSystemDevice), 4);
    manager->MoveInputAtIndexToIndex(3, 0);
    manager->MoveInputAtIndexToIndex(0, 3);
    EXPECT_EQ(order(), (std::vector<std::string>{"g0", "g1", "g2"}));
    EXPECT_TRUE(journal.empty());
}

TEST_F(InputEdits, RemoveOutputsByIndexAndID)
{
    for (const char* mix : {"m0", "m1", "m2"})
        AddOutput(*configuration, std::string("out ") + mix, mix);
    journal.clear();
    manager->removeOutputAtIndex(3);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(configuration->getOutputCount(), 3u);
    const std::string second = configuration->GetOutputs()[1]->GetIdentifier();
    manager->removeOutputWithID(second);
    EXPECT_EQ(configuration->getOutputCount(), 2u);
    EXPECT_EQ(pushes(), 1);
    EXPECT_EQ(journal.back(), "removed output 1 " + second);
    manager->removeOutputWithID("nowhere");
    EXPECT_EQ(configuration->getOutputCount(), 2u);
}

TEST_F(InputEdits, RemovedMonitorDeviceIsGone)
{
    engine->SetMonitorIdentifierForMixerWithID("phones", kStream);
    EXPECT_EQ(manager->GetMonitorDeviceIDForMixerID(kStream), "phones");
    manager->RemoveMonitorDeviceForMixerWithID(kStream);
    EXPECT_EQ(manager->GetMonitorDeviceIDForMixerID(kStream), "");
    EXPECT_TRUE(journal.empty());
}

}  // namespace
