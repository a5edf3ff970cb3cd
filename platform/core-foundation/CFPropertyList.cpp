// Property lists through libplist: CF objects are converted to and from libplist nodes, and
// libplist reads and writes the XML and binary forms.

#include "core-foundation/CFPropertyList.h"

#include "core-foundation/CFArray.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFNumber.h"
#include "core-foundation/CFStringImpl.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// plist_free frees a node together with its children, so a Node must own only a root or a tree not
// yet attached to a parent.
struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// The root has depth 0 and depth 512 is still converted; a node at 513 gives null, which fails the
// whole conversion and not just that branch.
constexpr int kMaxDepth = 512;  // a hostile file must not exhaust the stack

// Builds the CF object for a node recursively and returns a reference the caller must release. The
// node itself stays with the caller. Null means failure, and each container passes it upwards
// after releasing what it had built, so no partial tree gets out.
CFTypeRef fromNode(plist_t node, int depth) {
    if (node == nullptr || depth > kMaxDepth) return nullptr;
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            CFMutableDictionaryRef dict =
                CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
            plist_dict_iter it = nullptr;
            // The iterator is allocated by libplist and is freed on both ways out of the loop, the
            // normal end and the failed entry.
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                // A null value marks the end of the dictionary. The key is a separate allocation
                // that has to be freed on each pass.
                if (value == nullptr) {
                    free(key);
                    break;
                }
                CFStringRef k = key ? CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8) : nullptr;
                free(key);
                CFTypeRef v = fromNode(value, depth + 1);
                // Either half may have been made when the other failed, so each is released on its
                // own before the dictionary is dropped.
                if (k == nullptr || v == nullptr) {
                    if (k) CFRelease(k);
                    if (v) CFRelease(v);
                    free(it);
                    CFRelease(dict);
                    return nullptr;
                }
                CFDictionarySetValue(dict, k, v);
                // The dictionary took its own references through its callbacks; dropping these two
                // leaves it as the only owner.
                CFRelease(k);
                CFRelease(v);
            }
            free(it);
            return dict;
        }
        case PLIST_ARRAY: {
            CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
            const uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                CFTypeRef v = fromNode(plist_array_get_item(node, i), depth + 1);
                if (v == nullptr) {
                    CFRelease(array);
                    return nullptr;
                }
                CFArrayAppendValue(array, v);
                CFRelease(v);
            }
            return array;
        }
        case PLIST_STRING: {
            // Read with its length: an embedded NUL was refused before (see parse), and a
            // string that still holds one is refused here rather than cut short.
            uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            // Gives memchr and the string constructor a valid pointer to work with when libplist
            // returns none.
            if (s == nullptr) s = "", length = 0;
            if (length > uint64_t(std::numeric_limits<CFIndex>::max()) ||
                std::memchr(s, 0, size_t(length)) != nullptr)
                return nullptr;
            return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s), CFIndex(length),
                                           kCFStringEncodingUTF8, false);
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            // libplist keeps signed values in the same 64 bits.
            const SInt64 i = SInt64(v);
            // The cast restores the sign of a negative number: 0xFFFFFFFFFFFFFFFF comes back as
            // -1.
            return CFNumberCreate(nullptr, kCFNumberSInt64Type, &i);
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
        }
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            // Retained so that this case hands over a reference like the others; the containers
            // above release each child without asking its type.
            return CFRetain(v ? kCFBooleanTrue : kCFBooleanFalse);
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            CFDataRef data = length <= uint64_t(std::numeric_limits<CFIndex>::max())
                                 ? CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), CFIndex(length))
                                 : nullptr;
            // CFDataCreate has made its own copy by now, and the buffer from libplist belongs to
            // this function even when the length was refused.
            free(bytes);
            return data;
        }
        default:
            return nullptr;  // dates and keyed-archive ids are not used by this system
    }
}

using cfimpl::utf8;

