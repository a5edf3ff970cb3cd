/*
 * Checks the process-wide table of log modules and the statements that consult it: registering
 * names and flags, start levels, refusals when something is full, and skipping disabled
 * statements. A name is registered to get an index, flags are then added under that index, and
 * dbgIsOn() reads the resulting bits. The table outlives each test, so the fixture remembers the
 * names it used and clears up after itself.
 */
#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/ThreadIds.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Registers module names for one test and unregisters them afterwards, so the
// process-wide table is left as it was found.
class DebugModules : public ::testing::Test {
protected:
    // The name is noted before registering, so it is cleaned up even if a later assertion ends the
    // test.
    int32_t add(const std::string& name)
    {
        names.push_back(name);
        return dbgregister(name.c_str());
    }
    ~DebugModules() override
    {
        for (const auto& name : names)
            dbgunregister(name.c_str());
        // Unregistering leaves the flag bits behind, so they are cleared here, but only in entries
        // without a name; modules still registered keep theirs.
        for (int i = 0; i < kDbgModuleCount; ++i)
            if (!sDbgInfos[i].name)
                sDbgInfos[i].flags.store(0);
    }
    static uint64_t bits(int32_t module) { return sDbgInfos[module].flags.load(); }
    std::vector<std::string> names;
};

TEST_F(DebugModules, TableFullAtTheNameAfterTheLastFreeEntry)
{
    // Other code may hold entries already, so the free ones are counted rather than assumed.
    int freeEntries = 0;
    for (const auto& info : sDbgInfos)
        freeEntries += info.name == nullptr;

    for (int i = 0; i < freeEntries; ++i)
        ASSERT_GE(add("Full" + std::to_string(i)), 0);
    // The report appears once per process, so an earlier overflow decides which outcome is right
    // here.
    const bool reportedBefore = dbgModuleTableFullReported();
    ::testing::internal::CaptureStderr();
    const int32_t overflow = add("OneTooMany");
    EXPECT_EQ(add("TwoTooMany"), -1);
    const std::string report = ::testing::internal::GetCapturedStderr();

    // The first refusal in the process names the module and lists the table; later ones are silent.
    EXPECT_TRUE(dbgModuleTableFullReported());
    if (reportedBefore) {
        EXPECT_EQ(report, "");
    } else {
        // Searching backwards from position 0 makes this a "starts with" test.
        EXPECT_EQ(report.rfind("log module table full (256 modules): \"OneTooMany\"", 0), 0u) << report;
        EXPECT_NE(report.find("\n  255 "), std::string::npos) << report;
        EXPECT_EQ(report.find("TwoTooMany"), std::string::npos);
    }
    EXPECT_EQ(overflow, -1);
    EXPECT_EQ(_dbgGetModuleIndex("OneTooMany"), -1);
    // A refused module index can be passed on: no flag is added and every query answers no.
    EXPECT_EQ(dbgregisterflag(overflow, "ERR", 1), 0);
    EXPECT_FALSE(dbgIsOn(overflow, eDbgPrintLevelError));

    DbgModuleHandle handle;
    NplDebugPrintInit(&handle, "AlsoTooMany", 3, nullptr, 0);
    EXPECT_EQ(handle.moduleIndex, -1);
}

TEST_F(DebugModules, RegisteringAgainReturnsTheSameEntryAndKeepsItsBits)
{
    const int32_t first = add("Again");
    EXPECT_EQ(dbgregisterflag(first, "ERR", 1), 0);
    EXPECT_EQ(add("Again"), first);
    // The flag exists already, so its index comes back and the new value 0 is ignored.
    EXPECT_EQ(dbgregisterflag(first, "ERR", 0), 0);
    EXPECT_EQ(bits(first) & 1u, 1u);

    DbgModuleHandle handle;
    // Start level -1 would leave a new module with no bits at all.
    NplDebugPrintInit(&handle, "Again", -1, nullptr, 0);
    EXPECT_EQ(handle.moduleIndex, first);
    EXPECT_EQ(bits(first) & 1u, 1u) << "a second initialisation must not reset flags";
}

TEST_F(DebugModules, The33rdFlagIsRefusedAndNotStored)
{
    const int32_t module = add("ManyFlags");
    for (int i = 0; i < kDbgFlagCount; ++i)
        ASSERT_EQ(dbgregisterflag(module, ("F" + std::to_string(i)).c_str(), 0), i);
    // The returned 0 is also the index of F0, so the bits are checked to show that the value 1 did
    // not land there.
    EXPECT_EQ(dbgregisterflag(module, "F32", 1), 0);
    EXPECT_EQ(bits(module), 0u);
    EXPECT_EQ(dbgregisterflag(module, "F32", 1), 0);
}

