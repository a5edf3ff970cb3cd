// Text helpers shared by the JSON reader and writer.
//
// Threads: pure functions; any thread.
#pragma once

#include <cstddef>
#include <locale.h>
#include <memory>

class CNJSONParseBuffer;

// The "C" locale, for reading numbers (strtod_l) whatever locale the process runs in.
inline locale_t TJSON_PosixLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// JSON's white space between tokens: tab, line feed, carriage return and space.
inline bool TJSON_IsWhiteSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Length of the structurally complete UTF-8 sequence at p (a lead byte 110xxxxx, 1110xxxx or
// 11110xxx and its continuation bytes, not followed by a further continuation byte); 0 when p
// does not start one. end bounds the text; a null end reads up to the NUL terminator.
size_t TJSON_Utf8SequenceLength(const char* p, const char* end);

// Length of the run of complete UTF-8 sequences starting at p; 0 when p does not start one.
size_t TJSON_CountUtf8Bytes(const char* p, const char* end);

// At p, a byte from 0x80 up: the length of the well-formed UTF-8 sequence starting there
// (wellFormed true), or else of its maximal ill-formed subpart, the bytes that one U+FFFD
// replaces (wellFormed false; at least 1). end bounds the text.
size_t TJSON_Utf8WellFormedOrSubpart(const char* p, const char* end, bool* wellFormed);

// The UTF-8 bytes of U+FFFD, the replacement character.
inline constexpr char kTJSONReplacementCharacter[] = "\xEF\xBF\xBD";

// Appends the escaped text (without quotation marks). The NUL-terminated form returns false only
// for null text; the counted form also escapes NUL bytes as \u0000. Each ill-formed UTF-8
// sequence (maximal subpart) is written as U+FFFD: no byte vanishes without a trace, so two
// texts that differ only there do not become the same text, and the output is valid JSON.
bool TJSON_EscapeString(const char* text, const std::shared_ptr<CNJSONParseBuffer>& buffer);
bool TJSON_EscapeString(const char* text, size_t length, const std::shared_ptr<CNJSONParseBuffer>& buffer);

// Reads the escape at the cursor (the character after the backslash) and appends what it stands
// for; the cursor moves past it. False for an unknown escape or a code unit that cannot be
// converted (a lone surrogate half, which is appended as U+FFFD).
bool TJSON_UnescapeCharacter(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer);
