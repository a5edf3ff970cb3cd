// Two separately built modules, each with its own copy of the portable core, loaded into this
// program: they share app variables, the unique-number counter and memory blocks through the
// cross-module cast.
#include "portable-core/appvars/CAppVar.h"
#include "portable-core/appvars/CModuleVar.h"
#include "portable-core/appvars/CRecycledCountedObject.h"
#include "portable-core/buffers/CMemoryBufferBlock.h"
#include "portable-core/tests/SourceTree.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef APPVAR_TEST_MODULE_A
#error "APPVAR_TEST_MODULE_A must name the first test module"
#endif

namespace {

class LoadedModule {
public:
    explicit LoadedModule(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (m_handle == nullptr)
            ADD_FAILURE() << dlerror();
    }
    ~LoadedModule() { Close(); }
    void Close()
    {
        if (m_handle != nullptr)
            dlclose(m_handle);
        m_handle = nullptr;
    }
    template <class F>
    F* Get(const char* name)
    {
        auto* symbol = reinterpret_cast<F*>(dlsym(m_handle, name));
        if (symbol == nullptr)
            ADD_FAILURE() << "missing " << name;
        return symbol;
    }
    bool IsLoaded() const { return m_handle != nullptr; }

private:
    void* m_handle;
};

TEST(AppVarModules, TwoModulesShareValuesCounterAndBlocks)
{
    // The counter was made at start-up by this program: the first number is 1025.
    EXPECT_EQ(CRecycledCountedObject::AssignUniqueID(), 1025);
    EXPECT_EQ(GetLocalModuleID(), GetExecutableModuleID());
    EXPECT_EQ(DebugGetClientModules(), 1);

    LoadedModule a(PathFromProgram(APPVAR_TEST_MODULE_A).c_str());
    LoadedModule b(PathFromProgram(APPVAR_TEST_MODULE_B).c_str());
    ASSERT_TRUE(a.IsLoaded() && b.IsLoaded());
    EXPECT_EQ(DebugGetClientModules(), 3);

    // Module identifiers: distinct, never the executable's.
    void* idA = a.Get<void*()>("TestModule_LocalModuleID")();
    void* idB = b.Get<void*()>("TestModule_LocalModuleID")();
    EXPECT_NE(idA, idB);
    EXPECT_NE(idA, reinterpret_cast<void*>(1));
    EXPECT_NE(idA, nullptr);
    EXPECT_EQ(a.Get<void*()>("TestModule_LocalModuleID")(), idA);

    // One counter for all three copies of the core.
    const int32_t fromA = a.Get<int32_t()>("TestModule_NextUniqueID")();
    const int32_t fromB = b.Get<int32_t()>("TestModule_NextUniqueID")();
    EXPECT_EQ(fromA, 1026);
    EXPECT_EQ(fromB, 1027);
    EXPECT_EQ(CRecycledCountedObject::AssignUniqueID(), 1028);

    // One shared value, constructed once, destroyed by the last detach.
    int constructs = 0;
    int destructs = 0;
    auto attachA = a.Get<intptr_t(int*, int*)>("TestModule_Attach");
    auto attachB = b.Get<intptr_t(int*, int*)>("TestModule_Attach");
    const intptr_t valueA = attachA(&constructs, &destructs);
    const intptr_t valueB = attachB(&constructs, &destructs);
    EXPECT_NE(valueA, 0);
    EXPECT_EQ(valueA, valueB);
    EXPECT_EQ(constructs, 1);
    a.Get<void()>("TestModule_Detach")();
    EXPECT_EQ(destructs, 0);
    b.Get<void()>("TestModule_Detach")();
    EXPECT_EQ(destructs, 1);

    // Cross-module cast: both modules use this program's cast function, which recognises a
    // block made by either module.
    auto exeCast = &CrossModuleDynCast<CMemoryBufferBlock>::LocalDynCast;
    EXPECT_EQ(a.Get<void*()>("TestModule_ExeCastFunction")(), reinterpret_cast<void*>(exeCast));
    EXPECT_EQ(b.Get<void*()>("TestModule_ExeCastFunction")(), reinterpret_cast<void*>(exeCast));
    EXPECT_NE(b.Get<void*()>("TestModule_LocalCastFunction")(), reinterpret_cast<void*>(exeCast));
    CCountedObject* fromModule = a.Get<CCountedObject*(int32_t)>("TestModule_MakeBlock")(256);
    CMemoryBufferBlock* block = exeCast(fromModule);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetSize(), 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block->GetBuffer()) % 64, 0u);
    // This program's node answers for module 1; module A's own node is on the same list.
    auto& variable = CrossModuleDynCast<CMemoryBufferBlock>::sModuleDynCasts_svi();
    const CAppVarModuleID moduleA = static_cast<CAppVarModuleID>(idA);
    EXPECT_EQ(variable.Get(moduleA, false), a.Get<void*()>("TestModule_LocalCastFunction")())
        << "module A's node is linked";
    fromModule->rc_Unref();

    b.Close();
    EXPECT_EQ(DebugGetClientModules(), 2);
    a.Close();
    EXPECT_EQ(DebugGetClientModules(), 1);
    // Unloaded modules have left the list: their identifiers fall back to this module's value.
    EXPECT_EQ(variable.Get(moduleA, false), exeCast);
    EXPECT_THROW(variable.Get(moduleA, true), int);
}

