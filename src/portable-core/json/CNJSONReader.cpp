// Reading JSON text into documents.
//
// The reader is lenient where that loses nothing: upper-case literals, a '+' sign, leading zeros,
// a trailing comma before ']' or '}', raw control characters inside strings. It stops at the first
// thing it cannot read and keeps what it has read; the shared buffer records where it stopped, so
// TJSON::Parse can refuse text that is not JSON while the constructors stay lenient.

#include "portable-core/json/CNJSON.h"
#include "portable-core/json/CNJSONParseBuffer.h"
#include "portable-core/json/JSONText.h"
#include "portable-core/json/TJSON.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/text/NplString.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

NPL_DBG_MODULE("TJSON");

// Deeper input would exhaust the stack of the recursive reader.
constexpr int kMaxDepth = 512;

void skipWhiteSpace(const char*& cursor)
{
    while (TJSON_IsWhiteSpace(*cursor))
        ++cursor;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The start of the rest of the text, short enough for a log line.
struct TextExcerpt {
    explicit TextExcerpt(const char* text)
    {
        std::strncpy(chars, text, sizeof chars - 1);
        chars[sizeof chars - 1] = '\0';
    }
    char chars[65];
};

// Scans a number as a double: optional sign, digits with at most one '.', optional exponent.
// complete tells whether the scanned text is a whole number, overflowed whether it is beyond
// the range of a double (read as an infinity).
double scanDouble(const char*& cursor, bool* sawDecimalPoint, bool* complete, bool* overflowed = nullptr)
{
    skipWhiteSpace(cursor);
    const char* const start = cursor;
    const char* p = cursor;
    if (*p == '-' || *p == '+')
        ++p;
    bool dot = false;
    while (isDigit(*p) || (*p == '.' && !dot)) {
        dot = dot || *p == '.';
        ++p;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        while (isDigit(*p))
            ++p;
    }
    cursor = p;
    if (sawDecimalPoint)
        *sawDecimalPoint = dot;

    // from_chars takes no '+' and never depends on the locale.
    const char* const first = *start == '+' ? start + 1 : start;
    double value = 0.0;
    bool whole = false;
    if (first < p) {
        const auto result = std::from_chars(first, p, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Overflow and underflow read as strtod reads them (infinity, zero).
            const std::string copy(first, p);
            char* stop = nullptr;
            value = strtod_l(copy.c_str(), &stop, TJSON_PosixLocale());
            whole = stop == copy.c_str() + copy.size();
            if (std::isinf(value) && overflowed)
                *overflowed = true;
        } else if (result.ec == std::errc()) {
            whole = result.ptr == p;
        } else {
            value = 0.0;
        }
    }
    if (complete)
        *complete = whole;
    return value;
}

CNJSON* parseNumber(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    Int64 integer = 0;
    if (CNJSON::ParseInt(cursor, &integer))
        return CNJSON::CreateIntObject(integer);
    const char* const start = cursor;
    bool dot = false;
    bool complete = false;
    bool overflowed = false;
    const double value = scanDouble(cursor, &dot, &complete, &overflowed);
    if (!complete)
        buffer->NoteReadError(start, "malformed number");
    else if (overflowed)
        buffer->NoteReadError(start, "number out of range");
    if (!dot) {
        // 1e3 reads as the integer 1000; values beyond the Int64 range stay doubles.
        constexpr double limit = 9223372036854775808.0;
        if (value >= -limit && value < limit) {
            const auto asInteger = static_cast<Int64>(value);
            if (static_cast<double>(asInteger) == value)
                return CNJSON::CreateIntObject(asInteger);
        }
    }
    return CNJSON::CreateDoubleObject(value);
}

CNJSON* parseLiteral(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    struct Literal {
        const char* text;
        size_t length;
        int kind;  // 0 false, 1 true, 2 null
    };
    static const Literal kLiterals[] = {{"false", 5, 0}, {"FALSE", 5, 0}, {"true", 4, 1},
                                        {"TRUE", 4, 1},  {"null", 4, 2},  {"NULL", 4, 2}};
    for (const Literal& literal : kLiterals) {
        if (literal.text[0] == *cursor && std::strncmp(cursor, literal.text, literal.length) == 0) {
            cursor += literal.length;
            if (literal.kind == 2)
                return CNJSON::CreateNullObject();
            return CNJSON::CreateBoolObject(literal.kind == 1);
        }
    }
    buffer->NoteReadError(cursor, "unknown literal");
    return nullptr;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Four hexadecimal digits; a character that is not one counts as 0; stops at the end of the text.
unsigned readCodeUnit(const char*& cursor, bool* wellFormed)
{
    unsigned unit = 0;
    int i = 0;
    for (; i < 4 && *cursor; ++i, ++cursor) {
        const int digit = hexValue(*cursor);
        if (digit < 0)
            *wellFormed = false;
        unit = unit << 4 | static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    if (i < 4)
        *wellFormed = false;
    return unit;
}

bool appendUtf16(const unsigned char* units, int length, const char* rest,
                 const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    char converted[16] = {};
    if (!NplString_ConvertString2(reinterpret_cast<const char*>(units), length, "UTF-16LE", converted,
                                  sizeof converted, "UTF-8")) {
        NPL_ERR("NplString_ConvertString2 (UTF-16LE -> UTF-8) FAILED for %s\n", TextExcerpt(rest).chars);
        // A lone surrogate half: held as U+FFFD, so that "x\ud800" and "x" stay two texts.
        buffer->AddToBuffer(kTJSONReplacementCharacter, 3);
        return false;
    }
    buffer->AddToBuffer(converted, static_cast<int64_t>(std::strlen(converted)));
    return true;
}

// Appends a run of raw bytes from 0x80 up that form complete UTF-8 sequences; each ill-formed
// sequence in it (an overlong form, a surrogate) becomes U+FFFD, the rest is kept. Dropping it
// instead would let two keys that differ only there read as one.
void appendUtf8Run(const char* run, size_t length, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    if (NplString_IsValidUtf8(run, length)) {
        buffer->AddBytesToBuffer(run, static_cast<int64_t>(length));
        return;
    }
    NPL_ERR("NplString_ConvertString2(UTF-8 -> UTF-8) FAILED for %s -> skip %d bytes\n", TextExcerpt(run).chars,
            static_cast<int>(length));
    const char* const end = run + length;
    for (const char* p = run; p < end;) {
        bool wellFormed = false;
        const size_t sequence = TJSON_Utf8WellFormedOrSubpart(p, end, &wellFormed);
        if (wellFormed)
            buffer->AddBytesToBuffer(p, static_cast<int64_t>(sequence));
        else
            buffer->AddBytesToBuffer(kTJSONReplacementCharacter, 3);
        p += sequence;
    }
}

} // namespace

bool TJSON_UnescapeCharacter(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    const char c = *cursor;
    if (c == '\0')
        return false;
    ++cursor;
    switch (c) {
    case '"':
    case '/':
    case '\\':
        buffer->AddCharToBuffer(c);
        return true;
    case 'b':
        buffer->AddCharToBuffer('\b');
        return true;
    case 'f':
        buffer->AddCharToBuffer('\f');
        return true;
    case 'n':
        buffer->AddCharToBuffer('\n');
        return true;
    case 'r':
        buffer->AddCharToBuffer('\r');
        return true;
    case 't':
        buffer->AddCharToBuffer('\t');
        return true;
    case 'u':
        break;
    default:
        buffer->NoteReadError(cursor - 2, "unknown escape");
        return false;
    }

    const char* const escape = cursor - 2;
    bool wellFormed = true;
    const unsigned unit = readCodeUnit(cursor, &wellFormed);
    if (!wellFormed) {
        buffer->NoteReadError(escape, "malformed \\u escape");
        // Refused and dropped like an unknown escape: read as 0, its other characters would
        // make an embedded NUL. Of its four characters only printable ASCII is passed over, so
        // a quotation mark or backslash among them still ends the string or starts an escape.
        cursor = escape + 2;
        while (cursor < escape + 6 && *cursor > 0x20 && *cursor < 0x7F && *cursor != '"' && *cursor != '\\')
            ++cursor;
        return false;
    }
    if (unit == 0) {
        // The model's strings are counted, so U+0000 is kept.
        buffer->AddBytesToBuffer("", 1);
        return true;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && cursor[0] == '\\' && cursor[1] == 'u') {
        // A surrogate pair stands for one character outside the basic plane.
        const char* low = cursor + 2;
        bool lowWellFormed = true;
        const unsigned second = readCodeUnit(low, &lowWellFormed);
        if (lowWellFormed && second >= 0xDC00 && second <= 0xDFFF) {
            cursor = low;
            const unsigned char units[4] = {static_cast<unsigned char>(unit & 0xFF), static_cast<unsigned char>(unit >> 8),
                                            static_cast<unsigned char>(second & 0xFF),
                                            static_cast<unsigned char>(second >> 8)};
            return appendUtf16(units, 4, escape, buffer);
        }
    }
    const unsigned char units[2] = {static_cast<unsigned char>(unit & 0xFF), static_cast<unsigned char>(unit >> 8)};
    return appendUtf16(units, 2, escape, buffer);
}

std::string CNJSON::ParseString(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    buffer->ClearBuffer();
    skipWhiteSpace(cursor);
    if (*cursor != '"')
        return {};
    ++cursor;
    const char* run = cursor;
    for (;;) {
        const auto c = static_cast<unsigned char>(*cursor);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++cursor;
            continue;
        }
        buffer->AddBytesToBuffer(run, cursor - run);
        if (c == '\0')
            break;  // an unterminated string keeps what it has
        if (c == '"') {
            ++cursor;
            break;
        }
        if (c == '\\') {
            ++cursor;
            if (*cursor == '\0')
                break;
            TJSON_UnescapeCharacter(cursor, buffer);
        } else {
            const size_t length = TJSON_CountUtf8Bytes(cursor, nullptr);
            if (length != 0) {
                appendUtf8Run(cursor, length, buffer);
                cursor += length;
            } else {
                // A control character or a byte that starts no sequence: kept as it is.
                NPL_ERR("TJSON_CountUtf8Bytes() FAILED for %s\n", TextExcerpt(cursor).chars);
                buffer->AddCharToBuffer(static_cast<char>(c));
                ++cursor;
            }
        }
        run = cursor;
    }
    return std::string(buffer->GetBuffer(), static_cast<size_t>(buffer->GetTextLength()));
}

bool CNJSON::ParseInt(const char*& cursor, Int64* value)
{
    const char* p = cursor;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (!isDigit(*p))
        return false;
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
    while (isDigit(*p)) {
        const auto digit = static_cast<uint64_t>(*p - '0');
        if (magnitude > (limit - digit) / 10)
            return false;  // read as a double instead
        magnitude = magnitude * 10 + digit;
        ++p;
    }
    const char next = *p;
    if (next != '\0' && !TJSON_IsWhiteSpace(next) && next != ',' && next != ']' && next != '}')
        return false;
    cursor = p;
    if (value)
        *value = negative ? static_cast<Int64>(0 - magnitude) : static_cast<Int64>(magnitude);
    return true;
}

double CNJSON::ParseDouble(const char*& cursor, bool* sawDecimalPoint)
{
    return scanDouble(cursor, sawDecimalPoint, nullptr);
}

CNJSON* CNJSON::ParseValue(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    skipWhiteSpace(cursor);
    const char c = *cursor;
    switch (c) {
    case '"':
        return new CNJSONString(ParseString(cursor, buffer));
    case '-':
    case '+':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return parseNumber(cursor, buffer);
    case 'f':
    case 'F':
    case 't':
    case 'T':
    case 'n':
    case 'N':
        return parseLiteral(cursor, buffer);
    case '[':
        return ParseArray(cursor, buffer);
    case '{':
        return ParseObject(cursor, buffer);
    case ']':
    case '}':
        return nullptr;  // the caller sees the closing bracket
    default:
        dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", __PRETTY_FUNCTION__, "bad token '%c'\n", c);
        buffer->NoteReadError(cursor, c ? "bad token" : "unexpected end of text");
        return nullptr;
    }
}

CNJSON* CNJSON::ParseArray(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    auto* array = new CNJSONArray();
    skipWhiteSpace(cursor);
    if (*cursor != '[')
        return array;
    if (++buffer->ReadDepth() > kMaxDepth) {
        buffer->NoteReadError(cursor, "nesting too deep");
        --buffer->ReadDepth();
        return array;
    }
    ++cursor;
    skipWhiteSpace(cursor);
    for (;;) {
        CNJSON* value = ParseValue(cursor, buffer);
        if (!value) {
            if (*cursor == ']') {
                // An empty array, or a trailing comma.
                ++cursor;
                skipWhiteSpace(cursor);
            } else {
                buffer->NoteReadError(cursor, "expected a value");
            }
            break;
        }
        array->AddObject(value, true);
        skipWhiteSpace(cursor);
        if (*cursor == ',') {
            ++cursor;
            continue;
        }
        if (*cursor == ']') {
            ++cursor;
            skipWhiteSpace(cursor);
            break;
        }
        dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", __PRETTY_FUNCTION__, "unexpected char '%c'\n", *cursor);
        buffer->NoteReadError(cursor, *cursor ? "expected ',' or ']'" : "unterminated array");
        break;
    }
    --buffer->ReadDepth();
    return array;
}

CNJSON* CNJSON::ParseObject(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    buffer->ClearBuffer();
    auto* object = new CNJSONObject();
    skipWhiteSpace(cursor);
    if (*cursor != '{')
        return object;
    if (++buffer->ReadDepth() > kMaxDepth) {
        buffer->NoteReadError(cursor, "nesting too deep");
        --buffer->ReadDepth();
        return object;
    }
    ++cursor;
    skipWhiteSpace(cursor);
    if (*cursor == '}') {
        ++cursor;
        --buffer->ReadDepth();
        return object;
    }
    for (;;) {
        skipWhiteSpace(cursor);
        if (*cursor != '"') {
            if (*cursor == '\0') {
                buffer->NoteReadError(cursor, "unterminated object");
            } else {
                dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", __PRETTY_FUNCTION__, "bad token '%c'\n", *cursor);
                buffer->NoteReadError(cursor, "expected a key");
            }
            break;
        }
        std::string key = ParseString(cursor, buffer);
        skipWhiteSpace(cursor);
        if (*cursor != ':') {
            dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", __PRETTY_FUNCTION__, "missing ':'\n");
            buffer->NoteReadError(cursor, "missing ':'");
            break;
        }
        ++cursor;
        CNJSON* value = ParseValue(cursor, buffer);
        if (!value) {
            buffer->NoteReadError(cursor, "expected a value");
            break;
        }
        object->AddObject(key, value, true);  // a key read twice keeps the last value
        skipWhiteSpace(cursor);
        if (*cursor == ',') {
            ++cursor;
            skipWhiteSpace(cursor);
            if (*cursor == '}') {
                ++cursor;  // a trailing comma
                break;
            }
            continue;
        }
        if (*cursor == '}') {
            ++cursor;
            break;
        }
        dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", __PRETTY_FUNCTION__, "unexpected char '%c'\n", *cursor);
        buffer->NoteReadError(cursor, *cursor ? "expected ',' or '}'" : "unterminated object");
        break;
    }
    --buffer->ReadDepth();
    return object;
}

CNJSON* CNJSON::CreateObject(const char* text)
{
    if (!text)
        return CreateObject();
    const char* cursor = text;
    return ParseObject(cursor, std::make_shared<CNJSONParseBuffer>());
}

CNJSON* CNJSON::CreateArrayObject(const char* text)
{
    if (!text)
        return CreateArrayObject();
    const char* cursor = text;
    return ParseArray(cursor, std::make_shared<CNJSONParseBuffer>());
}

bool TJSON::Parse(const std::string& text, TJSON& document, TJSONReadError* error)
{
    auto fail = [error](int64_t position, const char* reason) {
        if (error) {
            error->position = position;
            error->reason = reason;
        }
        return false;
    };
    const char* const begin = text.c_str();
    const char* const end = begin + text.size();
    const size_t terminator = std::strlen(begin);
    if (terminator < text.size())
        return fail(static_cast<int64_t>(terminator), "NUL byte in the text");
    const char* cursor = begin;
    skipWhiteSpace(cursor);
    if (*cursor != '[' && *cursor != '{')
        return fail(cursor - begin, *cursor ? "expected an object or an array" : "no document");
    auto buffer = std::make_shared<CNJSONParseBuffer>();
    CNJSON* node = *cursor == '[' ? CNJSON::ParseArray(cursor, buffer) : CNJSON::ParseObject(cursor, buffer);
    TJSON read(node, true);
    if (buffer->ReadErrorPosition())
        return fail(buffer->ReadErrorPosition() - begin, buffer->ReadErrorReason());
    skipWhiteSpace(cursor);
    if (cursor != end)
        return fail(cursor - begin, "text after the document");
    document = read;
    return true;
}
