/*
 * Checks that the CoreFoundation wrappers hold the right number of references and hand their
 * arguments on correctly. Ownership is followed through retain counts: adopting takes over a
 * reference, retaining adds one, and copying makes a new object except for URLs. Strings, data,
 * collections and URLs are then built from each kind of input and read back through the plain C
 * functions. A failed creation shows as a null reference in the wrapper, and objects that the
 * tests create themselves are released by them.
 */
#include "qt-core/Components/TArray.h"
#include "qt-core/Components/TData.h"
#include "qt-core/Components/TDictionary.h"
#include "qt-core/Components/TString.h"
#include "qt-core/Components/TURL.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(CFTypeRef s) {
    char buffer[512];
    // A conversion that fails gives a marker text, so the comparison reports a readable
    // difference.
    if (!CFStringGetCString(static_cast<CFStringRef>(s), buffer, sizeof buffer, kCFStringEncodingUTF8)) return "<none>";
    return buffer;
}

}  // namespace

TEST(TCFType, OwnershipOnConstructionAndReplacement) {
    CFStringRef source = CFStringCreateWithCString(nullptr, "source", kCFStringEncodingUTF8);
    {
        // The additional CFRetain supplies the reference that adopting takes over; without it the
        // wrapper would release the test's own one.
        TCFType adopted(CFRetain(source), kCFOwnershipAdopt);
        TCFType retained(source, kCFOwnershipRetain);
        // Three owners: the test, the adopting wrapper and the retaining wrapper.
        EXPECT_EQ(CFGetRetainCount(source), 3);
        TCFType copied(source, kCFOwnershipCopy);  // no copy function at this level
        EXPECT_EQ(copied.mRef, nullptr);
        TCFType empty(nullptr, kCFOwnershipRetain);
        EXPECT_EQ(empty.mRef, nullptr);

        // The new retain and the release of the old reference cancel out, so the count stays 3 and
        // the object survives being replaced by itself.
        retained.SetCFRef(source, kCFOwnershipRetain);  // the reference already held
        EXPECT_EQ(CFGetRetainCount(source), 3);
        EXPECT_EQ(text(retained.mRef), "source");
        // The old reference is given up even though no new one can be made, which takes the count
        // from 3 to 2.
        retained.SetCFRef(source, kCFOwnershipCopy);
        EXPECT_EQ(retained.mRef, nullptr);
        EXPECT_EQ(CFGetRetainCount(source), 2);

        // This reference belongs to the caller and raises the count from 2 to 3. Release() below
        // gives it back, and the wrapper still holds its own.
        EXPECT_EQ(adopted.Retain(), source);
        EXPECT_EQ(adopted.GetRetainCount(), 3);
        adopted.Release();
        EXPECT_EQ(adopted.mRef, source);
        CFStringRef description = adopted.CopyDescription();
        EXPECT_EQ(text(description), "source");
        // The description comes from a copy function, so the caller owns it and has to release it.
        CFRelease(description);
    }
    EXPECT_EQ(CFGetRetainCount(source), 1);
    CFRelease(source);
}

TEST(TCFType, CopiesAreDistinctExceptForImmutableURLs) {
    CFStringRef source = CFStringCreateWithCString(nullptr, "Grüße", kCFStringEncodingUTF8);
    {
        TString copy(source, kCFOwnershipCopy);
        ASSERT_NE(copy.mRef, nullptr);
        EXPECT_NE(copy.mRef, source);
        EXPECT_TRUE(CFEqual(copy.mRef, source));
        EXPECT_EQ(CFGetRetainCount(source), 1);

        // A capacity of 0 means no limit in CoreFoundation, so the append below has room.
        TMutableString mutableCopy(source, 0, kCFOwnershipCopy);
        CFStringAppendCString(static_cast<CFMutableStringRef>(const_cast<void*>(mutableCopy.mRef)), "!",
                              kCFStringEncodingUTF8);
        EXPECT_EQ(text(mutableCopy.mRef), "Grüße!");
        EXPECT_EQ(text(source), "Grüße");
    }
    EXPECT_EQ(CFGetRetainCount(source), 1);
    CFRelease(source);

    TURL url(CFSTR("https://example.org/a"), nullptr);
    ASSERT_NE(url.mRef, nullptr);
    {
        TURL same(static_cast<CFURLRef>(url.mRef), kCFOwnershipCopy);
        EXPECT_EQ(same.mRef, url.mRef);
        // Both wrappers own the same URL, one reference each.
        EXPECT_EQ(CFGetRetainCount(url.mRef), 2);
    }
    EXPECT_EQ(CFGetRetainCount(url.mRef), 1);

    const UInt8 bytes[] = {1, 2, 3};
    TData data(bytes, 3);
    TData dataCopy(static_cast<CFDataRef>(data.mRef), kCFOwnershipCopy);
    EXPECT_NE(dataCopy.mRef, data.mRef);
    EXPECT_TRUE(CFEqual(dataCopy.mRef, data.mRef));
    TMutableData grown(static_cast<CFDataRef>(data.mRef), 4, kCFOwnershipCopy);
    const UInt8 more[] = {4, 5};
    CFDataAppendBytes(static_cast<CFMutableDataRef>(const_cast<void*>(grown.mRef)), more, 2);  // beyond capacity 4
    // Three bytes plus two would make five. The append is refused as a whole: not even the one
    // byte that would still fit is added.
    EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(grown.mRef)), 3);
    TMutableData appended(bytes, 3, 0);
    EXPECT_TRUE(CFEqual(appended.mRef, data.mRef));
}

