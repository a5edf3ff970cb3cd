// The stand-ins' hook connected to this log: their modules are log modules of their own.
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/StandInLogBridge.h"
#include "portable-core/tests/LogCapture.h"
#include "stand-in-log/StandInLog.h"

#include <gtest/gtest.h>

STANDIN_LOG_MODULE("BridgeStandIn");

// In a named namespace: the log's function column cuts a signature at its first parenthesis,
// which clang's "(anonymous namespace)::" would be.
namespace stand_in_bridge_test {

void WriteEachLevel()
{
    STANDIN_ERR("error %d", 1);
    STANDIN_WRN("warning %d", 2);
    STANDIN_INF("information %d", 3);
    STANDIN_DBG("debugging %d", 4);
}

}  // namespace stand_in_bridge_test

namespace {

using stand_in_bridge_test::WriteEachLevel;

TEST(StandInLogBridge, StandInLinesFollowTheirModulesSwitches)
{
    NplConnectStandInLog();
    ASSERT_GE(_dbgGetModuleIndex("BridgeStandIn"), 0);

    {
        LogCapture log;
        WriteEachLevel();
        EXPECT_EQ(log.count("BridgeStandIn"), 3) << "errors, warnings and information are on, debugging off";
        EXPECT_TRUE(log.contains("warning 2"));
        EXPECT_TRUE(log.contains("WriteEachLevel"));
        EXPECT_FALSE(log.contains("debugging 4"));
    }
    {
        ASSERT_GE(dbgcommand("BridgeStandIn DBG:1"), 0);
        ASSERT_GE(dbgcommand("BridgeStandIn WRN:0"), 0);
        LogCapture log;
        WriteEachLevel();
        EXPECT_TRUE(log.contains("debugging 4"));
        EXPECT_FALSE(log.contains("warning 2"));
        EXPECT_TRUE(log.contains("error 1"));
    }
    StandInLog::Connect(nullptr);
}

}  // namespace
