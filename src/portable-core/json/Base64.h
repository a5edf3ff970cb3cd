// Base64 (RFC 4648) in the standard and the URL-safe alphabet; bytes travel in std::string.
//
// Decoding never fails: white space between sextets is skipped, and the first byte that is
// neither a sextet nor white space (padding '=' included) ends the result there.
//
// Threads: pure functions over constant tables; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class Base64 {
public:
    using Table = std::array<uint8_t, 256>;

    static std::string encode(const std::string& bytes);
    static std::string encode_bas64url(const std::string& bytes);
    // alphabet: at least 64 characters; pads with '='.
    static std::string encode_withTable(const std::string& bytes, const std::string& alphabet);

    static std::string decode(const std::string& text);
    static std::string decode_bas64url(const std::string& text);
    // Accepts both alphabets.
    static std::string decode_both(const std::string& text);
    // table: 256 entries: a sextet value, 0xFE to skip the byte, anything else with the top bit
    // set to stop.
    static std::string decode_withTable(const std::string& text, const Table& table);

    static const std::string& StandardAlphabet();
    static const std::string& UrlSafeAlphabet();
    static const Table kStandardTable;
    static const Table kUrlSafeTable;
    static const Table kBothTable;
};