// The reverse of fromNode: returns a new node that the caller must free or attach to a parent.
// Null stands for an unsupported type, a non-string key or too deep a nesting, anywhere in the
// tree.
plist_t toNode(CFTypeRef cf, int depth) {
    if (cf == nullptr || depth > kMaxDepth) return nullptr;
    const CFTypeID type = CFGetTypeID(cf);
    if (type == CFDictionaryGetTypeID()) {
        auto dict = static_cast<CFDictionaryRef>(cf);
        const CFIndex n = CFDictionaryGetCount(dict);
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        // Held in a Node while it fills, so that the early returns below free it with the children
        // already attached; release() then hands it to the caller.
        Node node(plist_new_dict());
        for (CFIndex i = 0; i < n; ++i) {
            if (keys[size_t(i)] == nullptr || CFGetTypeID(keys[size_t(i)]) != CFStringGetTypeID()) return nullptr;
            plist_t v = toNode(values[size_t(i)], depth + 1);
            if (v == nullptr) return nullptr;
            // The dictionary node takes ownership of v, so it must not be freed here. The
            // temporary string lives until the call ends, which is long enough because libplist
            // copies the key.
            plist_dict_set_item(node.get(), utf8(static_cast<CFStringRef>(keys[size_t(i)])).c_str(), v);
        }
        return node.release();
    }
    if (type == CFArrayGetTypeID()) {
        auto array = static_cast<CFArrayRef>(cf);
        Node node(plist_new_array());
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            plist_t v = toNode(CFArrayGetValueAtIndex(array, i), depth + 1);
            if (v == nullptr) return nullptr;
            plist_array_append_item(node.get(), v);
        }
        return node.release();
    }
    if (type == CFStringGetTypeID()) return plist_new_string(utf8(static_cast<CFStringRef>(cf)).c_str());
    if (type == CFBooleanGetTypeID()) return plist_new_bool(CFBooleanGetValue(static_cast<CFBooleanRef>(cf)) ? 1 : 0);
    if (type == CFNumberGetTypeID()) {
        auto number = static_cast<CFNumberRef>(cf);
        if (CFNumberIsFloatType(number)) {
            double v = 0;
            CFNumberGetValue(number, kCFNumberFloat64Type, &v);
            // Reals are written as doubles whatever type the number was made with, so a Float32
            // number reads back as Float64.
            return plist_new_real(v);
        }
        SInt64 v = 0;
        CFNumberGetValue(number, kCFNumberSInt64Type, &v);
        // A negative value travels as its 64-bit pattern: -5 is passed as 18446744073709551611,
        // and the cast in fromNode turns it back into -5.
        return plist_new_uint(uint64_t(v));
    }
    if (type == CFDataGetTypeID()) {
        auto data = static_cast<CFDataRef>(cf);
        const UInt8* bytes = CFDataGetBytePtr(data);
        // Replaces a null byte pointer with a valid one; the length passed beside it alone decides
        // how many bytes are taken.
        return plist_new_data(reinterpret_cast<const char*>(bytes ? bytes : reinterpret_cast<const UInt8*>("")),
                              uint64_t(CFDataGetLength(data)));
    }
    return nullptr;
}

// True when some string or key of the tree holds a NUL byte. libplist keeps such strings (a
// raw NUL in XML text, U+0000 in a binary UTF-16 string) with their full length, but its
// accessors for keys and strings assert that the length is the C string's, which would end the
// process. Its XML writer writes strings and keys with their full length, and XML text holds a
// NUL nowhere else, so one NUL in the written text finds them all.
bool holdsEmbeddedNul(plist_t root) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // Without the written text the tree cannot be checked, so it counts as holding a NUL and parse
    // refuses it.
    if (xml == nullptr) return true;
    const bool found = std::memchr(xml, 0, length) != nullptr;
    free(xml);
    return found;
}

// Shared by both readers: picks the libplist parser, checks the tree and then converts it. The
// steps must stay in this order, since fromNode uses the accessors that assert on an embedded NUL.
CFPropertyListRef parse(const UInt8* bytes, size_t length, CFPropertyListFormat* format) {
    // libplist takes 32-bit lengths; refusing larger input here keeps the casts below from cutting
    // it short.
    if (length == 0 || length > std::numeric_limits<uint32_t>::max()) return nullptr;
    const char* text = reinterpret_cast<const char*>(bytes);
    const bool binary = plist_is_binary(text, uint32_t(length)) != 0;
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(text, uint32_t(length), &root);
    else
        plist_from_xml(text, uint32_t(length), &root);
    if (root == nullptr) return nullptr;
    // From here on the tree is freed on each return; the CF result shares nothing with it that
    // would need it alive.
    Node owner(root);
    // A string with an embedded NUL is refused, as XML forbids the character: kept, it would
    // read differently wherever the text is taken as a C string (a bundle identifier).
    if (holdsEmbeddedNul(root)) return nullptr;
    CFPropertyListRef result = fromNode(root, 0);
    // format is written only on success, so a caller's variable keeps its old value when parsing
    // fails.
    if (result && format) *format = binary ? kCFPropertyListBinaryFormat_v1_0 : kCFPropertyListXMLFormat_v1_0;
    return result;
}

