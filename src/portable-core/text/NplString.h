// Text functions of the portable core: character-set conversion, the strict UTF-8
// check, split/merge/replace, prefix/suffix/substring tests, lower-casing, RFC 3986
// percent-encoding and bounded C-string helpers.
//
// Texts are byte strings, UTF-8 unless an encoding name says otherwise. No function
// keeps state; all may run on any thread at once (NplString_ToLower reads the process's
// current locale). None throws for a failure of the system.
#pragma once

#include <string>
#include <vector>

// Character sets (encoding names are those of iconv, e.g. "UTF-8", "UTF-16LE").

// Converts length bytes of source into destination (size bytes). On success the
// destination holds the converted text and zero bytes up to its end, and the result is
// true. On any failure (unknown encoding, invalid or incomplete input, no room for the
// text and its terminator) the destination receives a plain, terminated copy of the
// source bytes up to their first zero byte and the result is false. False with the
// destination untouched when the source or an encoding name is null.
bool NplString_ConvertString_Iconv(const char* source, int length, const char* fromEncoding,
                                   char* destination, int size, const char* toEncoding);
// As above, and false when the destination is null.
bool NplString_ConvertString2(const char* source, int length, const char* fromEncoding,
                              char* destination, int size, const char* toEncoding);
// The converted text in output, or "" on failure.
bool NplString_ConvertString(const char* source, int length, const char* fromEncoding,
                             std::string& output, const char* toEncoding);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF); an empty text is.
bool NplString_IsValidUtf8(const char* bytes, size_t length);

// Text operations.

// The pieces between occurrences of the delimiter: "a,b,,c" at "," gives a, b, "", c;
// "" gives one empty piece. The delimiter must not be empty.
std::vector<std::string> NplString_Split(const std::string& text, const std::string& delimiter);
// The pieces joined with the separator; a separator is written only once the text built
// so far is not empty, so leading empty pieces leave none behind.
std::string NplString_Merge(const std::vector<std::string>& pieces, const std::string& separator);
std::string NplString_ReplaceFirstOccurrence(const std::string& text, const std::string& search,
                                             const std::string& replacement);
// Scans left to right and never searches an inserted replacement again.
std::string NplString_ReplaceAllOccurrences(const std::string& text, const std::string& search,
                                            const std::string& replacement);
bool NplString_HasPrefix(const std::string& text, const std::string& prefix);
bool NplString_HasSuffix(const std::string& text, const std::string& suffix);
bool NplString_Contains(const std::string& text, const std::string& part);
// Every byte through tolower() of the current locale.
std::string NplString_ToLower(const std::string& text);
// Percent-encodes every byte outside the unreserved set of RFC 3986 (ASCII letters,
// digits and "-._~") as %XX with upper-case digits; "" for "" and for text that is not
// valid UTF-8.
std::string NplString_GetRFC3986URLEncodedString(const std::string& text);
// The encoder that does the work (kept under its own name for existing callers).
std::string NplString_Mac_GetRFC3986URLEncodedString(const std::string& text);

extern "C" {
// Appends text to the NUL-terminated content of buffer without writing more than
// capacity bytes, terminator included. Nothing happens for a null buffer or text.
void safe_strcat(char* buffer, int capacity, const char* text);
// A malloc'ed, terminated copy of at most maxLength bytes of text (not null); null when
// the allocation fails. Release it with free().
char* NplString_Duplicate(const char* text, int maxLength);
}
