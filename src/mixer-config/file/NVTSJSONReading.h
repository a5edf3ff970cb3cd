// Reading JSON documents from files and pasted text, which are outside input. nlohmann-json
// parses without recursion, but copying, comparing or printing a value recurses once per
// nesting level, so a small file of a few hundred thousand brackets would overflow the stack
// later on. These readers refuse documents nested deeper than kJSONMaximumNestingDepth with
// the library's parse error, which the callers already report as unreadable input.
// Threads: any; they keep no state.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <istream>
#include <string>

// Far beyond every document of the configuration layer (about ten levels).
inline constexpr std::size_t kJSONMaximumNestingDepth = 256;

// One JSON value from the stream, as operator>> reads it: text after the first complete
// value is not examined. Throws nlohmann::json::parse_error.
void NVTSReadJSONValue(std::istream& stream, nlohmann::json& value);

// The whole text as one JSON value, as nlohmann::json::parse takes it: text after the value
// is an error. Throws nlohmann::json::parse_error.
nlohmann::json NVTSParseJSONText(const std::string& text);
