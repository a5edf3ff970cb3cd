/*
 * Checks the basic CoreFoundation objects: reference counts, strings, numbers, UUIDs, URLs,
 * bundles and collections. Tests make objects through the C calls, mostly hand the new reference
 * to a Ref that releases it at the end of the scope, and turn strings into std::string with toUtf8
 * to compare them. Results of Get calls are borrowed and are not put in a Ref. Only the bundle
 * test changes state shared by the process, and it takes its registration back before it ends.
 */
#include "core-foundation/CoreFoundation.h"
#include "core-foundation/Simulation.h"

#include "core-foundation/tests/CFTestStrings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Owns one reference for the length of a test.
struct Ref {
    // Takes over a reference the caller already owns and does not retain. A Ref must not be
    // copied, as both copies would release the same reference. Null is allowed, since CFRelease
    // tolerates it here.
    explicit Ref(CFTypeRef r) : ref(r) {}
    ~Ref() { CFRelease(ref); }
    CFTypeRef ref;
};

using cftest::str;
using cftest::toUtf8;

}  // namespace

TEST(CFBase, RetainCountIsExactUnderConcurrentRetainAndRelease) {
    CFStringRef s = str("counted");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([s] {
            // Retaining first keeps the count above zero throughout. Each thread adds 10000 and
            // takes away 9999, so four threads leave 4 on top of the first reference, 5 in all.
            for (int i = 0; i < 10000; ++i) CFRetain(s);
            for (int i = 0; i < 9999; ++i) CFRelease(s);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(CFGetRetainCount(s), 5);
    for (int i = 0; i < 4; ++i) CFRelease(s);
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);
    EXPECT_EQ(CFRetain(nullptr), nullptr);  // tolerated
    CFRelease(nullptr);
}

TEST(CFBase, TypeIDsAndEqualityAcrossTypes) {
    Ref a(str("42"));
    const SInt32 v = 42;
    Ref n(CFNumberCreate(nullptr, kCFNumberSInt32Type, &v));
    EXPECT_EQ(CFGetTypeID(a.ref), CFStringGetTypeID());
    EXPECT_EQ(CFGetTypeID(n.ref), CFNumberGetTypeID());
    EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
    // Equal-looking content is not enough: the text "42" and the number 42 differ in type.
    EXPECT_FALSE(CFEqual(a.ref, n.ref));
    EXPECT_FALSE(CFEqual(a.ref, nullptr));
    // The arguments may be evaluated in either order. The counts match both ways because a retain
    // does not change the count of a constant.
    EXPECT_EQ(CFGetRetainCount(kCFBooleanTrue), CFGetRetainCount(CFRetain(kCFBooleanTrue)));  // constants
}

TEST(CFString, NonAsciiTextRoundTripsAndHasNoDirectPointer) {
    // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
    // and the b and e of "ber" are hex digits.
    const char* text = "Kestrane \xC3\x9C" "ber \xE2\x82\xAC \xF0\x9F\x8E\xA7";  // Ü, €, headphone emoji
    Ref s(str(text));
    ASSERT_NE(s.ref, nullptr);
    // 9 + 5 + 2 + 2 (surrogate pair) UTF-16 units
    EXPECT_EQ(CFStringGetLength(CFStringRef(s.ref)), 18);
    // A null direct pointer is a normal answer and not an error, so callers need a copying path
    // such as toUtf8.
    EXPECT_EQ(CFStringGetCStringPtr(CFStringRef(s.ref), kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(toUtf8(CFStringRef(s.ref)), text);

    Ref ascii(str("com.norvane.Tessaro"));
    // The pointer goes into the string's own storage, so it is good only while the string lives.
    const char* direct = CFStringGetCStringPtr(CFStringRef(ascii.ref), kCFStringEncodingUTF8);
    ASSERT_NE(direct, nullptr);
    EXPECT_STREQ(direct, "com.norvane.Tessaro");

    // Plain ASCII text that still has no direct pointer, which exercises the copying path with
    // text that would usually skip it. It has to equal the ordinary string all the same.
    Ref hidden(CFSimulation::createStringWithoutDirectText("com.norvane.Tessaro"));
    EXPECT_EQ(CFStringGetCStringPtr(CFStringRef(hidden.ref), kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(toUtf8(CFStringRef(hidden.ref)), "com.norvane.Tessaro");
    EXPECT_TRUE(CFEqual(hidden.ref, ascii.ref));
}

TEST(CFString, MalformedInputIsRefused) {
    // Each input breaks the rules of UTF-8; the first, for example, is a lead byte whose second
    // byte never comes. Creation has to give null and not a repaired string.
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_EQ(str(bad), nullptr) << bad;
    // The same byte is refused as ASCII, which ends at 0x7F, but is a letter in Latin-1 and takes
    // two bytes in UTF-8.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xE9", kCFStringEncodingASCII), nullptr);
    Ref latin(CFStringCreateWithCString(nullptr, "caf\xE9", kCFStringEncodingISOLatin1));
    EXPECT_EQ(toUtf8(CFStringRef(latin.ref)), "caf\xC3\xA9");
}

TEST(CFString, GetCStringFailsWhenTooSmallOrUnencodable) {
    Ref s(str("Gr\xC3\xBC\xC3\x9F"));  // "Grüß": 4 units, 6 UTF-8 bytes
    char buf[16];
    // The text takes 1 + 1 + 2 + 2 bytes and the terminator one more, so 6 is exactly one too few.
    EXPECT_FALSE(CFStringGetCString(CFStringRef(s.ref), buf, 6, kCFStringEncodingUTF8));  // needs 7
    EXPECT_TRUE(CFStringGetCString(CFStringRef(s.ref), buf, 7, kCFStringEncodingUTF8));
    // There is room enough, but two of the letters have no ASCII form, so the whole call fails.
    EXPECT_FALSE(CFStringGetCString(CFStringRef(s.ref), buf, sizeof buf, kCFStringEncodingASCII));
    // Allows 3 bytes for each UTF-16 unit, 4 * 3 = 12, without the terminator. A surrogate pair
    // takes 4 bytes for its two units and so stays within that.
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(4, kCFStringEncodingUTF8), 12);
}

TEST(CFString, GetBytesInSmallPassesNeverSplitsACharacter) {
    // Seven UTF-16 units and eleven UTF-8 bytes: the euro sign is 1 unit and 3 bytes, the emoji 2
    // units and 4 bytes.
    const std::string text = "a\xE2\x82\xAC" "b\xF0\x9F\x8E\xA7" "cd";
    Ref s(str(text.c_str()));
    const CFIndex length = CFStringGetLength(CFStringRef(s.ref));
    std::string out;
    CFIndex pos = 0;
    // The steps are "a", the euro sign, "b", the emoji and "cd". After "a" two bytes are left, too
    // few for the euro sign, so the pass ends early. At the emoji 3 bytes hold nothing, n is 0,
    // and the second try with 4 bytes moves on by 2 units.
    while (pos < length) {
        UInt8 chunk[4];
        CFIndex used = 0;
        CFIndex n = CFStringGetBytes(CFStringRef(s.ref), CFRangeMake(pos, length - pos), kCFStringEncodingUTF8, 0,
                                     false, chunk, 3, &used);
        if (n == 0) {  // the next character needs 4 bytes
            n = CFStringGetBytes(CFStringRef(s.ref), CFRangeMake(pos, length - pos), kCFStringEncodingUTF8, 0, false,
                                 chunk, 4, &used);
        }
        // Without progress the loop would never end, so a zero here stops the test.
        ASSERT_GT(n, 0);
        out.append(reinterpret_cast<char*>(chunk), size_t(used));
        // n counts UTF-16 units while used counts bytes; position and output each need their own.
        pos += n;
    }
    EXPECT_EQ(out, text);

    CFIndex needed = 0;
    // A null buffer only measures: all 7 units count as converted and needed becomes 11.
    EXPECT_EQ(CFStringGetBytes(CFStringRef(s.ref), CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0,
                               &needed),
              length);
    EXPECT_EQ(needed, CFIndex(text.size()));

    UInt8 ascii[16];
    CFIndex used = 0;
    // A loss byte of 0 means stop at the first character that the encoding cannot hold.
    EXPECT_EQ(CFStringGetBytes(CFStringRef(s.ref), CFRangeMake(0, length), kCFStringEncodingASCII, 0, false, ascii,
                               sizeof ascii, &used),
              1);  // stops at the euro sign
    // One '?' replaces a whole character, so the emoji's two units give one byte and 7 units
    // become 6 bytes.
    EXPECT_EQ(CFStringGetBytes(CFStringRef(s.ref), CFRangeMake(0, length), kCFStringEncodingASCII, '?', false, ascii,
                               sizeof ascii, &used),
              length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ascii), size_t(used)), "a?b?cd");
}

TEST(CFString, CompareIsExactUnlessCaseInsensitiveIsAsked) {
    Ref a(str("com.norvane.Tessaro"));
    Ref b(str("com.norvane.tessaro"));
    EXPECT_FALSE(CFEqual(a.ref, b.ref));
    // Case matters here: 'T' (0x54) sorts before 't' (0x74).
    EXPECT_EQ(CFStringCompare(CFStringRef(a.ref), CFStringRef(b.ref), 0), kCFCompareLessThan);
    EXPECT_EQ(CFStringCompare(CFStringRef(a.ref), CFStringRef(b.ref), kCFCompareCaseInsensitive), kCFCompareEqualTo);
    // Equal literals give the same object, so the pointers match. A string made at run time is
    // only equal by content, as the next line checks.
    EXPECT_EQ(CFSTR("box"), CFSTR("box"));
    EXPECT_TRUE(CFEqual(CFSTR("com.norvane.Tessaro"), a.ref));
}

TEST(CFNumber, ValuesConvertAndReportLoss) {
    const SInt32 v = -7;
    Ref n(CFNumberCreate(nullptr, kCFNumberSInt32Type, &v));
    SInt32 out32 = 0;
    EXPECT_TRUE(CFNumberGetValue(CFNumberRef(n.ref), kCFNumberSInt32Type, &out32));
    EXPECT_EQ(out32, -7);
    SInt64 out64 = 0;
    EXPECT_TRUE(CFNumberGetValue(CFNumberRef(n.ref), kCFNumberSInt64Type, &out64));
    EXPECT_EQ(out64, -7);

    const double d = 2.5;
    Ref f(CFNumberCreate(nullptr, kCFNumberFloat64Type, &d));
    // False reports the loss, but the value is still written: 2.5 becomes 2. A false result
    // therefore does not mean that the output is untouched.
    EXPECT_FALSE(CFNumberGetValue(CFNumberRef(f.ref), kCFNumberSInt32Type, &out32));
    EXPECT_EQ(out32, 2);
    const SInt64 big = SInt64(1) << 40;
    Ref b(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
    // 2 to the power 40 does not fit in 32 bits. Only the result is checked, not what was written.
    EXPECT_FALSE(CFNumberGetValue(CFNumberRef(b.ref), kCFNumberSInt32Type, &out32));

    const double seven = -7.0;
    Ref g(CFNumberCreate(nullptr, kCFNumberDoubleType, &seven));
    // Numbers compare by value, so the integer -7 equals the double -7.0.
    EXPECT_TRUE(CFEqual(n.ref, g.ref));
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
}

TEST(CFUUID, BytesStringsAndConstants) {
    CFUUIDBytes bytes{0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, 0xB9, 0x18, 0x70, 0x30, 0xDB};
    Ref u(CFUUIDCreateFromUUIDBytes(nullptr, bytes));
    // The constant is shared and not owned by the caller, so it does not go into a Ref. Asking
    // again with the same bytes gives the same object, which the pointer comparison below checks.
    CFUUIDRef constant = CFUUIDGetConstantUUIDWithBytes(nullptr, 0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9,
                                                        0x85, 0xBE, 0xB9, 0x18, 0x70, 0x30, 0xDB);
    EXPECT_TRUE(CFEqual(u.ref, constant));
    EXPECT_EQ(constant, CFUUIDGetConstantUUIDWithBytes(nullptr, 0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9,
                                                       0x85, 0xBE, 0xB9, 0x18, 0x70, 0x30, 0xDB));
    EXPECT_FALSE(CFEqual(u.ref, IUnknownUUID));
    Ref text(CFUUIDCreateString(nullptr, CFUUIDRef(u.ref)));
    // Text is written in upper case, while parsing accepts lower case too, as the next lines show.
    EXPECT_EQ(toUtf8(CFStringRef(text.ref)), "443ABAB8-E7B3-491A-B985-BEB9187030DB");
    Ref parsed(CFUUIDCreateFromString(nullptr, CFSTR("443abab8-e7b3-491a-b985-beb9187030db")));
    EXPECT_TRUE(CFEqual(parsed.ref, constant));
    // One digit short: the last group has 11 digits instead of 12, and no partial value is
    // returned.
    EXPECT_EQ(CFUUIDCreateFromString(nullptr, CFSTR("443abab8-e7b3-491a-b985-beb9187030d")), nullptr);
    const CFUUIDBytes back = CFUUIDGetUUIDBytes(CFUUIDRef(parsed.ref));
    EXPECT_EQ(0, std::memcmp(&back, &bytes, 16));
}

TEST(CFURL, FilePathsRoundTripThroughEncodedText) {
    Ref url(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp/A Folder/ic\xC3\xB6n.icns"), kCFURLPOSIXPathStyle,
                                          false));
    // The space becomes %20 and each of the two UTF-8 bytes of the accented letter gets its own
    // escape; the slashes stay as they are.
    EXPECT_EQ(toUtf8(CFURLGetString(CFURLRef(url.ref))), "file:///tmp/A%20Folder/ic%C3%B6n.icns");
    Ref path(CFURLCopyFileSystemPath(CFURLRef(url.ref), kCFURLPOSIXPathStyle));
    EXPECT_EQ(toUtf8(CFStringRef(path.ref)), "/tmp/A Folder/ic\xC3\xB6n.icns");
    // The string is borrowed from url, which outlives this call. A URL made from the encoded text
    // has to equal the one made from the path.
    Ref again(CFURLCreateWithString(nullptr, CFURLGetString(CFURLRef(url.ref)), nullptr));
    EXPECT_TRUE(CFEqual(url.ref, again.ref));
    UInt8 buf[64];
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(CFURLRef(again.ref), true, buf, sizeof buf));
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "/tmp/A Folder/ic\xC3\xB6n.icns");
    EXPECT_EQ(CFURLCreateWithString(nullptr, CFSTR("no scheme"), nullptr), nullptr);
}

