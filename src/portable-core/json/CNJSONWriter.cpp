// Writing documents as JSON text, compact or formatted with tabs.

#include "portable-core/json/CNJSON.h"
#include "portable-core/json/CNJSONParseBuffer.h"
#include "portable-core/json/JSONText.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/text/NplString.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

NPL_DBG_MODULE("TJSON");

// What the writer does with each byte: 0 copy, 1 short escape, 2 \u00XX, 3 UTF-8 lead or stray byte.
struct EscapeTable {
    // A zero entry means copy, so the constructor fills in only the bytes that need work;
    // shortForm is read only where kind is 1.
    unsigned char kind[256];
    char shortForm[256];
    constexpr EscapeTable() : kind(), shortForm()
    {
        for (int c = 0; c < 0x20; ++c)
            kind[c] = 2;
        for (int c = 0x80; c < 0x100; ++c)
            kind[c] = 3;
        const char pairs[][2] = {{'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'},
                                 {'"', '"'},  {'/', '/'},  {'\\', '\\'}};
        for (const auto& pair : pairs) {
            kind[static_cast<unsigned char>(pair[0])] = 1;
            shortForm[static_cast<unsigned char>(pair[0])] = pair[1];
        }
    }
};

constexpr EscapeTable kEscapes;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The text of printf "%#.17g" (17 significant digits, always a decimal point), built with
// to_chars: exact like printf, faster, and never a decimal comma whatever the locale.
void appendDouble(double value, CNJSONParseBuffer& buffer)
{
    if (!std::isfinite(value)) {
        // NaN and the infinities have no JSON form.
        buffer.AddToBuffer("null", 4);
        return;
    }
    char text[48];
    char* const end = text + sizeof text;
    // One digit before the point and 16 after it make 17 significant digits, enough to read the
    // same double back. The exponent is taken from this rounded text, so a value that rounds up to
    // the next power of ten is classed by what is printed.
    auto result = std::to_chars(text, end, value, std::chars_format::scientific, 16);
    const char* e = static_cast<const char*>(std::memchr(text, 'e', static_cast<size_t>(result.ptr - text)));
    int exponent = 0;
    // from_chars refuses a '+', so e+16 is read from its first digit, while e-05 is read from the
    // minus sign.
    if (e)
        std::from_chars(e + (e[1] == '+' ? 2 : 1), result.ptr, exponent);
    // %g keeps the exponent form only outside -4 <= exponent < precision.
    if (exponent >= -4 && exponent < 17) {
        // With 16 - exponent decimals the text keeps 17 significant digits: 0.5 has exponent -1
        // and gets 17 decimals, 1e16 has exponent 16 and gets none, so its point is added by hand.
        // That point makes the reader return a double where bare digits would become an integer.
        result = std::to_chars(text, end, value, std::chars_format::fixed, 16 - exponent);
        if (!std::memchr(text, '.', static_cast<size_t>(result.ptr - text)))
            *result.ptr++ = '.';
    }
    buffer.AddToBuffer(text, result.ptr - text);
}

void appendQuoted(const std::string& text, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    buffer->AddCharToBuffer('"');
    TJSON_EscapeString(text.data(), text.size(), buffer);
    buffer->AddCharToBuffer('"');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// UTF-8 sequences and escaping

size_t TJSON_Utf8SequenceLength(const char* p, const char* end)
{
    const auto lead = static_cast<unsigned char>(*p);
    size_t length;
    if ((lead & 0xE0) == 0xC0)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    else if ((lead & 0xF8) == 0xF0)
        length = 4;
    else
        return 0;
    // Must come before the trail bytes are read. With a null end the text has to be
    // NUL-terminated: the NUL is no continuation byte, so the loop below stops at it.
    if (end && static_cast<size_t>(end - p) < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!isContinuation(static_cast<unsigned char>(p[i])))
            return 0;
    }
    // One continuation byte too many makes the whole sequence count as broken: C3 A9 gives 2, but
    // C3 A9 A9 gives 0. Only the bit patterns are tested, so an overlong form such as C0 80 still
    // gives 2.
    if ((!end || p + length < end) && isContinuation(static_cast<unsigned char>(p[length])))
        return 0;
    return length;
}

