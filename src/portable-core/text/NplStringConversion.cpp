// Character-set conversion through iconv and the strict UTF-8 check.
#include "portable-core/text/NplString.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

namespace {

// The fallback of a failed conversion: the source's bytes up to a zero byte, at most
// length and at most size - 1 of them, then a terminator.
void copyPlain(char* destination, int size, const char* source, int length)
{
    if (!destination || size <= 0)
        return;
    size_t count = 0;
    const size_t limit = static_cast<size_t>(size - 1);
    const size_t available = length > 0 ? static_cast<size_t>(length) : 0;
    while (count < limit && count < available && source[count] != '\0')
        ++count;
    std::memcpy(destination, source, count);
    destination[count] = '\0';
}

bool isContinuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

} // namespace

bool NplString_ConvertString_Iconv(const char* source, int length, const char* fromEncoding,
                                   char* destination, int size, const char* toEncoding)
{
    if (!source || !fromEncoding || !toEncoding)
        return false;
    if (!destination || size <= 0)
        return false;
    iconv_t converter = iconv_open(toEncoding, fromEncoding);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        copyPlain(destination, size, source, length);
        return false;
    }
    // Converted straight into the destination, so the text may be as long as the caller
    // made room for; one byte is kept back for the terminator.
    char* in = const_cast<char*>(source);
    size_t inLeft = length > 0 ? static_cast<size_t>(length) : 0;
    char* out = destination;
    size_t outLeft = static_cast<size_t>(size - 1);
    bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
    // Flush any shift state so stateful encodings end cleanly.
    if (converted)
        converted = iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!converted) {
        copyPlain(destination, size, source, length);
        return false;
    }
    std::memset(out, 0, static_cast<size_t>(destination + size - out));
    return true;
}

bool NplString_ConvertString2(const char* source, int length, const char* fromEncoding,
                              char* destination, int size, const char* toEncoding)
{
    if (!source || !fromEncoding || !toEncoding || !destination)
        return false;
    return NplString_ConvertString_Iconv(source, length, fromEncoding, destination, size,
                                         toEncoding);
}

bool NplString_ConvertString(const char* source, int length, const char* fromEncoding,
                             std::string& output, const char* toEncoding)
{
    output.clear();
    const long long wanted = (length > 0 ? static_cast<long long>(length) : 0) * 4 + 4;
    if (!source || !fromEncoding || !toEncoding || wanted > INT_MAX)
        return false;
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(wanted)));
    if (!buffer)
        return false;
    const bool converted = NplString_ConvertString_Iconv(source, length, fromEncoding, buffer,
                                                         static_cast<int>(wanted), toEncoding);
    if (converted)
        output = buffer;
    std::free(buffer);
    return converted;
}

bool NplString_IsValidUtf8(const char* bytes, size_t length)
{
    if (length == 0)
        return true;
    if (!bytes)
        return false;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = text[i];
        size_t count;
        if (lead <= 0x7F) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            count = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 4;
        } else {
            return false;
        }
        if (length - i < count)
            return false;
        for (size_t k = 1; k < count; ++k)
            if (!isContinuation(text[i + k]))
                return false;
        const unsigned char second = text[i + 1];
        if (count == 3) {
            const unsigned int high = (lead & 0x0Fu) << 12 | (second & 0x3Fu) << 6;
            if (high < 0x800 || (high >= 0xD800 && high <= 0xDFFF))
                return false;
        } else if (count == 4) {
            const unsigned int plane = (lead & 0x07u) << 18 | (second & 0x3Fu) << 12;
            if (plane < 0x10000 || plane >= 0x110000)
                return false;
        }
        i += count;
    }
    return true;
}