TEST(CFBundle, RegisteredBundleFindsItsResources) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("cf-bundle-test-" + std::to_string(::getpid()));
    fs::create_directories(root / "Contents/Resources");
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // lookup.
    std::ofstream(root / "Contents/Resources/DeviceIcon.icns") << "icon";
    CFSimulation::registerBundle("com.norvane.Example", root.string(), {{"CFBundleVersion", "7"}});

    // Borrowed, so it is not released.
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(CFSTR("com.norvane.Example"));
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(CFEqual(CFBundleGetIdentifier(bundle), CFSTR("com.norvane.Example")));
    EXPECT_TRUE(CFEqual(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleVersion")), CFSTR("7")));
    EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("Missing")), nullptr);

    // Finds the file by its full name with no type. Further down the name and type given apart
    // have to lead to an equal URL.
    Ref icon(CFBundleCopyResourceURL(bundle, CFSTR("DeviceIcon.icns"), nullptr, nullptr));
    ASSERT_NE(icon.ref, nullptr);
    Ref path(CFURLCopyFileSystemPath(CFURLRef(icon.ref), kCFURLPOSIXPathStyle));
    EXPECT_EQ(toUtf8(CFStringRef(path.ref)), (root / "Contents/Resources/DeviceIcon.icns").string());
    Ref typed(CFBundleCopyResourceURL(bundle, CFSTR("DeviceIcon"), CFSTR("icns"), nullptr));
    EXPECT_TRUE(CFEqual(icon.ref, typed.ref));
    EXPECT_EQ(CFBundleCopyResourceURL(bundle, CFSTR("Other.icns"), nullptr, nullptr), nullptr);
    // A subdirectory that climbs out of the resources finds nothing.
    EXPECT_EQ(CFBundleCopyResourceURL(bundle, CFSTR("x"), nullptr, CFSTR("../..")), nullptr);
    // Identifiers are matched with their case.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.norvane.example")), nullptr);

    // The program's own bundle stays the same object while another one is the main bundle.
    const CFBundleRef program = CFBundleGetMainBundle();
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(CFSimulation::setMainBundle("com.norvane.Example"));
    EXPECT_EQ(CFBundleGetMainBundle(), bundle);
    // The bundle is removed while it is the main one, so the main bundle has to fall back to the
    // program's own.
    CFSimulation::unregisterBundle("com.norvane.Example");
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.norvane.Example")), nullptr);
    EXPECT_EQ(CFBundleGetMainBundle(), program);
    fs::remove_all(root);
}

