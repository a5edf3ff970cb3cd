// UUIDs: 16-byte values in RFC 4122 byte order, and their 36-character text form
// (8-4-4-4-12 hexadecimal digits).
//
// Threads: any thread; no state.
#pragma once

#include <cstdint>
#include <string>

constexpr int kNplUuidSize = 16;
constexpr int kNplUuidTextLength = 36;

// A new UUID from the system's generator.
void NplUuid_Create(uint8_t uuid[kNplUuidSize]);
// True when the text is non-null and a valid 36-character text form (either case).
bool NplUuid_Parse(const char* text, uint8_t uuid[kNplUuidSize]);
// Writes the lower-case text form and its terminator into a buffer of at least 37 bytes.
void NplUuid_ToCString(const uint8_t uuid[kNplUuidSize], char* buffer);
std::string NplUuid_ToString(const uint8_t uuid[kNplUuidSize]);
// A newly generated UUID's text form in upper-case hexadecimal digits.
std::string NplUuid_GenerateUUIDString();
