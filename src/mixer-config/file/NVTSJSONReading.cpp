#include "mixer-config/file/NVTSJSONReading.h"

namespace {

using nlohmann::json;

// The library's own document builder, with a count of open objects and arrays.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    explicit DepthLimitedBuilder(json& result) : json_sax_dom_parser(result, true) {}

    bool start_object(std::size_t length)
    {
        enter();
        return json_sax_dom_parser::start_object(length);
    }
    bool end_object()
    {
        --mDepth;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t length)
    {
        enter();
        return json_sax_dom_parser::start_array(length);
    }
    bool end_array()
    {
        --mDepth;
        return json_sax_dom_parser::end_array();
    }

private:
    void enter()
    {
        if (++mDepth > kJSONMaximumNestingDepth)
            throw json::parse_error::create(
                101, 0, "nesting deeper than " + std::to_string(kJSONMaximumNestingDepth) + " levels",
                static_cast<const json*>(nullptr));
    }

    std::size_t mDepth = 0;
};

}  // namespace

void NVTSReadJSONValue(std::istream& stream, json& value)
{
    json result;
    DepthLimitedBuilder builder(result);
    json::sax_parse(stream, &builder, json::input_format_t::json, false);
    value = std::move(result);
}

json NVTSParseJSONText(const std::string& text)
{
    json result;
    DepthLimitedBuilder builder(result);
    json::sax_parse(text, &builder, json::input_format_t::json, true);
    return result;
}
