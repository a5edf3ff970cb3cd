/*
 * Converts UUIDs between 16 bytes and text by walking the text positions and treating the dash
 * places apart; creating one is left to libuuid. Both letter cases are written by the same routine
 * with a different digit table.
 */
#include "portable-core/time/NplUuid.h"

#include <uuid/uuid.h>

namespace {

// Text positions of the dashes; every other position holds one hexadecimal digit.
bool isDashPosition(int position)
{
    return position == 8 || position == 13 || position == 18 || position == 23;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void format(const uint8_t uuid[kNplUuidSize], char* buffer, const char* digits)
{
    int out = 0;
    for (int i = 0; i < kNplUuidSize; ++i) {
        // Dashes fall between whole bytes, so one test per byte is enough: after four bytes out is
        // 8, the dash goes there and the fifth byte starts at 9.
        if (isDashPosition(out))
            buffer[out++] = '-';
        buffer[out++] = digits[uuid[i] >> 4];
        buffer[out++] = digits[uuid[i] & 0xF];
    }
    buffer[out] = '\0';
}

} // namespace

void NplUuid_Create(uint8_t uuid[kNplUuidSize])
{
    uuid_generate(uuid);
}

bool NplUuid_Parse(const char* text, uint8_t uuid[kNplUuidSize])
{
    if (!text)
        return false;
    // Collected locally so that uuid stays untouched when the text proves invalid.
    uint8_t bytes[kNplUuidSize];
    int byte = 0;
    for (int position = 0; position < kNplUuidTextLength; ++position) {
        if (isDashPosition(position)) {
            if (text[position] != '-')
                return false;
            continue;
        }
        const int high = hexValue(text[position]);
        // The second digit is read only after a valid first one, so a short text stops the parse
        // at its terminator and nothing beyond it is read.
        const int low = high < 0 ? -1 : hexValue(text[position + 1]);
        if (low < 0)
            return false;
        // "a5" gives 10 << 4 | 5 = 165.
        bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
        // Together with the loop's own step this passes both digits.
        ++position;
    }
    if (text[kNplUuidTextLength] != '\0')
        return false;
    for (int i = 0; i < kNplUuidSize; ++i)
        uuid[i] = bytes[i];
    return true;
}

void NplUuid_ToCString(const uint8_t uuid[kNplUuidSize], char* buffer)
{
    format(uuid, buffer, "0123456789abcdef");
}

std::string NplUuid_ToString(const uint8_t uuid[kNplUuidSize])
{
    char text[kNplUuidTextLength + 1];
    NplUuid_ToCString(uuid, text);
    return text;
}

std::string NplUuid_GenerateUUIDString()
{
    uint8_t uuid[kNplUuidSize];
    NplUuid_Create(uuid);
    char text[kNplUuidTextLength + 1];
    format(uuid, text, "0123456789ABCDEF");
    return text;
}
