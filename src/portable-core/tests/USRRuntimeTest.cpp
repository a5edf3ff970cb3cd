/*
 * Pins down the edge behaviour of the USR helper functions: null pointers, signs of comparisons,
 * byte swapping, clean-up of type names, rounding, date and zone texts, aligned memory and sleeps.
 * The tests share no state and can run in any order. Most feed a helper fixed input and compare
 * the result with a literal, often from a table of cases whose failure message names the input.
 * The expected values are the contract, so a change in a helper that alters one of them changes
 * what callers see.
 */
#include "portable-core/runtime/USRRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>

// Never defined here. typeid accepts a pointer to an incomplete class but not the class itself,
// which is why the test below takes the pointer's name.
class CNplThreadSafeObject;

namespace {

TEST(USRRuntime, StackTestTellsStackFromHeap)
{
    int local = 0;
    EXPECT_EQ(USRIsAddressOnStack(&local), 1);
    auto heap = std::make_unique<int>(0);
    // Only 1 means "on the stack"; the checks for other memory accept any other value.
    EXPECT_NE(USRIsAddressOnStack(heap.get()), 1);
    static int global = 0;
    EXPECT_NE(USRIsAddressOnStack(&global), 1);

    // Another thread's stack is not the caller's.
    int answerForOtherStack = 7;
    // The address belongs to the test's thread while the question is asked on the new one. Joining
    // at once makes the answer readable here and keeps the captured locals alive.
    std::thread([&] { answerForOtherStack = USRIsAddressOnStack(&local); }).join();
    EXPECT_NE(answerForOtherStack, 1);
    int answerForOwnStack = 7;
    std::thread([&] {
        int mine = 0;
        answerForOwnStack = USRIsAddressOnStack(&mine);
    }).join();
    EXPECT_EQ(answerForOwnStack, 1);
}

TEST(USRRuntime, ComparisonsOrderNullFirstAndReturnUnitSigns)
{
    // One pointer on both sides covers the comparison of a text with itself.
    const char* same = "abc";
    const struct {
        const char* a;
        const char* b;
        int cmp, casecmp;
    } cases[] = {
        {nullptr, "", -1, -1},  {"", nullptr, 1, 1},     {nullptr, nullptr, 0, 0}, {same, same, 0, 0},
        {"\x80", "A", -1, -1},  {"abc", "abd", -1, -1},  {"abd", "abc", 1, 1},     {"abc", "ABC", 1, 0},
        {"abc", "abcd", -1, -1}, {"Zebra", "apple", -1, 1}, {"[", "a", -1, 1},
    };
    // The table fixes two finer points. "\x80" sorts before "A", so text compares as signed
    // characters. "[" (0x5B) sorts before "a" (0x61) but after it without case, so folding goes to
    // upper case, where "A" is 0x41.
    for (const auto& c : cases) {
        EXPECT_EQ(USRStrcmp(c.a, c.b), c.cmp) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
        EXPECT_EQ(USRStrcasecmp(c.a, c.b), c.casecmp) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    }
    EXPECT_EQ(USRStrncmp("abcX", "abcY", 3), 0);
    EXPECT_EQ(USRStrncmp("abcX", "abcY", 4), -1);
    // A count of 0 compares nothing, so even null equals "a".
    EXPECT_EQ(USRStrncmp(nullptr, "a", 0), 0);
    EXPECT_EQ(USRStrncasecmp("ABCx", "abcy", 3), 0);
    EXPECT_EQ(USRMemcmp("\x01\xff", "\x01\x02", 2), 1);  // bytes compare unsigned
    EXPECT_EQ(USRMemcmp(nullptr, "a", 1), -1);
    EXPECT_EQ(USRMemcmp("a", nullptr, 1), 1);
}

TEST(USRRuntime, NullSafeTextHelpers)
{
    EXPECT_EQ(USRStrlen(nullptr), 0);
    // Null gives an empty string of its own, not null, and the caller frees it like any other
    // copy.
    char* copy = USRStrdup(nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "");
    USRFree(copy);
    copy = USRStrdup("text");
    EXPECT_STREQ(copy, "text");
    USRFree(copy);
    EXPECT_EQ(USRStrstr(nullptr, "a"), nullptr);
    EXPECT_STREQ(USRStrstr("haystack", "st"), "stack");

    // Null buffers write nothing and read nothing.
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(USRMemset(nullptr, 0, 4), nullptr);
    EXPECT_EQ(USRMemmove(nullptr, buffer, 4), nullptr);
    // With a null source the destination is still returned, its bytes untouched.
    EXPECT_EQ(USRMemmove(buffer, nullptr, 4), buffer);
    USRMemswap(nullptr, buffer, 4, 2);
    USRMemswap(buffer, nullptr, 4, 2);
    USRMemswap(buffer, nullptr, 4, 1);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(USRMemset(buffer, 'x', 2), buffer);
    EXPECT_EQ(std::string(buffer, 4), "xxcd");
}

TEST(USRRuntime, MemswapReversesWholeElementsOnly)
{
    uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t dst[8];
    std::memset(dst, 0xee, sizeof dst);
    // Seven bytes hold two whole elements of three. Bytes 0 to 5 are written reversed within each
    // element, and the odd seventh is not copied, so the 0xee filling stays.
    USRMemswap(dst, src, 7, 3);
    const uint8_t three[8] = {3, 2, 1, 6, 5, 4, 0xee, 0xee};
    EXPECT_EQ(0, std::memcmp(dst, three, 8));

    std::memset(dst, 0xee, sizeof dst);
    // An element larger than the buffer leaves no whole element, so nothing is written.
    USRMemswap(dst, src, 8, 300);
    EXPECT_EQ(dst[0], 0xee);

    uint8_t inPlace[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Source and destination may be the same block; a swap that wrote before reading both ends
    // would lose bytes here.
    USRMemswap(inPlace, inPlace, 8, 4);
    const uint8_t four[8] = {4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(0, std::memcmp(inPlace, four, 8));

    uint8_t plain[4] = {};
    // Elements of one byte have nothing to reverse, which makes this a plain copy.
    USRMemswap(plain, src, 4, 1);
    EXPECT_EQ(0, std::memcmp(plain, src, 4));
}

TEST(USRRuntime, Indent)
{
    EXPECT_STREQ(USRIndent(0), "");
    // Four characters per level, up to 26 levels: 3 gives 12, 26 gives 104, and 30 still gives
    // 104. A negative level counts as 0.
    EXPECT_EQ(std::strlen(USRIndent(3)), 12u);
    EXPECT_EQ(std::strlen(USRIndent(26)), 104u);
    EXPECT_EQ(std::strlen(USRIndent(30)), 104u);
    EXPECT_STREQ(USRIndent(-1), "");
}

TEST(USRRuntime, TypeNamesLoseLengthDigitsAndKeywords)
{
    EXPECT_STREQ(USRFixTypeIDName(typeid(CNplThreadSafeObject*).name() + 1), "CNplThreadSafeObject");  // past the P
    EXPECT_STREQ(USRFixTypeIDName("20CNplThreadSafeObject"), "CNplThreadSafeObject");
    EXPECT_STREQ(USRFixTypeIDName("struct Foo"), "Foo");
    EXPECT_STREQ(USRFixTypeIDName("enum E"), "E");
    int length = 2;
    // Digits are dropped from the front only while something remains, so "12" ends as "2" and not
    // as an empty name.
    EXPECT_STREQ(USRFixTypeIDNameWithLength("12", &length), "2");
    EXPECT_EQ(length, 1);
    EXPECT_STREQ(USRFixTypeIDName("x"), "x");
}

TEST(USRRuntime, PrefixAndSuffixPatternsMatchDigitsWithDollar)
{
    const char* text = "CFoo123Bar";
    int length = 10;
    // Each $ takes exactly one digit: "CFoo$$" removes "CFoo12" and leaves the 3. The next "$$"
    // fails because B follows that 3, and a failed match must leave text and length usable for the
    // call after it.
    EXPECT_TRUE(USRRemovePrefix(&text, &length, "CFoo$$"));
    EXPECT_STREQ(text, "3Bar");
    EXPECT_EQ(length, 4);
    EXPECT_FALSE(USRRemovePrefix(&text, &length, "$$"));
    EXPECT_TRUE(USRRemoveSuffix(&text, &length, "Bar"));
    // The literal cannot be shortened, so the new length alone marks where the text now ends.
    EXPECT_EQ(length, 1);
    EXPECT_FALSE(USRRemoveSuffix(&text, &length, "123"));  // longer than what is left
}

TEST(USRRuntime, SignatureJuiceIsBetweenOutermostAngles)
{
    const struct {
        const char* signature;
        const char* juice;
    } cases[] = {
        {"Holder<A, B<C>>", "A, B<C>"},
        {"Holder<3Foo>", "Foo"},                   // no comma: type name fixed
        {"Broken>x<y", "Broken>x<y"},              // error: whole text
        {"Unbalanced<a", "Unbalanced<a"},
        {"plain", "plain"},
        {"f[<x>]<y, z>", "y, z"},                  // angles inside brackets are skipped
    };
    for (const auto& c : cases) {
        int length = 0;
        const char* juice = USRExtractSignatureIDJuice(c.signature, &length);
        // The result is read by its length, since the juice may end in the middle of the
        // signature.
        EXPECT_EQ(std::string(juice, static_cast<size_t>(length)), c.juice) << c.signature;
    }
}

TEST(USRRuntime, RoundAndMath)
{
    // The largest double below 0.5. Adding 0.5 to it gives exactly 1.0 in double arithmetic, so
    // rounding by floor(x + 0.5) would wrongly return 1.
    EXPECT_EQ(USRRound(0.49999999999999994), 0.0);
    EXPECT_EQ(USRRound(2.5), 3.0);
    EXPECT_EQ(USRRound(-2.5), -3.0);
    EXPECT_TRUE(std::signbit(USRRound(-0.0)));
    EXPECT_EQ(USRIsFinite(1.0), 1);
    EXPECT_EQ(USRIsFinite(1.0 / 0.0), 0);
    EXPECT_EQ(USRLog2(8.0), 3.0);
    EXPECT_EQ(USRExp2(3.0), 8.0);
}

TEST(USRRuntime, ZoneTexts)
{
    const struct {
        const char* zone;
        int32_t seconds;
    } cases[] = {{"-0130", -5400}, {"+2359", 0}, {"0100", 3600}, {"+0100x", 0}, {"+100", 0}, {nullptr, 0}, {"2358", 86280}};
    for (const auto& c : cases)
        EXPECT_EQ(USRTimeZoneStringToSecondsOffset(c.zone), c.seconds) << (c.zone ? c.zone : "null");
}

TEST(USRRuntime, CompilerDateTexts)
{
    EXPECT_EQ(USRMacroDateAndTimeToUnixSeconds("Aug 11 2026", "14:45:28", 0), 1786459528);
    // An offset of 100000 s is more than a day and is not applied as given: the result is 28800 s,
    // or eight hours, above the one for offset 0.
    EXPECT_EQ(USRMacroDateAndTimeToUnixSeconds("Aug 11 2026", "14:45:28", 100000), 1786488328);
    // For the year 2200 the day is dropped and only the time of day is left, 53128 s.
    EXPECT_EQ(USRMacroDateAndTimeToUnixSeconds("Aug 11 2200", "14:45:28", 0), 14 * 3600 + 45 * 60 + 28);
    EXPECT_EQ(USRMacroDateAndTimeToUnixSeconds("Aug 11 2026", "14-45-28", 0), 1786406400);  // day only
    EXPECT_EQ(USRMacroDateAndTimeToUnixSeconds("aug 11 2026", nullptr, 0), 0);
    EXPECT_EQ(USRMacroDateAndTimeToUnixSeconds("Mar  1 2100", "00:00:00", 0), 4107542400);  // 2100 not leap

    // Room for "Mmm dd yyyy" and "hh:mm:ss" with their closing zeros. A day below 10 is padded
    // with a space, as in __DATE__.
    char date[12], time[9];
    USRUnixSecondsToMacroDateAndTime(date, time, 0, 0);
    EXPECT_STREQ(date, "Jan  1 1970");
    EXPECT_STREQ(time, "00:00:00");
    USRUnixSecondsToMacroDateAndTime(date, time, 1786459528, 3600);
    EXPECT_STREQ(date, "Aug 11 2026");
    EXPECT_STREQ(time, "15:45:28");
    USRUnixSecondsToMacroDateAndTime(date, nullptr, 1786459528, 3600);  // one buffer: no offset
    EXPECT_STREQ(date, "Aug 11 2026");
    EXPECT_EQ(USRUnixSecondsToYear(1786459528, 0), 2026);
    EXPECT_EQ(USRUnixSecondsToYear(-5, 0), 1970);

    EXPECT_GT(USRGetCompilationUnixSeconds(0), 1700000000);
}

TEST(USRRuntime, AlignedBlocksReallocateByCopy)
{
    auto* block = static_cast<uint8_t*>(USRAlignedMalloc(100, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_GE(USRAlignedMallocBlockSize(block), 100u);
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<uint8_t>(i);
    // The old size goes in here, whereas USRAlignedRealloc below is given only the new size and
    // alignment. Both must carry the contents over to the new block.
    auto* bigger = static_cast<uint8_t*>(USRSizedAlignedRealloc(block, 4000, 256, 100));
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bigger) % 256, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(bigger[i], i);
    auto* smaller = static_cast<uint8_t*>(USRAlignedRealloc(bigger, 10, 32));
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(smaller[9], 9);
    // Freed with the alignment of the last reallocation; the earlier pointers are not used again.
    USRAlignedFree(smaller, 32);
    EXPECT_THROW(USRThrowAllocFailure(), std::bad_alloc);
}

TEST(USRRuntime, SleepsReturnAtOnceForNegativeCounts)
{
    USRSleep(-1);
    USRSleepUs(-1);
    EXPECT_EQ(USRSleepNs(-1), 0);
    EXPECT_EQ(USRSleepNs(1000), 0);
}

}  // namespace