size_t TJSON_CountUtf8Bytes(const char* p, const char* end)
{
    // Adds up adjacent multi-byte sequences and stops at an ASCII byte, a NUL or a broken
    // sequence: C3 A9 E2 82 AC 41 gives 2 + 3 = 5. On 0, CNJSON::ParseString takes the byte by
    // itself.
    size_t total = 0;
    while (!end || p + total < end) {
        const size_t length = TJSON_Utf8SequenceLength(p + total, end);
        if (length == 0)
            break;
        total += length;
    }
    return total;
}

size_t TJSON_Utf8WellFormedOrSubpart(const char* p, const char* end, bool* wellFormed)
{
    // Unicode's table of well-formed byte sequences: the lead byte fixes the length and the
    // range of the second byte; later bytes are 80..BF.
    const auto lead = static_cast<unsigned char>(p[0]);
    // Stays 0 for a byte that cannot lead a sequence, which includes C0, C1 and everything above
    // F4.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second byte rules out overlong forms after E0 and F0, surrogates after ED,
        // and code points above U+10FFFF after F4.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    *wellFormed = false;
    if (length == 0)
        return 1;
    // A bad byte at index i is left for the next call and only the i bytes before it are reported:
    // E2 82 41 returns 2, and 41 is then read as a letter. The result is at least 1, so a caller
    // that advances by it makes progress.
    for (size_t i = 1; i < length; ++i) {
        if (p + i >= end)
            return i;
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < low || c > high)
            return i;
        low = 0x80;
        high = 0xBF;
    }
    *wellFormed = true;
    return length;
}

bool TJSON_EscapeString(const char* text, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    if (!text)
        return false;
    return TJSON_EscapeString(text, std::strlen(text), buffer);
}

bool TJSON_EscapeString(const char* text, size_t length, const std::shared_ptr<CNJSONParseBuffer>& buffer)
{
    if (!text)
        return false;
    const char* p = text;
    const char* const end = text + length;
    // Bytes from run up to p are accepted but not yet written. They must go out before an escape
    // to keep the order: for a"b the quotation mark flushes a and adds its escape, and the call
    // after the loop writes b.
    const char* run = p;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        const unsigned char kind = kEscapes.kind[c];
        if (kind == 0) {
            ++p;
            continue;
        }
        size_t consumed = 1;
        if (kind == 3) {
            // A well-formed sequence is kept even when a stray byte follows it; each ill-formed
            // one becomes U+FFFD.
            bool wellFormed = false;
            consumed = TJSON_Utf8WellFormedOrSubpart(p, end, &wellFormed);
            if (wellFormed) {
                p += consumed;  // stays in the run
                continue;
            }
        }
        buffer->AddBytesToBuffer(run, p - run);
        if (kind == 1) {
            const char escape[2] = {'\\', kEscapes.shortForm[c]};
            buffer->AddToBuffer(escape, 2);
        } else if (kind == 2) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            buffer->AddToBuffer(escape, 6);
        } else {
            buffer->AddToBuffer(kTJSONReplacementCharacter, 3);
        }
        // An ill-formed sequence is passed over only as far as it was rejected, so ED A0 80 takes
        // three rounds and yields three replacement characters.
        p += consumed;
        run = p;
    }
    buffer->AddBytesToBuffer(run, p - run);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Nodes

void CNJSONNull::ToString(int*, const std::shared_ptr<CNJSONParseBuffer>& buffer) const
{
    buffer->AddToBuffer("null", 4);
}

void CNJSONBool::ToString(int*, const std::shared_ptr<CNJSONParseBuffer>& buffer) const
{
    if (m_value)
        buffer->AddToBuffer("true", 4);
    else
        buffer->AddToBuffer("false", 5);
}

void CNJSONInt::ToString(int*, const std::shared_ptr<CNJSONParseBuffer>& buffer) const
{
    buffer->AddToBuffer(static_cast<int64_t>(m_value));
}

void CNJSONDouble::ToString(int*, const std::shared_ptr<CNJSONParseBuffer>& buffer) const
{
    appendDouble(m_value, *buffer);
}

void CNJSONString::ToString(int*, const std::shared_ptr<CNJSONParseBuffer>& buffer) const
{
    appendQuoted(m_value, buffer);
}

