// Reading JSON documents from files and pasted text, which are outside input. These readers
// refuse documents nested deeper than kJSONMaximumNestingDepth (see JSONDepthLimitedBuilder)
// with the library's parse error, which the callers already report as unreadable input.
// Threads: any; they keep no state.
#pragma once

#include "portable-core/json/JSONDepthLimitedBuilder.h"

#include <nlohmann/json.hpp>

#include <istream>
#include <string>

// One JSON value from the stream, as operator>> reads it: text after the first complete
// value is not examined. Throws nlohmann::json::parse_error.
void NVTSReadJSONValue(std::istream& stream, nlohmann::json& value);

// The whole text as one JSON value, as nlohmann::json::parse takes it: text after the value
// is an error. Throws nlohmann::json::parse_error.
nlohmann::json NVTSParseJSONText(const std::string& text);
