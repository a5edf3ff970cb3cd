/*
 * Both readers parse under a nesting limit; the stream reader builds into a local, so a throw
 * leaves the caller's value unchanged.
 */
#include "mixer-config/file/NVTSJSONReading.h"

using nlohmann::json;

void NVTSReadJSONValue(std::istream& stream, json& value)
{
    json result;
    JSONDepthLimitedBuilder builder(result);
    json::sax_parse(stream, &builder, json::input_format_t::json, false);
    value = std::move(result);
}

json NVTSParseJSONText(const std::string& text)
{
    return JSONParseDepthLimited(text);
}
