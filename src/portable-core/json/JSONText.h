// Text helpers shared by the JSON reader and writer.
//
// Threads: pure functions; any thread.
#pragma once

#include <cstddef>
#include <memory>

class CNJSONParseBuffer;

// Length of the structurally complete UTF-8 sequence at p (a lead byte 110xxxxx, 1110xxxx or
// 11110xxx and its continuation bytes, not followed by a further continuation byte); 0 when p
// does not start one. end bounds the text; a null end reads up to the NUL terminator.
size_t TJSON_Utf8SequenceLength(const char* p, const char* end);

// Length of the run of complete UTF-8 sequences starting at p; 0 when p does not start one.
size_t TJSON_CountUtf8Bytes(const char* p, const char* end);

// Appends the escaped text (without quotation marks). The NUL-terminated form returns false only
// for null text; the counted form also escapes NUL bytes as \u0000. Bytes that are not part of a
// well-formed UTF-8 sequence are dropped, so the output is always valid JSON text.
bool TJSON_EscapeString(const char* text, const std::shared_ptr<CNJSONParseBuffer>& buffer);
bool TJSON_EscapeString(const char* text, size_t length, const std::shared_ptr<CNJSONParseBuffer>& buffer);

// Reads the escape at the cursor (the character after the backslash) and appends what it stands
// for; the cursor moves past it. False for an unknown escape or a code unit that cannot be
// converted (a lone surrogate half).
bool TJSON_UnescapeCharacter(const char*& cursor, const std::shared_ptr<CNJSONParseBuffer>& buffer);
