// Small helpers of the analytics client.
// Threads: any.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace analytics::utils {

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);
// The platform's standard string hash (the session id).
uint64_t Hash(std::string_view text);
// A new random UUID text: 36 lower-case characters, groups of 8-4-4-4-12.
std::string uuid();
// A file's bytes up to its first NUL byte, trailing line breaks and blanks removed; empty when
// it cannot be read.
std::string readFact(const std::string& path);
// The text up to its first NUL character (a C string handed over in a longer buffer).
inline std::string untilNul(std::string_view text)
{
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace analytics::utils
