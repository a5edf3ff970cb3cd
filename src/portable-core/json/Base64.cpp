#include "portable-core/json/Base64.h"

#include <array>

namespace {

constexpr uint8_t kSkip = 0xFE;
constexpr uint8_t kStop = 0xFF;

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr Base64::Table makeTable(bool standard, bool urlSafe)
{
    Base64::Table table{};
    for (auto& entry : table)
        entry = kStop;
    for (uint8_t c : {'\t', '\n', '\r', ' '})
        table[c] = kSkip;
    for (int i = 0; i < 62; ++i)
        table[static_cast<uint8_t>(kStandard[i])] = static_cast<uint8_t>(i);
    if (standard) {
        table['+'] = 62;
        table['/'] = 63;
    }
    if (urlSafe) {
        table['-'] = 62;
        table['_'] = 63;
    }
    return table;
}

// Takes the next sextet, passing over skip markers. False at the end of the input or at a stop marker.
bool nextSextet(const std::string& text, size_t& position, const Base64::Table& table, uint8_t& sextet)
{
    while (position < text.size()) {
        const uint8_t value = table[static_cast<uint8_t>(text[position++])];
        if (value == kSkip)
            continue;
        if (value & 0x80)
            return false;
        sextet = value;
        return true;
    }
    return false;
}

} // namespace

const Base64::Table Base64::kStandardTable = makeTable(true, false);
const Base64::Table Base64::kUrlSafeTable = makeTable(false, true);
const Base64::Table Base64::kBothTable = makeTable(true, true);

const std::string& Base64::StandardAlphabet()
{
    static const std::string alphabet(kStandard);
    return alphabet;
}

const std::string& Base64::UrlSafeAlphabet()
{
    static const std::string alphabet(kUrlSafe);
    return alphabet;
}

std::string Base64::encode(const std::string& bytes) { return encode_withTable(bytes, StandardAlphabet()); }

std::string Base64::encode_bas64url(const std::string& bytes) { return encode_withTable(bytes, UrlSafeAlphabet()); }

std::string Base64::encode_withTable(const std::string& bytes, const std::string& alphabet)
{
    std::string text;
    if (alphabet.size() < 64)
        return text;
    const size_t size = bytes.size();
    text.resize((size + 2) / 3 * 4);
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    const char* const digits = alphabet.data();
    char* out = text.data();
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t group = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
        *out++ = digits[group >> 18];
        *out++ = digits[(group >> 12) & 0x3F];
        *out++ = digits[(group >> 6) & 0x3F];
        *out++ = digits[group & 0x3F];
    }
    if (i < size) {
        // One or two bytes left: pad with '='.
        const bool has1 = i + 1 < size;
        const uint32_t group = uint32_t{in[i]} << 16 | (has1 ? uint32_t{in[i + 1]} << 8 : 0u);
        *out++ = digits[group >> 18];
        *out++ = digits[(group >> 12) & 0x3F];
        *out++ = has1 ? digits[(group >> 6) & 0x3F] : '=';
        *out++ = '=';
    }
    return text;
}

std::string Base64::decode(const std::string& text) { return decode_withTable(text, kStandardTable); }

std::string Base64::decode_bas64url(const std::string& text) { return decode_withTable(text, kUrlSafeTable); }

std::string Base64::decode_both(const std::string& text) { return decode_withTable(text, kBothTable); }

std::string Base64::decode_withTable(const std::string& text, const Table& table)
{
    std::string bytes(text.size(), '\0');
    char* out = bytes.data();
    size_t position = 0;
    while (position < text.size()) {
        uint8_t s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        if (!nextSextet(text, position, table, s1))
            break;
        if (!nextSextet(text, position, table, s2))
            break;
        *out++ = static_cast<char>((s1 << 2) | (s2 >> 4));
        if (!nextSextet(text, position, table, s3))
            break;
        *out++ = static_cast<char>(((s2 & 0x0F) << 4) | (s3 >> 2));
        if (!nextSextet(text, position, table, s4))
            break;
        *out++ = static_cast<char>(((s3 & 0x03) << 6) | s4);
    }
    bytes.resize(static_cast<size_t>(out - bytes.data()));
    return bytes;
}
