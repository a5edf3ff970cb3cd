// Reading outside JSON with nlohmann-json without letting its nesting reach the stack.
// nlohmann-json parses without recursion, but copying, comparing, printing and destroying a
// value recurse once per nesting level, so a message of a few hundred thousand brackets would
// overflow the stack later on. The builder below refuses documents nested deeper than a limit
// while parsing, with the library's own parse error.
//
// Header-only: include it only from code that links nlohmann-json.
// Threads: any; a builder belongs to one parse.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// Far beyond every document this program reads or is sent (about ten levels).
inline constexpr std::size_t kJSONMaximumNestingDepth = 256;

// The library's own document builder, with a count of open objects and arrays. Use it with
// nlohmann::json::sax_parse; an array or object opened deeper than the limit throws
// nlohmann::json::parse_error (id 101).
class JSONDepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    explicit JSONDepthLimitedBuilder(nlohmann::json& result, std::size_t limit = kJSONMaximumNestingDepth)
        : json_sax_dom_parser(result, true), mLimit(limit)
    {
    }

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

    // True once the parse was refused for its nesting.
    bool TooDeep() const { return mTooDeep; }

private:
    void enter()
    {
        if (++mDepth > mLimit) {
            mTooDeep = true;
            throw nlohmann::json::parse_error::create(101, 0, "nesting deeper than " + std::to_string(mLimit) + " levels",
                                                      static_cast<const nlohmann::json*>(nullptr));
        }
    }

    std::size_t mLimit;
    std::size_t mDepth = 0;
    bool mTooDeep = false;
};

// The whole text as one JSON value, as nlohmann::json::parse takes it (text after the value is
// an error), nested no deeper than the limit. Throws nlohmann::json::parse_error.
inline nlohmann::json JSONParseDepthLimited(const std::string& text)
{
    nlohmann::json result;
    JSONDepthLimitedBuilder builder(result);
    nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true);
    return result;
}