TEST(TCFType, CollectionsKeepTheirValuesInOrder) {
    CFStringRef a = CFSTR("a"), b = CFSTR("b"), c = CFSTR("c");
    const void* values[] = {a, b, c};
    // These callbacks make the array retain its values and compare them by content, which the
    // CFEqual check on the copy relies on.
    TMutableArray array(values, 3, 0, &kCFTypeArrayCallBacks);
    ASSERT_NE(array.mRef, nullptr);
    auto* ref = static_cast<CFMutableArrayRef>(const_cast<void*>(array.mRef));
    ASSERT_EQ(CFArrayGetCount(ref), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CFArrayGetValueAtIndex(ref, i), values[i]);
    CFArrayAppendValue(ref, a);
    EXPECT_EQ(CFArrayGetCount(ref), 4);

    TArray copy(static_cast<CFArrayRef>(array.mRef), kCFOwnershipCopy);
    EXPECT_NE(copy.mRef, array.mRef);
    EXPECT_TRUE(CFEqual(copy.mRef, array.mRef));

    // Created at run time and not with CFSTR, because the retain count checked below is not
    // meaningful for a constant string.
    CFStringRef key = CFStringCreateWithCString(nullptr, "key", kCFStringEncodingUTF8);
    const void* keys[] = {key};
    const void* dictValues[] = {b};
    TDictionary dictionary(keys, dictValues, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // One reference is the test's, the other was taken by the dictionary's key callbacks.
    EXPECT_EQ(CFGetRetainCount(key), 2);
    TMutableDictionary mutableCopy(static_cast<CFDictionaryRef>(dictionary.mRef), 0, kCFOwnershipCopy);
    CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(mutableCopy.mRef)), key, c);
    // The mutable copy has its own table: replacing the value there leaves "b" in the original.
    EXPECT_EQ(CFDictionaryGetValue(static_cast<CFDictionaryRef>(dictionary.mRef), key), b);
    EXPECT_EQ(CFDictionaryGetValue(static_cast<CFDictionaryRef>(mutableCopy.mRef), key), c);
    CFRelease(key);
}

TEST(TString, ConstructorsAndAccessors) {
    // In a Pascal string the first byte is the length, here 5, and no zero byte ends the text.
    const unsigned char pascal[] = {5, 'h', 'e', 'l', 'l', 'o'};
    TString fromPascal(pascal, kCFStringEncodingASCII);
    EXPECT_EQ(text(fromPascal.mRef), "hello");
    unsigned char pascalOut[8] = {};
    EXPECT_TRUE(fromPascal.GetString(pascalOut, sizeof pascalOut, kCFStringEncodingASCII));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pascalOut + 1), pascalOut[0]), "hello");
    // "hello" needs six bytes with its length byte. Five are too few, and the call fails instead
    // of shortening the text.
    EXPECT_FALSE(fromPascal.GetString(pascalOut, 5, kCFStringEncodingASCII));  // length byte + 4

    const UniChar units[] = {'4', '2', '.', '5', 'x'};
    TString number(units, 5);
    EXPECT_EQ(number.GetLength(), 5);
    // Reading a number stops at the first character that does not fit: "42.5x" gives 42 as an
    // integer and 42.5 as a double.
    EXPECT_EQ(number.GetIntValue(), 42);
    EXPECT_DOUBLE_EQ(number.GetDoubleValue(), 42.5);
    EXPECT_EQ(number.GetCharacter(4), UniChar('x'));
    UniChar two[2] = {};
    number.GetCharacters(1, 2, two);
    EXPECT_EQ(two[0], UniChar('2'));
    EXPECT_EQ(two[1], UniChar('.'));

    TString sentence("Version 2.0.9 build", kCFStringEncodingUTF8);
    EXPECT_TRUE(sentence.HasPrefix(CFSTR("Version")));
    EXPECT_TRUE(sentence.HasSuffix(CFSTR("build")));
    EXPECT_FALSE(sentence.HasSuffix(CFSTR("Build")));
    const CFRange found = sentence.Find(CFSTR("BUILD"), kCFCompareCaseInsensitive);
    // "Version " takes 8 characters and "2.0.9 " another 6, so the match starts at index 14.
    EXPECT_EQ(found.location, 14);
    EXPECT_EQ(found.length, 5);
    EXPECT_EQ(sentence.Find(CFSTR("BUILD"), 0).location, kCFNotFound);
    // The text begins with "Version" and goes on after it; of two such strings the longer one is
    // the greater.
    EXPECT_EQ(sentence.Compare(CFSTR("Version"), 0), kCFCompareGreaterThan);
    TString middle(static_cast<CFStringRef>(sentence.mRef), CFRangeMake(8, 5));
    EXPECT_EQ(text(middle.mRef), "2.0.9");
    // The sentence has 19 characters, and 16 + 5 = 21 reaches past its end. The result is null,
    // not the shorter rest.
    TString outside(static_cast<CFStringRef>(sentence.mRef), CFRangeMake(16, 5));
    EXPECT_EQ(outside.mRef, nullptr);

    CFDataRef external = CFStringCreateExternalRepresentation(nullptr, CFSTR("Grüße"), kCFStringEncodingUTF8, 0);
    TString fromData(external, kCFStringEncodingUTF8);
    EXPECT_EQ(text(fromData.mRef), "Grüße");
    TMutableString mutableFromData(external, 0, kCFStringEncodingUTF8);
    EXPECT_EQ(text(mutableFromData.mRef), "Grüße");
    CFRelease(external);

    const UInt8 latin1[] = {'c', 'a', 'f', 0xE9};
    // 0xE9 is "é" in Latin-1 but would not be valid on its own in UTF-8, so the result depends on
    // the encoding being passed through.
    TMutableString fromBytes(latin1, 4, 0, kCFStringEncodingISOLatin1, false);
    EXPECT_EQ(text(fromBytes.mRef), "café");
    TMutableString fromCString("abc", 0, kCFStringEncodingUTF8);
    TMutableString fromSubstring(static_cast<CFStringRef>(sentence.mRef), CFRangeMake(0, 7), 0);
    EXPECT_EQ(text(fromSubstring.mRef), "Version");
    // The temporary wrapper lives until the end of the full expression, so its reference is still
    // valid while text() reads it.
    EXPECT_EQ(text(TMutableString(pascal, 0, kCFStringEncodingASCII).mRef), "hello");
    EXPECT_EQ(text(TMutableString(units, 2, 0).mRef), "42");
    EXPECT_EQ(TString("\xC3", kCFStringEncodingUTF8).mRef, nullptr);  // not UTF-8: empty
}

