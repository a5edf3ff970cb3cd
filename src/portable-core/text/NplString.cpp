#include "portable-core/text/NplString.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<std::string> NplString_Split(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        // Undefined by contract; the whole text is one piece rather than an endless loop.
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        const size_t found = text.find(delimiter, start);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
}

std::string NplString_Merge(const std::vector<std::string>& pieces, const std::string& separator)
{
    std::string merged;
    for (const std::string& piece : pieces) {
        if (!merged.empty())
            merged += separator;
        merged += piece;
    }
    return merged;
}

std::string NplString_ReplaceFirstOccurrence(const std::string& text, const std::string& search,
                                             const std::string& replacement)
{
    if (search.empty())
        return text;
    std::string result = text;
    const size_t found = result.find(search);
    if (found != std::string::npos)
        result.replace(found, search.size(), replacement);
    return result;
}

std::string NplString_ReplaceAllOccurrences(const std::string& text, const std::string& search,
                                            const std::string& replacement)
{
    if (search.empty())
        return text;
    std::string result = text;
    size_t position = 0;
    while ((position = result.find(search, position)) != std::string::npos) {
        result.replace(position, search.size(), replacement);
        position += replacement.size();
    }
    return result;
}

bool NplString_HasPrefix(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool NplString_HasSuffix(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool NplString_Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string NplString_ToLower(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string NplString_Mac_GetRFC3986URLEncodedString(const std::string& text)
{
    if (!NplString_IsValidUtf8(text.data(), text.size()))
        return "";
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' ||
                                c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

std::string NplString_GetRFC3986URLEncodedString(const std::string& text)
{
    if (text.empty())
        return "";
    return NplString_Mac_GetRFC3986URLEncodedString(text);
}

void safe_strcat(char* buffer, int capacity, const char* text)
{
    if (!buffer || !text || capacity <= 0)
        return;
    const size_t length = strnlen(buffer, static_cast<size_t>(capacity));
    if (length >= static_cast<size_t>(capacity))
        return;  // already full (or unterminated): nothing fits
    snprintf(buffer + length, static_cast<size_t>(capacity) - length, "%s", text);
}

char* NplString_Duplicate(const char* text, int maxLength)
{
    const size_t length = strnlen(text, maxLength > 0 ? static_cast<size_t>(maxLength) : 0);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}
