#include "core-foundation/CFURL.h"
#include "core-foundation/CFObject.h"
#include "core-foundation/CFStringImpl.h"

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

struct CFURLImpl : cfimpl::Object {
    // Members are initialized in declaration order, so text must stay declared before string. The
    // name this->text is needed because the parameter of the same name has already been moved
    // from.
    CFURLImpl(std::string text, std::string filePath)
        : cfimpl::Object(cfimpl::kURLTypeID),
          text(std::move(text)),
          path(std::move(filePath)),
          string(CFStringCreateWithCString(nullptr, this->text.c_str(), kCFStringEncodingUTF8)) {}
    // Drops the reference that CFURLGetString lends out without retaining, so a borrowed string
    // must not outlive its URL.
    ~CFURLImpl() override { CFRelease(string); }
    bool equals(const cfimpl::Object& other) const override {
        return text == static_cast<const CFURLImpl&>(other).text;
    }
    CFHashCode hash() const override { return std::hash<std::string>()(text); }
    std::string describe() const override { return text; }

    const std::string text;
    const std::string path;  // decoded path of a file URL, empty otherwise
    const CFStringRef string;
};

namespace {

// Characters that need no escape in a path. "/" is among them so that the separators survive
// encoding. The explicit ranges do not depend on the locale.
bool keepsAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

std::string encodePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char would give a negative index into hex. A space
    // (0x20) becomes "%20", and the UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : path) {
        if (keepsAsIs(c)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Undoes percent escapes byte by byte. On false, out may already hold part of the result, so the
// caller must discard it.
bool decodePercent(const std::string& in, std::string& out) {
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        // Both digits must exist: "%41" passes with i = 0 and size 3, while "%4" fails.
        if (i + 2 >= in.size()) return false;
        auto hexv = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = hexv(in[i + 1]), lo = hexv(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        // For "%41" this is 4 * 16 + 1 = 65, the letter "A". The step of 2 below, with the loop's
        // own, moves past all three characters.
        out.push_back(char(hi * 16 + lo));
        i += 2;
    }
    return true;
}

CFURLRef makeFileURL(std::string path, bool isDirectory) {
    if (path.empty()) return nullptr;
    // In the folder "/tmp", "a" becomes "/tmp/a". Segments such as ".." are kept, not resolved.
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
        path = std::string(cwd) + "/" + path;
    }
    // The closing slash marks a folder in both text and path, and decides how the URL later acts
    // as a base.
    if (isDirectory && path.back() != '/') path.push_back('/');
    return new CFURLImpl("file://" + encodePath(path), path);
}

}  // namespace

extern "C" {

CFTypeID CFURLGetTypeID(void) { return cfimpl::kURLTypeID; }

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef path, CFURLPathStyle style, Boolean isDirectory) {
    const auto* s = cfimpl::asString(path);
    if (s == nullptr || style != kCFURLPOSIXPathStyle) return nullptr;
    return makeFileURL(cfimpl::encodeUtf8(s->units), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex length,
                                                 Boolean isDirectory) {
    if (buffer == nullptr || length <= 0) return nullptr;
    return makeFileURL(std::string(reinterpret_cast<const char*>(buffer), size_t(length)), isDirectory);
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef text, CFURLRef baseURL) {
    const auto* s = cfimpl::asString(text);
    if (s == nullptr || baseURL != nullptr) return nullptr;
    std::string t = cfimpl::encodeUtf8(s->units);
    const size_t colon = t.find(':');
    // The scheme is whatever precedes the first colon, and it must not be empty.
    if (colon == std::string::npos || colon == 0) return nullptr;
    std::string path;
    if (t.compare(0, 7, "file://") == 0) {
        std::string rest = t.substr(7);
        // For "localhost/a" the slash is at 9, the nine characters before it match, and rest
        // becomes "/a".
        if (!rest.empty() && rest[0] != '/') {  // file://host/path: only the local host is served
            const size_t slash = rest.find('/');
            if (slash == std::string::npos || rest.compare(0, slash, "localhost") != 0) return nullptr;
            rest = rest.substr(slash);
        }
        if (!decodePercent(rest, path)) return nullptr;
    }
    // The text is kept as given, not encoded again. For a scheme other than file, path is still
    // empty here.
    return new CFURLImpl(t, path);
}

CFURLRef CFURLCreateWithFileSystemPathRelativeToBase(CFAllocatorRef, CFStringRef path, CFURLPathStyle style,
                                                     Boolean isDirectory, CFURLRef baseURL) {
    const auto* s = cfimpl::asString(path);
    if (s == nullptr || style != kCFURLPOSIXPathStyle) return nullptr;
    std::string p = cfimpl::encodeUtf8(s->units);
    if (baseURL == nullptr || (!p.empty() && p[0] == '/')) return makeFileURL(p, isDirectory);
    const auto* base = cfimpl::cast<CFURLImpl>(baseURL, cfimpl::kURLTypeID);
    if (base == nullptr || base->path.empty()) return nullptr;
    // Keeps everything through the last slash: "/a/b/" stays "/a/b/", while "/a/b.txt" gives
    // "/a/".
    const std::string folder = base->path.substr(0, base->path.find_last_of('/') + 1);
    return makeFileURL(folder + p, isDirectory);
}

CFURLRef CFURLCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length, CFStringEncoding encoding,
                              CFURLRef baseURL) {
    CFStringRef text = CFStringCreateWithBytes(alloc, bytes, length, encoding, false);
    if (text == nullptr) return nullptr;
    CFURLRef url = CFURLCreateWithString(alloc, text, baseURL);
    // The URL made its own string from the text, so the temporary one can go.
    CFRelease(text);
    return url;
}

CFStringRef CFURLGetString(CFURLRef url) {
    const auto* u = cfimpl::cast<CFURLImpl>(url, cfimpl::kURLTypeID);
    return u ? u->string : nullptr;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style) {
    const auto* u = cfimpl::cast<CFURLImpl>(url, cfimpl::kURLTypeID);
    if (u == nullptr || u->path.empty() || style != kCFURLPOSIXPathStyle) return nullptr;
    std::string p = u->path;
    // "/tmp/" is returned as "/tmp", but the root "/" keeps its slash. The caller owns the new
    // string.
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return CFStringCreateWithCString(nullptr, p.c_str(), kCFStringEncodingUTF8);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
    const auto* u = cfimpl::cast<CFURLImpl>(url, cfimpl::kURLTypeID);
    // One more byte is needed for the terminator: "/tmp/" takes a maxBufLen of at least 6. Unlike
    // CFURLCopyFileSystemPath, this leaves the closing slash in place.
    if (u == nullptr || u->path.empty() || buffer == nullptr || CFIndex(u->path.size()) + 1 > maxBufLen) return false;
    std::memcpy(buffer, u->path.c_str(), u->path.size() + 1);
    return true;
}

}  // extern "C"
