#include "av-engine/KVCMap.h"

#include "av-engine/NVAVObject.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>
#include <thread>
#include <vector>

namespace {
NPL_DBG_MODULE("NVAVObject");

const char* triStateText(NVAVTriState value)
{
    switch (value) {
    case NVAVTriState::True: return "True";
    case NVAVTriState::False: return "False";
    default: return "Undefined";
    }
}

std::string valueText(KVCProperty* property, NVAVObject* object)
{
    switch (property->GetType()) {
    case NVAVPropertyType::None: dbgCheckAssertion(0, __func__, __FILE__, __LINE__); return "";
    case NVAVPropertyType::Integer: return std::to_string(property->GetInt(object));
    case NVAVPropertyType::Double: {
        std::ostringstream text;
        text << property->GetDouble(object);
        return text.str();
    }
    case NVAVPropertyType::String: return property->GetString(object);
    case NVAVPropertyType::JSON: return property->GetJson(object);
    case NVAVPropertyType::Size: return property->GetSize(object).toString();
    case NVAVPropertyType::Rect: {
        const NVCRectInteger r = property->GetRect(object);
        char text[64];
        std::snprintf(text, sizeof text, "(%d, %d) %dx%d", r.x, r.y, r.width, r.height);
        return text;
    }
    case NVAVPropertyType::Bool: return property->GetBool(object) ? "true" : "false";
    case NVAVPropertyType::TriState: return triStateText(property->GetValue(object));
    case NVAVPropertyType::Data: return "Data(" + std::to_string(property->GetData(object).size()) + ")";
    case NVAVPropertyType::Observer: return std::to_string(property->GetObserverCount()) + " item(s)";
    }
    return "";
}

void logPart(eDbgPrintLevel level, const std::string& title, int part, const std::string& text)
{
    if (part == 0)
        dbgprintf_(level, NPL_DBG_PRODUCT, "KVC", "KVCMap::Dump", "\n%s has these properties \n%s", title.c_str(),
                   text.c_str());
    else
        dbgprintf_(level, NPL_DBG_PRODUCT, "KVC", "KVCMap::Dump", "\n%s has these properties (part %d)\n%s",
                   title.c_str(), part, text.c_str());
}
}  // namespace

std::string KVCMap::GetContentString(const NVAVObjectPtr& object, const std::string& prefix) const
{
    std::vector<std::string> lines;
    lines.reserve(size());
    for (const auto& [name, property] : *this) {
        char head[512];
        std::snprintf(head, sizeof head, "    %-36s%-9s ", name.c_str(), _NVAVPropertyTypeToString(property->GetType()));
        std::string line = prefix + head;
        if (object) {
            try {
                line += valueText(property, object.get());
            } catch (const std::exception&) {
                NPL_WRN("  WARN: Could not read property <%s>", name.c_str());
                continue;
            } catch (...) {
                NPL_WRN("  WARN: Could not read property <%s>", name.c_str());
                continue;
            }
        }
        lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    const std::string rule(60, '-');
    std::string text = prefix + rule + "\n";
    for (const auto& line : lines)
        text += prefix + line + "\n";
    text += prefix + rule;
    return text;
}

void KVCMap::Dump(const char* title, NVAVObjectPtr object, eDbgPrintLevel level) const
{
    std::thread([map = this, title = std::string(title ? title : ""), object = std::move(object), level]() mutable {
        const std::string text = map->GetContentString(object, "");
        object.reset();
        LogContent(title, text, level);
    }).detach();
}

void KVCMap::LogContent(const std::string& title, const std::string& text, eDbgPrintLevel level)
{
    static constexpr size_t kWholeLimit = 2048;
    static constexpr size_t kPartLimit = 2047;
    if (text.size() <= kWholeLimit) {
        logPart(level, title, 0, text);
        return;
    }
    std::string part;
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, next - start);
        if (!part.empty() && part.size() + line.size() > kPartLimit) {
            logPart(level, title, ++number, part);
            part.clear();
        }
        part += line;
        start = next;
    }
    if (!part.empty())
        logPart(level, title, ++number, part);
}
