/*
 * Checks array reference counts, mutable strings and locale-independent formatting through the
 * public functions. Each test releases what it creates.
 */
#include "core-foundation/CoreFoundation.h"

#include "core-foundation/tests/CFTestStrings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using cftest::toUtf8;

}  // namespace

TEST(CFArray, ReplaceValuesKeepsRetainCountsExact) {
    CFStringRef a = CFStringCreateWithCString(nullptr, "a", kCFStringEncodingUTF8);
    CFStringRef b = CFStringCreateWithCString(nullptr, "b", kCFStringEncodingUTF8);
    const void* values[] = {a, a, b};
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayReplaceValues(array, CFRangeMake(0, 0), values, 3);
    // One reference from the creation and one for each of the two array slots.
    EXPECT_EQ(CFGetRetainCount(a), 3);
    const void* one[] = {b};
    CFArrayReplaceValues(array, CFRangeMake(0, 2), one, 1);  // a, a -> b
    EXPECT_EQ(CFGetRetainCount(a), 1);
    // The array is now b, b: two slots plus the creator's reference.
    EXPECT_EQ(CFGetRetainCount(b), 3);
    // The range would end at 6 in an array of 2.
    CFArrayReplaceValues(array, CFRangeMake(1, 5), one, 1);  // outside: unchanged
    EXPECT_EQ(CFArrayGetCount(array), 2);
    CFArrayRef copy = CFArrayCreateCopy(nullptr, array);
    // The copy retains its two elements as well, so 3 becomes 5.
    EXPECT_EQ(CFGetRetainCount(b), 5);
    CFRelease(copy);
    CFRelease(array);
    EXPECT_EQ(CFGetRetainCount(b), 1);
    CFRelease(a);
    CFRelease(b);
}

TEST(CFString, MutableStringsGrowAndImmutableOnesRefuse) {
    CFMutableStringRef s = CFStringCreateMutable(nullptr, 0);
    CFStringAppendCString(s, "Grü", kCFStringEncodingUTF8);
    // Source and destination are the same object, so the append must cope with its source growing.
    CFStringAppend(s, s);  // appending itself
    CFStringAppendFormat(s, nullptr, CFSTR("-%03d"), 7);
    EXPECT_EQ(toUtf8(s), "GrüGrü-007");
    // The text of a mutable string moves as it grows, so no direct pointer is given out.
    EXPECT_EQ(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), nullptr);
    CFStringRef frozen = CFStringCreateCopy(nullptr, s);
    CFStringAppendCString(s, "!", kCFStringEncodingUTF8);
    EXPECT_EQ(toUtf8(frozen), "GrüGrü-007");
    // The cast gets an immutable string past the type system; the append must then leave it
    // unchanged.
    CFStringAppendCString(const_cast<CFMutableStringRef>(frozen), "?", kCFStringEncodingUTF8);
    EXPECT_EQ(toUtf8(frozen), "GrüGrü-007");
    CFRelease(frozen);
    CFRelease(s);
}

TEST(CFString, NumbersAndFormatsIgnoreTheProcessLocale) {
    // A German locale would write 2.5 as "2,50", which the expectation below would catch.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing: then "C" stays
    CFStringRef text = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%.2f|%@|%lld"), 2.5, CFSTR("x"), -9000000000ll);
    EXPECT_EQ(toUtf8(text), "2.50|x|-9000000000");
    CFRelease(text);
    // Leading blanks and trailing text are ignored. "-1e3" is -1 as an integer, since reading
    // stops at "e", but -1000 as a double. A value beyond 32 bits is clamped to 2147483647.
    const struct {
        const char* text;
        int intValue;
        double doubleValue;
    } cases[] = {{"  42abc", 42, 42}, {"+3.75", 3, 3.75}, {"-1e3", -1, -1000}, {"x1", 0, 0}, {"99999999999", 2147483647, 99999999999.0}};
    for (const auto& c : cases) {
        CFStringRef s = CFStringCreateWithCString(nullptr, c.text, kCFStringEncodingUTF8);
        EXPECT_EQ(CFStringGetIntValue(s), c.intValue) << c.text;
        EXPECT_DOUBLE_EQ(CFStringGetDoubleValue(s), c.doubleValue) << c.text;
        CFRelease(s);
    }
    // Non-null means that the locale was switched, so later tests get "C" back.
    if (previous) std::setlocale(LC_NUMERIC, "C");
}
