/*
 * Turns one control-surface action into JSON by filling in two fixed templates. Both constructors
 * run Init, which parses the templates, and ToJSON then works on copies of them, so writing an
 * action leaves the object unchanged and it can be placed several times.
 */
#include "control-surface/NVTSPadlumeAction.h"

#include "portable-core/time/NplUuid.h"

namespace {

const char kActionTemplate[] =
    R"({"ActionID":"","DisableCaching":false,"LinkedTitle":true,"Name":"","Settings":{},"State":0})";
const char kStateTemplate[] =
    R"({"FontFamily":"","FontSize":9,"FontStyle":"","FontUnderline":false,"OutlineThickness":2,)"
    R"("ShowTitle":true,"TitleAlignment":"top","TitleColor":"#ffffff"})";

}  // namespace

NVTSPadlumeAction::NVTSPadlumeAction(const std::string& name, const std::string& uuid, uint64_t stateCount)
    : name(name), uuid(uuid), stateCount(stateCount)
{
    Init();
}

NVTSPadlumeAction::NVTSPadlumeAction(const std::string& name, const std::string& uuid,
                                     const nlohmann::json& settings, uint64_t stateCount)
    : settings(settings), name(name), uuid(uuid), stateCount(stateCount)
{
    Init();
}

void NVTSPadlumeAction::Init()
{
    json = nlohmann::json::parse(kActionTemplate);
    state = nlohmann::json::parse(kStateTemplate);
}

nlohmann::json NVTSPadlumeAction::ToJSON() const
{
    nlohmann::json action = json;
    action["ActionID"] = NplUuid_GenerateUUIDString();
    action["Name"] = name;
    action["UUID"] = uuid;
    action["Settings"] = settings;
    // With a count of 0 the "States" key is left out altogether. With a count of 2 the array holds
    // two equal entries, both showing the same image.
    if (stateCount > 0) {
        nlohmann::json oneState = state;
        oneState["Image"] = image_;
        action["States"] = nlohmann::json::array();
        for (uint64_t i = 0; i < stateCount; ++i)
            action["States"].push_back(oneState);
    }
    return action;
}
