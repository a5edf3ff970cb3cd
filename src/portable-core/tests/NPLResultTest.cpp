#include "portable-core/runtime/NPLResult.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(NPLResult, CoreFacilitiesAreNamed)
{
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0, "Success"},
        {0x80070057u, "Invalid argument"},
        {0x8007000Eu, "Out of memory"},
        {0x80004005u, "Generic failure"},
        {0x8000FFFFu, "Unexpected parameter or condition"},
        {0x8007023Eu, "Exception not handled"},
        {0x80070005u, "UnknownError"},  // facility 7, no name
        {1, "UnknownError"},
        {0xA0000001u, "UnknownError"},  // bit 29 set
        {0x80030001u, "UnknownError"},  // facility nobody serves
    };
    for (const auto& c : cases)
        EXPECT_STREQ(NPLGetResultName(static_cast<NPLResult>(c.code)), c.name) << std::hex << c.code;
}

class FixedName : public NPLResultNameProvider {
public:
    FixedName(int first, int end, const char* name, uint32_t only = 0)
        : NPLResultNameProvider(first, end), m_name(name), m_only(only)
    {
    }
    const char* GetResultName(NPLResult result) const override
    {
        return (m_only == 0 || static_cast<uint32_t>(result) == m_only) ? m_name : nullptr;
    }

private:
    const char* m_name;
    uint32_t m_only;
};

TEST(NPLResult, FacilityRanges)
{
    FixedName everything(-1, -1, "any");
    EXPECT_EQ(everything.FirstFacility(), 0);
    EXPECT_EQ(everything.EndFacility(), 8192);
    FixedName one(3072, -1, "one");
    EXPECT_EQ(one.FirstFacility(), 3072);
    EXPECT_EQ(one.EndFacility(), 3073);
    EXPECT_STREQ(NPLGetResultName(static_cast<NPLResult>(0x8C000001u)), "one");
    EXPECT_STREQ(NPLGetResultName(static_cast<NPLResult>(0x8C010001u)), "any");
}

TEST(NPLResult, NewerProviderAnswersFirstAndDestroyingOneUnlinksOnlyIt)
{
    auto older = std::make_unique<FixedName>(3072, -1, "older");
    auto newer = std::make_unique<FixedName>(3072, -1, "newer", 0x8C000002u);
    EXPECT_STREQ(NPLGetResultName(static_cast<NPLResult>(0x8C000002u)), "newer");
    EXPECT_STREQ(NPLGetResultName(static_cast<NPLResult>(0x8C000003u)), "older");  // newer says null
    EXPECT_EQ(NPLResultNameProvider::Head(), newer.get());

    older.reset();  // not the head
    EXPECT_STREQ(NPLGetResultName(static_cast<NPLResult>(0x8C000003u)), "UnknownError");
    EXPECT_STREQ(NPLGetResultName(static_cast<NPLResult>(0x8C000002u)), "newer");
    newer.reset();  // the head
    EXPECT_STREQ(NPLGetResultName(static_cast<NPLResult>(0x8C000002u)), "UnknownError");
    EXPECT_STREQ(NPLGetResultName(kNPLResultInvalidArgument), "Invalid argument");
}

TEST(NPLResult, ThrowCarriesTheCodeAsInt)
{
    EXPECT_NO_THROW(NPLThrow(0));
    try {
        NPLThrow(-1);
        FAIL() << "no exception";
    } catch (int code) {
        EXPECT_EQ(code, -1);
    }
    EXPECT_THROW(_NPLThrow(kNPLResultFailure), int);
    EXPECT_EQ(NPLAlwaysReturnZero(), 0);
}

}  // namespace
