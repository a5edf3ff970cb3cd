/*
 * Checks the result type that carries a plain code, or a custom type with a code of its own, plus
 * an optional message. Success, text, comparison and message are tested on values alone. The log
 * tests run on a fixture that captures the printed lines, so that both the level and the wording
 * can be compared.
 */
#include "device-support/NVAVResult.h"
#include "device-support/tests/LogCapture.h"

#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

TEST(NVAVResult, SuccessRuleAndTexts)
{
    // Plain codes succeed above zero, so 5 succeeds even without a name and 0 fails. For the three
    // named custom types it is the other way round: 0 is success, 2 and -50 are failures. Custom
    // type 1 fails even with 0. The last row shows that the text uses the low 32 bits: (1 << 32) +
    // 5 prints as 5.
    struct Case {
        NVAVResult result;
        bool succeeds;
        std::string text;
    };
    const Case cases[] = {
        {NVAVResult(1), true, "NVAVResult 1: Ok"},
        {NVAVResult(4), true, "NVAVResult 4: OkButIncomplete"},
        {NVAVResult(0), false, "NVAVResult 0: ErrCustom"},
        {NVAVResult(-1), false, "NVAVResult -1: ErrUnknown"},
        {NVAVResult(-8), false, "NVAVResult -8: ErrInvalidParameter"},
        {NVAVResult(-300), false, "NVAVResult -300: ErrInvalidOperation"},
        {NVAVResult(5), true, "NVAVResult 5: UNKNOWN"},
        {NVAVResult(-50), false, "NVAVResult -50: UNKNOWN"},
        {NVAVResult(kNVAVResultCustomTypeMainConcept, 0), true, "MainConcept Result 0"},
        {NVAVResult(kNVAVResultCustomTypeDevice, 0), true, ""},
        {NVAVResult(kNVAVResultCustomTypeMac, 0), true, "Mac Result 0"},
        {NVAVResult(kNVAVResultCustomTypeMac, -50), false, "Mac Result -50"},
        {NVAVResult(kNVAVResultCustomTypeDevice, 2), false, ""},
        {NVAVResult(NVAVResultCustomType(1), 0), false, ""},
        {NVAVResult(kNVAVResultCustomTypeMainConcept, (int64_t(1) << 32) + 5), false, "MainConcept Result 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.result.Succeeded(), c.succeeds);
        EXPECT_EQ(c.result.toString(), c.text);
    }
}

TEST(NVAVResult, ComparisonIgnoresTheMessage)
{
    EXPECT_TRUE(NVAVResult(-8) == NVAVResult(-8, "with %s", "message"));
    EXPECT_TRUE(NVAVResult(-8) == -8);
    EXPECT_FALSE(NVAVResult(-8) != NVAVResult(-8));
    EXPECT_TRUE(NVAVResult(kNVAVResultCustomTypeMac, 1) != NVAVResult(kNVAVResultCustomTypeMac, 2));
    // Comparing with a plain code looks at the code field alone.
    EXPECT_TRUE(NVAVResult(kNVAVResultCustomTypeMac, 7) == 0);
}

TEST(NVAVResult, AssigningACodeKeepsCustomCodeAndMessage)
{
    // Assigning a code resets the custom type but leaves the custom code 2 and the message in
    // place. The result then succeeds and prints as Ok, yet differs from a fresh NVAVResult(1),
    // because comparison also looks at the custom code.
    NVAVResult result(kNVAVResultCustomTypeDevice, 2, "detach failed");
    result = 1;
    EXPECT_EQ(result.GetCode(), 1);
    EXPECT_EQ(result.GetCustomType(), kNVAVResultCustomTypeNone);
    EXPECT_EQ(result.GetCustomCode(), 2);
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.toString(), "NVAVResult 1: Ok");
    EXPECT_EQ(result.GetMessage(), "detach failed");
    EXPECT_TRUE(result != NVAVResult(1));
}