void CNJSONArray::ToString(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer) const
{
    LinebreakAndIndent(level, buffer, 0);
    buffer->AddCharToBuffer('[');
    LinebreakAndIndent(level, buffer, +1);
    bool first = true;
    // Every element gets a place, even one without a value, so the elements after it keep their
    // index.
    for (const CNJSON* item : m_items) {
        if (!first) {
            buffer->AddCharToBuffer(',');
            LinebreakAndIndent(level, buffer, 0);
        }
        first = false;
        // A none element has no text of its own; null keeps the array readable.
        if (item->IsValid())
            item->ToString(level, buffer);
        else
            buffer->AddToBuffer("null", 4);
    }
    LinebreakAndIndent(level, buffer, -1);
    buffer->AddCharToBuffer(']');
}

void CNJSONObject::ToString(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer) const
{
    LinebreakAndIndent(level, buffer, 0);
    buffer->AddCharToBuffer('{');
    LinebreakAndIndent(level, buffer, +1);
    bool first = true;
    for (const auto* member : OrderedMembers()) {
        if (!member->second->IsValid())
            continue;  // a member whose value is none is left out with its separator
        if (!first) {
            buffer->AddCharToBuffer(',');
            LinebreakAndIndent(level, buffer, 0);
        }
        // Cleared only once a member is really written, so a skipped leading member leaves no
        // comma behind: none under a and 1 under b give {"b":1}.
        first = false;
        appendQuoted(member->first, buffer);
        buffer->AddCharToBuffer(':');
        // A nested array or object asks for a line break before its own bracket, so in formatted
        // text the bracket stands below the key, not after the colon.
        member->second->ToString(level, buffer);
    }
    LinebreakAndIndent(level, buffer, -1);
    buffer->AddCharToBuffer('}');
}

// ---------------------------------------------------------------------------------------------
// Export and formatting

void CNJSON::LinebreakAndIndent(int* level, const std::shared_ptr<CNJSONParseBuffer>& buffer, int delta)
{
    // A null level means compact text. Otherwise the level changes even if nothing is written
    // below, so the +1 after an opening bracket and the -1 before the closing one cancel out.
    if (!level)
        return;
    *level += delta;
    // Merges the break after a comma with the one a nested bracket asks for right after it; a
    // delta of 0 or -1 writes nothing here.
    if (buffer->IsFormatting()) {
        // The line is already broken and indented: only deepen it.
        for (int i = 0; i < delta; ++i)
            buffer->AddFormattingToBuffer("\t", 1);
        return;
    }
    // Spares the document an empty first line. The line feed goes in a call of its own because
    // CNJSONParseBufferDebugOutput flushes only on a text that is exactly one line feed.
    if (buffer->GetLength() > buffer->GetBufferOffset())
        buffer->AddFormattingToBuffer("\n", 1);
    for (int i = 0; i < *level; ++i)
        buffer->AddFormattingToBuffer("\t", 1);
}

void CNJSON::Export(const CNJSON* node, const std::shared_ptr<CNJSONParseBuffer>& buffer, int* level)
{
    if (!node || !buffer)
        return;
    // The pointer itself selects the form: null gives compact text, while a pointer to 0 gives
    // formatted text starting at the left margin.
    if (!level) {
        node->ToString(nullptr, buffer);
        return;
    }
    // The nodes change the level as they write, so they get a copy and the caller's value stays as
    // it was.
    int depth = *level;
    node->ToString(&depth, buffer);
}

void CNJSON::Export(const CNJSON* node, std::string& text, int* level)
{
    // Collects the text in a fresh buffer and then replaces whatever the string held, also when
    // node is null and nothing was written.
    auto buffer = std::make_shared<CNJSONParseBuffer>();
    Export(node, buffer, level);
    text.assign(buffer->GetBuffer(), static_cast<size_t>(buffer->GetTextLength()));
}

void CNJSON::Debug()
{
    // Logged unconditionally at the debug level; the logger decides what to keep.
    static const char kFunction[] = "static void CNJSON::Debug()";
    dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", kFunction, "Allocated: %d\n", CreatedCount());
    dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", kFunction, "Freed: %d\n", DestroyedCount());
    dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", kFunction, "Left: %d\n", LiveCount());
}