TEST(CFCollections, DictionariesAndArraysRetainAndCompareByValue) {
    CFStringRef uid = str("NorvaneTessaroStreamOut");
    const void* subKeys[] = {CFSTR("uid")};
    const void* subValues[] = {uid};
    CFDictionaryRef sub = CFDictionaryCreate(nullptr, subKeys, subValues, 1, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks);
    // One reference is the test's and one the dictionary's. After the release below, sub alone
    // keeps the string alive.
    EXPECT_EQ(CFGetRetainCount(uid), 2);
    CFRelease(uid);
    const void* items[] = {sub};
    CFArrayRef list = CFArrayCreate(nullptr, items, 1, &kCFTypeArrayCallBacks);
    CFRelease(sub);

    CFMutableDictionaryRef description =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(description, CFSTR("subdevices"), list);
    CFDictionarySetValue(description, CFSTR("stacked"), kCFBooleanFalse);
    // Setting a key again replaces its value and adds no entry, so the count below is 2 and not 3.
    CFDictionarySetValue(description, CFSTR("stacked"), kCFBooleanTrue);  // replaces
    CFRelease(list);
    EXPECT_EQ(CFDictionaryGetCount(description), 2);
    Ref key(str("stacked"));  // a different object with equal text finds the value
    EXPECT_EQ(CFDictionaryGetValue(description, key.ref), kCFBooleanTrue);
    EXPECT_FALSE(CFDictionaryContainsKey(description, CFSTR("name")));
    auto found = CFArrayRef(CFDictionaryGetValue(description, CFSTR("subdevices")));
    ASSERT_EQ(CFArrayGetCount(found), 1);
    // Index 1 is just past the end of a one-item array and gives null here.
    EXPECT_EQ(CFArrayGetValueAtIndex(found, 1), nullptr);
    auto first = CFDictionaryRef(CFArrayGetValueAtIndex(found, 0));
    EXPECT_EQ(toUtf8(CFStringRef(CFDictionaryGetValue(first, CFSTR("uid")))), "NorvaneTessaroStreamOut");
    // The test has already given up its references to list, sub and uid, so this releases the
    // whole chain. found and first are borrowed from it and must not be used afterwards.
    CFRelease(description);
}
