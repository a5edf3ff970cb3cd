// Property lists: our binary output read by plistutil, and plistutil's XML and binary output
// read by us.

#include "core-foundation/CoreFoundation.h"

#include "core-foundation/tests/CFTestStrings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using cftest::str;

// Null or an object of another type gives a marker before the cast, so a missing or mistyped entry
// shows up as a failed comparison with readable text.
std::string text(CFTypeRef s) {
    if (s == nullptr || CFGetTypeID(s) != CFStringGetTypeID()) return "<not a string>";
    auto cf = static_cast<CFStringRef>(s);
    // The size is the worst case for that many UTF-16 units and leaves out the terminator, hence
    // the extra byte. One unit needs at most 3 bytes in UTF-8, so "a" gets a buffer of 4.
    std::vector<char> buf(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(cf), kCFStringEncodingUTF8)) + 1);
    return CFStringGetCString(cf, buf.data(), CFIndex(buf.size()), kCFStringEncodingUTF8) ? buf.data() : "<failed>";
}

// Null and objects that are not numbers leave v at -999, which no expectation here uses, so a
// missing entry cannot pass for a real value.
SInt64 integer(CFTypeRef n) {
    SInt64 v = -999;
    if (n && CFGetTypeID(n) == CFNumberGetTypeID()) CFNumberGetValue(static_cast<CFNumberRef>(n), kCFNumberSInt64Type, &v);
    return v;
}

// A class-info-like dictionary: codes, a name, a nested array, a real, a boolean and state bytes.
CFDictionaryRef makeSample() {
    // The CFType callbacks make the dictionary retain its entries and compare keys by content.
    // expectSample relies on that, since it looks entries up with newly made key strings.
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // Takes over the caller's reference to value: the dictionary retains key and value, then both
    // local references are dropped. Pass a newly created object or one with an extra retain.
    auto put = [d](const char* key, CFTypeRef value) {
        CFStringRef k = str(key);
        CFDictionarySetValue(d, k, value);
        CFRelease(k);
        CFRelease(value);
    };
    // In decimal 0x61756678 is 1635083896, the text that the plistutil test looks for in the XML.
    const SInt32 type = 0x61756678, negative = -7;
    // 0.25 is a power of two and so exact in binary, which lets expectSample compare it with ==
    // even after a trip through XML text.
    const double gain = 0.25;
    put("type", CFNumberCreate(nullptr, kCFNumberSInt32Type, &type));
    put("negative", CFNumberCreate(nullptr, kCFNumberSInt32Type, &negative));
    put("gain", CFNumberCreate(nullptr, kCFNumberFloat64Type, &gain));
    // The check mark lies outside Latin-1 as well as ASCII, so the name needs real Unicode
    // handling in both formats.
    put("name", str("Norvane: Sämple ✓"));
    // The extra retain pairs with the release inside put.
    put("bypass", CFRetain(kCFBooleanTrue));
    // Zero and values above 0x7f show that the data is carried as raw bytes and not as text.
    const UInt8 bytes[] = {0, 1, 2, 0xfe, 0xff};
    put("data", CFDataCreate(nullptr, bytes, sizeof bytes));
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFStringRef a = str("a");
    CFArrayAppendValue(array, a);
    CFRelease(a);
    // put releases the array too, so from here the dictionary alone keeps it alive.
    put("list", array);
    return d;
}

// Writes the list to a memory stream and returns a copy of the bytes. The stream has to be open
// before the write, and what it gathered is fetched as a property after the close.
std::vector<UInt8> writeWithStream(CFPropertyListRef list, CFPropertyListFormat format) {
    CFWriteStreamRef stream = CFWriteStreamCreateWithAllocatedBuffers(kCFAllocatorDefault, kCFAllocatorDefault);
    EXPECT_TRUE(CFWriteStreamOpen(stream));
    const CFIndex written = CFPropertyListWrite(list, stream, format, 0, nullptr);
    CFWriteStreamClose(stream);
    auto data = static_cast<CFDataRef>(CFWriteStreamCopyProperty(stream, kCFStreamPropertyDataWritten));
    // The vector holds its own copy, so data and stream can be released before the return.
    std::vector<UInt8> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
    EXPECT_EQ(written, CFIndex(bytes.size()));
    CFRelease(data);
    CFRelease(stream);
    return bytes;
}