TEST(AppVarModules, ForgedRegistryValuesAreRefused)
{
    char name[40];
    AppVarRegistryVariableName(name);
    const char* published = std::getenv(name);
    ASSERT_NE(published, nullptr);
    const std::string real = published;
    CAppVarSharedRegistry* registry = OpenAppVarSharedRegistry();
    ASSERT_NE(registry, nullptr);

    static uint32_t lookalike[64] = {};  // readable memory without the marker
    char forged[3][40];
    std::snprintf(forged[0], sizeof forged[0], "AV%016llX.",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(lookalike)));
    std::snprintf(forged[1], sizeof forged[1], "AV%016llX.", 0x10ULL);  // unmapped
    std::snprintf(forged[2], sizeof forged[2], "AV%016llX.", 0x7FFFFFFFF000ULL);
    for (const char* value : {forged[0], forged[1], forged[2]}) {
        setenv(name, value, 1);
        EXPECT_EQ(OpenAppVarSharedRegistry(), nullptr) << value;
    }
    // The marker alone is not enough: the registry must belong to this process.
    struct alignas(16) Header {
        uint32_t marker[12];
        int64_t owner;
        char rest[64];
    };
    static Header otherProcess;
    for (uint32_t& word : otherProcess.marker)
        word = CAppVarSharedRegistry::kMarkerWord;
    otherProcess.owner = static_cast<int64_t>(getpid()) + 1;
    EXPECT_FALSE(CAppVarSharedRegistry::IsPlausible(&otherProcess));
    otherProcess.owner = getpid();
    EXPECT_TRUE(CAppVarSharedRegistry::IsPlausible(&otherProcess));
    EXPECT_TRUE(CAppVarSharedRegistry::IsPlausible(registry));

    // Values of the wrong form: lower-case digits, no final ".", anything else.
    std::string lower = real;
    for (size_t i = 2; i < 18 && i < lower.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    if (lower == real)  // the address happens to have no letter digits
        lower = "AV00007fffdeadbee0.";
    for (const std::string& value : {lower, real.substr(0, 18), real.substr(0, 18) + "!", std::string("garbage")}) {
        setenv(name, value.c_str(), 1);
        EXPECT_EQ(OpenAppVarSharedRegistry(), nullptr) << value;
    }
    setenv(name, real.c_str(), 1);
    EXPECT_EQ(OpenAppVarSharedRegistry(), registry);
}

// A module loaded while a forged value is published refuses it and runs on its own: its app
// variables stay unattached (their construct functions never run), its numbers come from its own
// counter and its cross-module cast falls back to its own.
TEST(AppVarModules, ModuleLoadedWithAForgedValueRunsOnItsOwn)
{
    char name[40];
    AppVarRegistryVariableName(name);
    const std::string real = std::getenv(name);
    static uint32_t lookalike[64] = {};
    char forged[40];
    std::snprintf(forged, sizeof forged, "AV%016llX.",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(lookalike)));
    setenv(name, forged, 1);
    {
        LoadedModule module(PathFromProgram(APPVAR_TEST_MODULE_A).c_str());
        ASSERT_TRUE(module.IsLoaded());
        EXPECT_EQ(module.Get<int32_t()>("TestModule_ClientModules")(), 0);
        int constructs = 0;
        int destructs = 0;
        EXPECT_EQ(module.Get<intptr_t(int*, int*)>("TestModule_Attach")(&constructs, &destructs), 0);
        EXPECT_EQ(constructs, 0);
        module.Get<void()>("TestModule_Detach")();
        EXPECT_EQ(module.Get<int32_t()>("TestModule_NextUniqueID")(), 1);
        EXPECT_EQ(module.Get<void*()>("TestModule_ExeCastFunction")(),
                  module.Get<void*()>("TestModule_LocalCastFunction")());
        EXPECT_EQ(std::count(lookalike, lookalike + 64, 0u), 64);  // never written
    }
    setenv(name, real.c_str(), 1);
    EXPECT_EQ(DebugGetClientModules(), 1);
}

// A module whose first opening failed and that opens the registry later becomes a client then,
// so its unloading leaves the other modules' registry alone.
TEST(AppVarModules, ModuleThatOpensLateCountsAsAClient)
{
    char name[40];
    AppVarRegistryVariableName(name);
    const std::string real = std::getenv(name);
    CAppVarSharedRegistry* registry = OpenAppVarSharedRegistry();
    ASSERT_NE(registry, nullptr);
    setenv(name, "garbage", 1);
    {
        LoadedModule module(PathFromProgram(APPVAR_TEST_MODULE_B).c_str());
        ASSERT_TRUE(module.IsLoaded());
        EXPECT_EQ(module.Get<int32_t()>("TestModule_ClientModules")(), 0);
        setenv(name, real.c_str(), 1);
        int constructs = 0;
        int destructs = 0;
        EXPECT_NE(module.Get<intptr_t(int*, int*)>("TestModule_Attach")(&constructs, &destructs), 0);
        EXPECT_EQ(constructs, 1);
        EXPECT_EQ(DebugGetClientModules(), 2);
        module.Get<void()>("TestModule_Detach")();
        EXPECT_EQ(destructs, 1);
    }
    EXPECT_EQ(DebugGetClientModules(), 1);
    EXPECT_EQ(OpenAppVarSharedRegistry(), registry);
    EXPECT_STREQ(std::getenv(name), real.c_str());
}

}  // namespace