TEST(NVAVResult, MessagesAndTheirLimit)
{
    EXPECT_EQ(NVAVResult(-7).GetMessage(), "NVAVResult -7: ErrInvalidState");
    EXPECT_EQ(NVAVResult(-7, "bad %d", 3).GetMessage(), "bad 3");
    // A null format falls back to the text of the code, whereas SetMessage with null keeps the
    // message already there.
    EXPECT_EQ(NVAVResult(-7, nullptr).GetMessage(), NVAVResult(-7).toString());

    NVAVResult result(-1, "first");
    result.SetMessage(nullptr);
    EXPECT_EQ(result.GetMessage(), "first");
    const std::string long600(600, 'x');
    result.SetMessage("%s", long600.c_str());
    // A message holds at most 511 characters; the other 89 of the 600 are cut off.
    EXPECT_EQ(result.GetMessage(), std::string(511, 'x'));
}

// Turns variable arguments into the va_list that _FormattedString takes; va_end has to run before
// the return.
int formatted(char* buffer, int32_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = NVAVResult::_FormattedString(buffer, size, format, args);
    va_end(args);
    return n;
}

TEST(NVAVResult, FormattedStringReportsTheWholeLength)
{
    char buffer[8];
    // abcdef-42 has 9 characters, so 9 comes back although the buffer has room for 7 of them and
    // the terminating null.
    EXPECT_EQ(formatted(buffer, sizeof buffer, "%s-%d", "abcdef", 42), 9);
    EXPECT_STREQ(buffer, "abcdef-");
}

TEST(NVAVResult, PlainCodesDoNotAllocate)
{
    AllocationCounter counter;
    NVAVResult result(-16);
    NVAVResult copy = result;
    copy = 1;
    // Gathered in one bool so that the gtest checks come after the counted operations.
    const bool ok = copy.Succeeded() && !result.Succeeded() && result == -16 &&
                    NVAVResult(kNVAVResultCustomTypeMac, 0).Succeeded();
    NVAVResult(1).LogError("not expanded %d", 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(counter.count(), 0);
}

TEST(NVAVResult, CodeStringsStatic)
{
    EXPECT_STREQ(NVAVResult::GetResultCodeString(-108), "ErrDeviceInUse");
    EXPECT_STREQ(NVAVResult::GetResultCodeString(-17), "UNKNOWN");
    EXPECT_STREQ(NVAVResult(-101).GetResultCodeString(), "ErrInvalidPath");
}

class NVAVResultLog : public LogCapture {
protected:
    void SetUp() override
    {
        // The base class sets up the capture, then all three levels are switched on for this
        // module, so a missing line means that the result chose not to write it.
        LogCapture::SetUp();
        dbgcommand("NVAVResult ERR:1 WRN:1 INF:1");
    }
};

TEST_F(NVAVResultLog, FailuresAtErrorSuccessesOnlyThroughLog)
{
    NVAVResult(1).LogError("quiet %d", 1);
    EXPECT_TRUE(lines.empty());

    NVAVResult(1).Log("loud %d", 2);
    EXPECT_TRUE(has("loud 2 (NVAVResult 1: Ok)", eDbgPrintLevelInfo));

    NVAVResult(-7).LogError("ReadMicrophoneConfiguration");
    EXPECT_TRUE(has("ReadMicrophoneConfiguration (NVAVResult -7: ErrInvalidState)", eDbgPrintLevelError));
    EXPECT_TRUE(has("NVAVResult", eDbgPrintLevelError));

    NVAVResult(-7).Log("again");
    EXPECT_TRUE(has("again (NVAVResult -7: ErrInvalidState)", eDbgPrintLevelError));

    // A device failure has no text: the line ends in an empty pair of parentheses.
    NVAVResult(kNVAVResultCustomTypeDevice, 2).LogError("detach");
    EXPECT_TRUE(has("detach ()", eDbgPrintLevelError));

    NVAVResult(-2, "no buffer").LogError("alloc");
    EXPECT_TRUE(has("alloc (no buffer)", eDbgPrintLevelError));
    // Five lines from six calls: the LogError on a success at the top wrote none.
    EXPECT_EQ(lines.size(), 5u);
}

TEST_F(NVAVResultLog, DisabledLevelWritesNothing)
{
    // Takes back what SetUp enabled; the next test of the fixture gets the level again through its
    // own SetUp.
    dbgcommand("NVAVResult INF:0");
    NVAVResult(1).Log("hidden");
    EXPECT_TRUE(lines.empty());
}

}  // namespace
