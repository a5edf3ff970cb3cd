#include "portable-core/mx/MxModule.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/mx/MxStubResolution.h"

#include <gtest/gtest.h>

namespace {

// Every test starts and ends with no module list. (Cleaning up leaves resolutions made before
// pointing at freed modules: tests that resolve do not look their old resolutions up again.)
class MxModuleTest : public ::testing::Test {
protected:
    void SetUp() override { MxModule::CleanupModuleList(); }
    void TearDown() override { MxModule::CleanupModuleList(); }
};

TEST_F(MxModuleTest, OneModulePerUID)
{
    EXPECT_EQ(MxModule::FindModule(MxUID{1, 2}), nullptr);
    MxModule* module = MxModule::FindOrCreateModule(MxUID{1, 2});
    EXPECT_EQ(MxModule::FindOrCreateModule(MxUID{1, 2}), module);
    EXPECT_EQ(MxModule::ModuleCount(), 1);
    EXPECT_EQ(MxModule::FindModule(MxUID{1, 2}), module);
    EXPECT_STREQ(module->GetName(), "");
    EXPECT_EQ(module->GetLastUse(), MxModule::sCurrentlySafeTimestamp.load());
    EXPECT_NE(module->GetLastUse(), 0);
}

TEST_F(MxModuleTest, NameIsFilledInOnceAndNotChanged)
{
    MxModule* module = MxModule::FindOrCreateModule(MxUID{3, 4});
    MxModuleSpec named(MxUID{3, 4}, "Engine");
    named.AddAPIName("mixer");
    EXPECT_EQ(MxModule::FindOrCreateModule(named), module);
    EXPECT_STREQ(module->GetName(), "Engine");
    EXPECT_EQ(module->GetSpec().GetAPICount(), 1);
    EXPECT_EQ(MxModule::FindOrCreateModule(MxModuleSpec(MxUID{3, 4}, "Other")), module);
    EXPECT_STREQ(module->GetName(), "Engine");
    EXPECT_EQ(MxModule::FindModuleByName("Engine"), module);
    EXPECT_EQ(MxModule::FindModuleByName("Other"), nullptr);
    EXPECT_EQ(MxModule::ModuleCount(), 1);
}

TEST_F(MxModuleTest, LocalSpecifiers)
{
    const MxLocalModuleSpecifier empty("");
    const MxLocalModuleSpecifier null(nullptr);
    EXPECT_EQ(MxModule::ModuleCount(), 0);
    const MxLocalAPISpecifier emptyAPI("");
    EXPECT_EQ(MxModule::ModuleCount(), 0);

    const MxLocalModuleSpecifier first("Tessaro");
    const MxLocalModuleSpecifier second("Renamed");
    EXPECT_STREQ(MxGetLocalModuleName(), "Tessaro");
    const MxLocalAPISpecifier api("mixer");
    const MxLocalAPISpecifier again("mixer");
    const MxLocalAPISpecifier other("router");
    MxModule* local = MxModule::FindModule(*MxComputeLocalModuleRef());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetSpec().GetAPICount(), 2);
    EXPECT_EQ(MxModule::FindModuleForAPI("router"), local);
    EXPECT_EQ(MxModule::ModuleCount(), 1);
}

TEST_F(MxModuleTest, APISpecifierFirstThenName)
{
    const MxLocalAPISpecifier api("mixer");
    EXPECT_STREQ(MxGetLocalModuleName(), "");
    const MxLocalModuleSpecifier name("Late");
    EXPECT_STREQ(MxGetLocalModuleName(), "Late");
    EXPECT_EQ(MxModule::FindModuleForAPI("mixer"), MxModule::FindModuleByName("Late"));
}

TEST_F(MxModuleTest, OlderModuleAnswersForAnAPI)
{
    MxModuleSpec older(MxUID{10, 0}, "older");
    older.AddAPIName("shared");
    MxModuleSpec newer(MxUID{11, 0}, "newer");
    newer.AddAPIName("shared");
    MxModule* olderModule = MxModule::FindOrCreateModule(older);
    MxModule::FindOrCreateModule(newer);
    EXPECT_EQ(MxModule::FindModuleForAPI("shared"), olderModule);
    EXPECT_EQ(MxModule::FindModuleForAPI("absent"), nullptr);
}

TEST_F(MxModuleTest, VacatingResolutions)
{
    MxModule* module = MxModule::FindOrCreateModule(MxUID{5, 6});
    MxStubResolution loose;
    loose.module = module;
    loose.target = 0x1234;
    loose.direct = true;
    loose.stubFlag = 3;
    MxStubResolution fixed;
    fixed.module = module;
    fixed.target = 0x5678;
    fixed.moduleFixed = true;
    module->AddResolution(&loose);
    module->AddResolution(&fixed);
    {
        MxStubResolution deleted;
        deleted.module = module;
        module->AddResolution(&deleted);
        EXPECT_EQ(module->ResolutionCount(), 3);
    }
    EXPECT_EQ(module->ResolutionCount(), 2);

    auto* transport = reinterpret_cast<MxTransport*>(uintptr_t{0x1000});
    module->AddTransport(transport, 5);
    module->AddTransport(transport, 7);
    module->RemoveTransport(transport, 9);  // no such entry
    module->RemoveTransport(transport, 5);
    EXPECT_EQ(loose.target, 0x1234u);
    module->RemoveTransport(transport, 7);  // the last one: resolutions are vacated
    EXPECT_EQ(module->TransportCount(), 0);
    EXPECT_EQ(loose.target, 0u);
    EXPECT_FALSE(loose.direct);
    EXPECT_EQ(loose.stubFlag, 0);
    EXPECT_EQ(loose.module, nullptr);
    EXPECT_EQ(fixed.target, 0u);
    EXPECT_EQ(fixed.module, module);
    EXPECT_EQ(module->ResolutionCount(), 0);
    fixed.module = nullptr;
    MxModule::DebugDumpAll();
}

}  // namespace