// Shared by both writers. out is replaced only once libplist has produced its bytes; a bad format
// or an unsupported value returns false and leaves it untouched.
bool serialise(CFPropertyListRef list, CFPropertyListFormat format, std::vector<UInt8>& out) {
    if (format != kCFPropertyListBinaryFormat_v1_0 && format != kCFPropertyListXMLFormat_v1_0) return false;
    Node root(toNode(list, 0));
    if (!root) return false;
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == kCFPropertyListBinaryFormat_v1_0)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    if (bytes == nullptr) return false;
    // Copies the bytes into the vector so that the libplist buffer can be freed here and callers
    // need not know of it.
    out.assign(reinterpret_cast<UInt8*>(bytes), reinterpret_cast<UInt8*>(bytes) + length);
    free(bytes);
    return length > 0;
}

}  // namespace

extern "C" {

CFPropertyListRef CFPropertyListCreateWithStream(CFAllocatorRef, CFReadStreamRef stream, CFIndex streamLength,
                                                 CFOptionFlags, CFPropertyListFormat* format, CFErrorRef* error) {
    if (error) *error = nullptr;
    if (stream == nullptr || streamLength < 0) return nullptr;
    std::vector<UInt8> bytes;
    UInt8 chunk[4096];
    for (;;) {
        CFIndex want = CFIndex(sizeof chunk);
        // Caps the read at what is still wanted, so nothing past streamLength is consumed. With
        // 5000 and full reads, want is 4096, then 904, then 0, which ends the loop. For a
        // streamLength of 0 there is no cap and the stream's end decides.
        if (streamLength > 0) want = std::min<CFIndex>(want, streamLength - CFIndex(bytes.size()));
        if (want <= 0) break;
        const CFIndex got = CFReadStreamRead(stream, chunk, want);
        if (got < 0) return nullptr;
        // A stream that ends before streamLength is no error in itself; the bytes that did arrive
        // are parsed. Short reads simply lead to another pass.
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return parse(bytes.data(), bytes.size(), format);
}

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
    if (error) *error = nullptr;
    if (data == nullptr) return nullptr;
    return parse(CFDataGetBytePtr(data), size_t(CFDataGetLength(data)), format);
}

// The list is serialised completely before the first byte goes out, so an unsupported value leaves
// the stream untouched. A failed write also gives 0, and a partial one gives the smaller count.
// The stream is neither opened nor closed here.
CFIndex CFPropertyListWrite(CFPropertyListRef list, CFWriteStreamRef stream, CFPropertyListFormat format, CFOptionFlags,
                            CFErrorRef* error) {
    if (error) *error = nullptr;
    std::vector<UInt8> bytes;
    if (!serialise(list, format, bytes)) return 0;
    const CFIndex written = CFWriteStreamWrite(stream, bytes.data(), CFIndex(bytes.size()));
    return written < 0 ? 0 : written;
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef list, CFPropertyListFormat format, CFOptionFlags,
                                   CFErrorRef* error) {
    if (error) *error = nullptr;
    std::vector<UInt8> bytes;
    if (!serialise(list, format, bytes)) return nullptr;
    return CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
}

// Tests validity by running the same conversion as the writers and discarding the nodes, so its
// cost grows with the list.
Boolean CFPropertyListIsValid(CFPropertyListRef list, CFPropertyListFormat format) {
    if (format != kCFPropertyListBinaryFormat_v1_0 && format != kCFPropertyListXMLFormat_v1_0) return false;
    Node root(toNode(list, 0));
    return root != nullptr;
}

}  // extern "C"