TEST_F(DebugModules, SetFlagValueWrapsTheFlagIndexAndIgnoresBadModules)
{
    const int32_t module = add("Wrap");
    // 35 modulo 32 is 3, so bit 3 changes.
    dbgsetflagvalue(module, 35, 1);
    EXPECT_EQ(bits(module), 1u << 3);
    dbgsetflagvalue(module, 3, 0);
    EXPECT_EQ(bits(module), 0u);
    dbgsetflagvalue(kDbgModuleCount, 0, 1);
    dbgsetflagvalue(-1, 0, 1);  // must not touch memory outside the table
}

TEST_F(DebugModules, StartLevelSwitchesTheLevelFlags)
{
    struct Case {
        int level;
        uint64_t expected;
    };
    // Level n switches on bits 0 to n, so 2 gives binary 111; 7 stops at the four level flags.
    const Case cases[] = {{-1, 0x0}, {0, 0x1}, {1, 0x3}, {2, 0x7}, {3, 0xF}, {7, 0xF}};
    for (const auto& c : cases) {
        const std::string name = "Level" + std::to_string(c.level);
        names.push_back(name);
        DbgModuleHandle handle;
        NplDebugPrintInit(&handle, name.c_str(), c.level, nullptr, 0);
        EXPECT_EQ(bits(handle.moduleIndex), c.expected) << "start level " << c.level;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(handle.flagIndices[i], i);
    }
}

TEST_F(DebugModules, ExtraFlagsLandAtTheirPositions)
{
    names.push_back("Extras");
    const DbgExtraFlag extras[] = {{5, "Packets", true}};
    DbgModuleHandle handle;
    NplDebugPrintInit(&handle, "Extras", 2, extras, 1);
    // The handle's position 5 maps to flag 4, the next free one after the four levels.
    EXPECT_EQ(handle.flagIndices[5], 4);
    EXPECT_EQ(handle.flagIndices[4], 0);
    for (int i = 6; i < kDbgFlagCount; ++i)
        EXPECT_EQ(handle.flagIndices[i], 0);
    // 0x7 for levels 0 to 2 plus 0x10 for the extra flag.
    EXPECT_EQ(bits(handle.moduleIndex), 0x7u | 1u << 4);
}

TEST_F(DebugModules, UnregisterKeepsTheBitsAndFreesTheName)
{
    const int32_t module = add("Gone");
    dbgregisterflag(module, "ERR", 1);
    dbgunregister("Gone");
    EXPECT_EQ(_dbgGetModuleIndex("Gone"), -1);
    EXPECT_EQ(sDbgInfos[module].name, nullptr);
    EXPECT_EQ(sDbgInfos[module].flagNames[0], nullptr);
    EXPECT_EQ(bits(module), 1u);
    dbgunregister("NeverThere");
}

TEST(DebugStatement, ADisabledStatementEvaluatesNoArgument)
{
    CDbgModule module("GateProbe", eDbgPrintLevelError);
    int evaluated = 0;
    auto sideEffect = [&evaluated] { return ++evaluated; };

    NPL_LOG_TO(module, eDbgPrintLevelDebug, "%d", sideEffect());
    NPL_LOG_TO(module, eDbgPrintLevelInfo, "%d", sideEffect());
    EXPECT_EQ(evaluated, 0);

    // Shows that the counter does move when the level is on.
    NPL_LOG_TO(module, eDbgPrintLevelError, "probe %d", sideEffect());
    EXPECT_EQ(evaluated, 1);

    // Levels outside the 64 bits must be answered without shifting by them.
    EXPECT_FALSE(dbgIsOn(module.handle().moduleIndex, -1));
    EXPECT_FALSE(dbgIsOn(module.handle().moduleIndex, 64));
}

TEST(DebugStatement, ModuleHolderUnregistersOnDestruction)
{
    int32_t index;
    {
        CDbgModule module("Scoped");
        index = module.handle().moduleIndex;
        EXPECT_EQ(_dbgGetModuleIndex("Scoped"), index);
        EXPECT_TRUE(dbgIsOn(index, eDbgPrintLevelInfo));
        EXPECT_FALSE(dbgIsOn(index, eDbgPrintLevelDebug));
    }
    EXPECT_EQ(_dbgGetModuleIndex("Scoped"), -1);
    // No fixture clears the bits here, and they survive the module.
    sDbgInfos[index].flags.store(0);
}

TEST(DebugStatement, AssertionCheckReturnsAndIdsAreNonNegative)
{
    // The condition is false, so merely getting past this call is the check.
    dbgCheckAssertion(0, __PRETTY_FUNCTION__, __FILE__, __LINE__);
    EXPECT_GE(NplThreading_GetThreadId(), 0);
    EXPECT_EQ(NplThreading_GetProcessId(), getpid());
}

} // namespace
