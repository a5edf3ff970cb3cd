// Format strings of the CoreFoundation stand-in: printf directives plus "%@".
#include "core-foundation/CFString.h"
#include "core-foundation/CFStringImpl.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

// Numbers are written with "." whatever the process's locale, as the platform does without
// format options.
class CLocaleScope {
public:
    // uselocale switches only the calling thread, so other threads keep their locale while this
    // one formats. The "C" locale object is created once, on first use, and shared by later
    // scopes.
    CLocaleScope() {
        // A null result from newlocale leaves the thread's locale untouched, and the destructor
        // then has nothing to restore.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        previous_ = c ? uselocale(c) : locale_t(0);
    }
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }

private:
    // The locale that was active before the scope, or null when none was switched.
    locale_t previous_;
};

// Formats one value through snprintf. T must be exactly the type that spec describes, because
// snprintf reads the argument by the directive and not by its C++ type.
template <typename T>
void append(std::string& out, const std::string& spec, T value) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length without the terminator, even when it had to cut the text. A
    // length of 127 still fits in the 128 bytes; 128 does not, since the terminator needs a byte
    // too.
    if (size_t(n) < sizeof small) {
        out.append(small, size_t(n));
        return;
    }
    // The second pass has room for n characters plus the terminator, of which only the n
    // characters are appended.
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), size_t(n));
}

// False for a directive this formatter does not know.
bool format(const std::string& f, va_list args, std::string& out) {
    // Lives for the whole call, so each return below puts the thread's locale back.
    CLocaleScope cLocale;
    for (size_t i = 0; i < f.size();) {
        const char c = f[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // The directive is rebuilt piece by piece for snprintf. "%-8.3f" is collected as flags
        // "-", width "8", precision ".3", and the conversion is added last.
        std::string spec = "%";
        size_t j = i + 1;
        while (j < f.size() && std::strchr("-+ #0", f[j])) spec.push_back(f[j++]);
        // A width given as an argument is written into spec as digits, so append passes just one
        // value. A width of -5 gives "%-5d", which snprintf reads as left-aligned in 5 columns. It
        // must be fetched before the value to keep the argument order.
        if (j < f.size() && f[j] == '*') {
            spec += std::to_string(va_arg(args, int));
            ++j;
        } else {
            while (j < f.size() && f[j] >= '0' && f[j] <= '9') spec.push_back(f[j++]);
        }
        if (j < f.size() && f[j] == '.') {
            spec.push_back(f[j++]);
            if (j < f.size() && f[j] == '*') {
                spec += std::to_string(va_arg(args, int));
                ++j;
            } else {
                while (j < f.size() && f[j] >= '0' && f[j] <= '9') spec.push_back(f[j++]);
            }
        }
        std::string length;
        while (j < f.size() && std::strchr("hlqjztL", f[j])) length.push_back(f[j++]);
        // The text ended inside a directive, as in "abc%" or "%5l".
        if (j >= f.size()) return false;
        const char conversion = f[j++];
        // "q" is another spelling of the 64-bit length; from here on it is handled as "ll".
        if (length == "q") length = "ll";
        i = j;
        switch (conversion) {
        case '%':
            out.push_back('%');
            break;
        case '@': {
            CFTypeRef object = va_arg(args, CFTypeRef);
            if (object == nullptr) {
                out += "(null)";
                break;
            }
            // The description is a new reference owned here, so it is released once its text has
            // been copied. Flags, width and precision in spec have no effect on "%@".
            CFStringRef text = CFCopyDescription(object);
            out += cfimpl::encodeUtf8(cfimpl::asString(text)->units);
            CFRelease(text);
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            const bool isSigned = conversion == 'd' || conversion == 'i';
            // "L" belongs to long double in standard printf, so for integers it is rewritten as
            // "ll" to agree with the long long fetched below.
            spec += length == "L" ? "ll" : length;
            spec.push_back(conversion);
            // The type given to va_arg must match what the caller passed, or this and later
            // arguments are misread. "z" and "t" are fetched as long, which relies on size_t and
            // ptrdiff_t having the width of long.
            if (length == "l" || length == "z" || length == "t") {
                if (isSigned) append(out, spec, va_arg(args, long));
                else append(out, spec, va_arg(args, unsigned long));
            } else if (length == "ll" || length == "j" || length == "L") {
                if (isSigned) append(out, spec, va_arg(args, long long));
                else append(out, spec, va_arg(args, unsigned long long));
            } else if (length.empty() || length == "h" || length == "hh") {
                if (isSigned) append(out, spec, va_arg(args, int));
                else append(out, spec, va_arg(args, unsigned int));
            } else {
                return false;
            }
            break;
        }
        case 'c':
            spec.push_back('c');
            append(out, spec, va_arg(args, int));
            break;
        case 's': {
            spec.push_back('s');
            const char* text = va_arg(args, const char*);
            append(out, spec, text ? text : "(null)");
            break;
        }
        case 'p':
            spec.push_back('p');
            append(out, spec, va_arg(args, void*));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == "L") {
                spec += "L";
                spec.push_back(conversion);
                append(out, spec, va_arg(args, long double));
            } else {
                spec.push_back(conversion);
                // A float argument arrives as a double, so this branch serves both.
                append(out, spec, va_arg(args, double));
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc, CFDictionaryRef, CFStringRef formatString,
                                                 va_list arguments) {
    const auto* f = cfimpl::asString(formatString);
    if (f == nullptr) return nullptr;
    std::string out;
    va_list args;
    // format consumes its list, so it works on a copy and the caller's list stays where it was.
    va_copy(args, arguments);
    const bool ok = format(cfimpl::encodeUtf8(f->units), args, out);
    va_end(args);
    // Text gathered before an unknown directive is dropped; the caller gets null and not a partial
    // string.
    if (!ok) return nullptr;
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(out.data()), CFIndex(out.size()),
                                   kCFStringEncodingUTF8, false);
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef formatString,
                                     ...) {
    va_list arguments;
    va_start(arguments, formatString);
    CFStringRef s = CFStringCreateWithFormatAndArguments(alloc, formatOptions, formatString, arguments);
    va_end(arguments);
    return s;
}

}  // extern "C"