// Returns a list that the caller releases, or null when the bytes do not parse. The stream reads
// from the vector's own storage, so the vector has to last until the stream is released; a
// temporary argument does, as it lives to the end of the calling expression.
CFPropertyListRef readWithStream(const std::vector<UInt8>& bytes, CFPropertyListFormat* format) {
    CFReadStreamRef stream = CFReadStreamCreateWithBytesNoCopy(nullptr, bytes.data(), CFIndex(bytes.size()), nullptr);
    CFReadStreamOpen(stream);
    // A stream length of 0 means read to the end. format may be null when the caller does not need
    // to know which format was found.
    CFPropertyListRef list = CFPropertyListCreateWithStream(nullptr, stream, 0, kCFPropertyListImmutable, format, nullptr);
    CFReadStreamClose(stream);
    CFRelease(stream);
    return list;
}

// The process id keeps test processes that run at the same time apart. Repeated calls share one
// directory, as creating one that exists is no error.
std::filesystem::path scratch(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("cf-plist-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The stream buffer iterators take every byte, white space included. A file that cannot be opened
// gives an empty vector, not an error.
std::vector<UInt8> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file is flushed and closed when out goes out of scope, so another process can read it once
// this returns.
void writeFile(const std::filesystem::path& p, const std::vector<UInt8>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Checks a list read back against the values in makeSample; the two must change together. A failed
// ASSERT leaves only this function, and the calling test carries on.
void expectSample(CFPropertyListRef list) {
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(CFGetTypeID(list), CFDictionaryGetTypeID());
    auto d = static_cast<CFDictionaryRef>(list);
    // The value is borrowed from the dictionary and must not be released; only the key made here
    // is.
    auto get = [d](const char* key) {
        CFStringRef k = str(key);
        CFTypeRef v = CFDictionaryGetValue(d, k);
        CFRelease(k);
        return v;
    };
    EXPECT_EQ(integer(get("type")), 0x61756678);
    EXPECT_EQ(integer(get("negative")), -7);
    double gain = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(get("gain")), kCFNumberFloat64Type, &gain);
    EXPECT_EQ(gain, 0.25);
    EXPECT_EQ(text(get("name")), "Norvane: Sämple ✓");
    // Booleans are shared constants, so comparing pointers is enough, and a number 1 in its place
    // would fail.
    EXPECT_EQ(get("bypass"), kCFBooleanTrue);
    auto data = static_cast<CFDataRef>(get("data"));
    ASSERT_EQ(CFDataGetLength(data), 5);
    EXPECT_EQ(CFDataGetBytePtr(data)[3], 0xfe);
    auto array = static_cast<CFArrayRef>(get("list"));
    ASSERT_EQ(CFArrayGetCount(array), 1);
    EXPECT_EQ(text(CFArrayGetValueAtIndex(array, 0)), "a");
}

TEST(CFPropertyList, BinaryRoundTripEqualsTheOriginal) {
    CFDictionaryRef sample = makeSample();
    for (CFPropertyListFormat format : {kCFPropertyListBinaryFormat_v1_0, kCFPropertyListXMLFormat_v1_0}) {
        const auto bytes = writeWithStream(sample, format);
        // Zero is neither of the two formats, so a reader that does not report one fails the
        // comparison below.
        CFPropertyListFormat read = 0;
        CFPropertyListRef back = readWithStream(bytes, &read);
        EXPECT_EQ(read, format);
        expectSample(back);
        // Compares whole lists by content, which also catches an extra entry that expectSample
        // would not notice.
        EXPECT_TRUE(CFEqual(back, sample));
        CFRelease(back);
    }
    CFRelease(sample);
}

// Needs plistutil on the path: without it the shell's exit status is not 0 and the test stops at
// the first conversion.
TEST(CFPropertyList, PlistutilReadsOurBinaryAndWeReadItsOutput) {
    CFDictionaryRef sample = makeSample();
    const auto ours = scratch("ours.plist"), xml = scratch("theirs.xml"), bin = scratch("theirs.bin");
    const auto bytes = writeWithStream(sample, kCFPropertyListBinaryFormat_v1_0);
    // Makes sure that the 8 bytes copied on the next line exist.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
    writeFile(ours, bytes);
    // plistutil converts our binary file to XML, then the XML to its own binary.
    ASSERT_EQ(std::system(("plistutil -i '" + ours.string() + "' -o '" + xml.string() + "' -f xml").c_str()), 0);
    // The input is the XML from the step before, so the binary result has been through our writer
    // and both of plistutil's.
    ASSERT_EQ(std::system(("plistutil -i '" + xml.string() + "' -o '" + bin.string() + "' -f bin").c_str()), 0);
    const auto xmlBytes = readFile(xml);
    const std::string xmlText(xmlBytes.begin(), xmlBytes.end());
    EXPECT_NE(xmlText.find("<key>name</key>"), std::string::npos);
    EXPECT_NE(xmlText.find("<integer>1635083896</integer>"), std::string::npos);
    for (const auto& path : {xml, bin}) {
        CFPropertyListFormat format = 0;
        CFPropertyListRef back = readWithStream(readFile(path), &format);
        EXPECT_EQ(format, path == xml ? kCFPropertyListXMLFormat_v1_0 : kCFPropertyListBinaryFormat_v1_0);
        expectSample(back);
        // A null list has already failed inside expectSample, but control still comes back here.
        if (back) CFRelease(back);
    }
    std::filesystem::remove_all(ours.parent_path());
    CFRelease(sample);
}

TEST(CFPropertyList, RejectsWhatIsNotAPropertyList) {
    // The third input has a valid 8-byte header and just two bytes after it, too few for the
    // 32-byte trailer of a binary list. The last has a key without a value and a dict that is not
    // closed.
    for (const std::string input : {"", "not a plist", "bplist00\x01\x02", "<plist><dict><key>a</key></plist>"}) {
        std::vector<UInt8> bytes(input.begin(), input.end());
        EXPECT_EQ(readWithStream(bytes, nullptr), nullptr) << input;
    }
    // A value the format cannot hold (a stream object) writes nothing.
    CFWriteStreamRef stream = CFWriteStreamCreateWithAllocatedBuffers(nullptr, nullptr);
    // The stream serves as both destination and value: it is a valid object, but not of a type
    // that a property list can hold.
    CFWriteStreamOpen(stream);
    EXPECT_EQ(CFPropertyListWrite(stream, stream, kCFPropertyListBinaryFormat_v1_0, 0, nullptr), 0);
    EXPECT_FALSE(CFPropertyListIsValid(stream, kCFPropertyListBinaryFormat_v1_0));
    CFRelease(stream);
}

// Looks under the source directory named by the environment, or under the current directory when
// that is not set.
std::vector<UInt8> fixture(const char* name) {
    const char* source = std::getenv("TESSARO_SOURCE_DIR");
    return readFile(std::filesystem::path(source ? source : ".") / "platform/core-foundation/tests/data" / name);
}

// libplist keeps a NUL inside a string (a raw one in XML, U+0000 in a binary UTF-16 string, in a
// value or a key) and asserts when such a string is read as a C string. The list is refused.
TEST(CFPropertyList, AStringOrKeyWithAnEmbeddedNulIsRefused) {
    for (const char* name : {"string-with-nul.plist", "string-with-nul.bplist", "key-with-nul.bplist"}) {
        const auto bytes = fixture(name);
        // An unfound file would give no bytes, which are refused as well, and the test would then
        // pass without testing anything.
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(readWithStream(bytes, nullptr), nullptr) << name;
        CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
        // The same bytes go in through the data call too, so both ways of reading have to refuse
        // them.
        EXPECT_EQ(CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr), nullptr);
        CFRelease(data);
    }
    // Other strings are read with their length: a NUL-free string outside the basic plane stays whole.
    const std::string xml = "<plist version=\"1.0\"><array><string>a\xF0\x9F\x8E\xB5z</string><string></string></array></plist>";
    CFPropertyListRef list = readWithStream(std::vector<UInt8>(xml.begin(), xml.end()), nullptr);
    ASSERT_NE(list, nullptr);
    auto array = static_cast<CFArrayRef>(list);
    ASSERT_EQ(CFArrayGetCount(array), 2);
    EXPECT_EQ(text(CFArrayGetValueAtIndex(array, 0)), "a\xF0\x9F\x8E\xB5z");
    // An empty element has to stay in the array as an empty string; a null entry would read as the
    // "<not a string>" marker.
    EXPECT_EQ(text(CFArrayGetValueAtIndex(array, 1)), "");
    CFRelease(list);
}

// Truncated and randomly changed lists, binary and XML, from a fixed seed: each reads as a list
// or as nothing, and whatever reads writes again.
TEST(CFPropertyList, RandomAndTruncatedListsNeverEndTheProcess) {
    CFDictionaryRef sample = makeSample();
    std::vector<std::vector<UInt8>> seeds = {writeWithStream(sample, kCFPropertyListBinaryFormat_v1_0),
                                             writeWithStream(sample, kCFPropertyListXMLFormat_v1_0),
                                             fixture("string-with-nul.bplist"), fixture("key-with-nul.bplist")};
    CFRelease(sample);
    // The engine gives the same numbers everywhere, but the distribution in pick is left to the
    // standard library, so the exact edits repeat only with the same library.
    std::mt19937 random(1234567);
    // Gives an index from 0 to n - 1, as the distribution includes both ends. n must be at least
    // 1, because n - 1 wraps round for 0.
    auto pick = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // Makes no expectation: getting through without a crash or an abort is the test. A null result
    // from writing is accepted.
    auto check = [](const std::vector<UInt8>& bytes) {
        CFPropertyListRef list = readWithStream(bytes, nullptr);
        if (list == nullptr) return;
        for (CFPropertyListFormat format : {kCFPropertyListBinaryFormat_v1_0, kCFPropertyListXMLFormat_v1_0}) {
            CFDataRef again = CFPropertyListCreateData(nullptr, list, format, 0, nullptr);
            if (again) CFRelease(again);
        }
        CFRelease(list);
    };
    // Tries each proper prefix, from no bytes to all but the last.
    for (const auto& seed : seeds)
        for (size_t length = 0; length < seed.size(); ++length)
            check(std::vector<UInt8>(seed.begin(), seed.begin() + std::ptrdiff_t(length)));
    const UInt8 interesting[] = {0, 0xff, 0x7f, 0x80, 0xd8, 0xdc, '<', '>', '&', 0x5f, 0x6f, 0xd1, 0xa1, 0x0f};
    for (int i = 0; i < 3000; ++i) {
        // Works on a copy, so edits do not pile up in the seed from one round to the next.
        std::vector<UInt8> bytes = seeds[pick(seeds.size())];
        // pick(4) gives 0 to 3, so a round makes 1 to 4 edits, and two of them may fall on the
        // same byte.
        for (size_t edits = 1 + pick(4); edits > 0; --edits) {
            const size_t at = pick(bytes.size());
            // About half of the edits take a byte from the table and the others take any value
            // from 0 to 255. The length does not change.
            bytes[at] = pick(2) ? interesting[pick(sizeof interesting)] : UInt8(pick(256));
        }
        check(bytes);
    }
}

}  // namespace