TEST(TString, FormatsWithObjectsAndNumbers) {
    TString version(nullptr, CFSTR("%@.%@"), CFSTR("2.0.9"), CFSTR("3864"));
    EXPECT_EQ(text(version.mRef), "2.0.9.3864");
    // "%5.2f" rounds to 3.14 and pads on the left to five characters, "%-4s" pads "ab" on the
    // right to four, and "%s" takes its bytes as UTF-8.
    TString numbers(nullptr, CFSTR("%d|%5.2f|%s|%lu|%x|%%|%-4s|"), -7, 3.14159, "ü", 42ul, 255u, "ab");
    EXPECT_EQ(text(numbers.mRef), "-7| 3.14|ü|42|ff|%|ab  |");
    // A null object is printed as "(null)" and does not make the formatting fail.
    TMutableString appended(nullptr, CFSTR("%@ and %@"), CFSTR("one"), nullptr);
    EXPECT_EQ(text(appended.mRef), "one and (null)");
    // An unknown conversion makes the whole string fail, so no partial text is returned.
    TString unknown(nullptr, CFSTR("%y"), 1);
    EXPECT_EQ(unknown.mRef, nullptr);
}

TEST(TURL, CreatesFromTextBytesAndPaths) {
    TURL file(CFSTR("/tmp/a b"), kCFURLPOSIXPathStyle, false, nullptr);
    ASSERT_NE(file.mRef, nullptr);
    EXPECT_EQ(text(CFURLGetString(static_cast<CFURLRef>(file.mRef))), "file:///tmp/a%20b");
    // The directory flag gives the base URL a trailing slash. Without the slash, resolving
    // "child.txt" would replace "base" instead of going below it.
    TURL folder(CFSTR("/tmp/base"), kCFURLPOSIXPathStyle, true, nullptr);
    TURL relative(CFSTR("child.txt"), kCFURLPOSIXPathStyle, false, static_cast<CFURLRef>(folder.mRef));
    EXPECT_EQ(text(CFURLGetString(static_cast<CFURLRef>(relative.mRef))), "file:///tmp/base/child.txt");
    const char* web = "https://example.org/x";
    TURL fromBytes(reinterpret_cast<const UInt8*>(web), 21, kCFStringEncodingUTF8, nullptr);
    EXPECT_EQ(text(CFURLGetString(static_cast<CFURLRef>(fromBytes.mRef))), web);
    const char* path = "/usr/share";
    TURL fromFileSystem(reinterpret_cast<const UInt8*>(path), 10, true);
    // The slash at the end is not in the ten input bytes; it comes from the directory flag.
    EXPECT_EQ(text(CFURLGetString(static_cast<CFURLRef>(fromFileSystem.mRef))), "file:///usr/share/");
}
