/*
 * Keeps a page as one JSON document that grows with each placement: the template brings the keypad
 * as controller 0, and the dials join it as controller 1 when something is first placed on them.
 * An action goes into its controller's "Actions" object under a "column,row" key.
 */
#include "control-surface/NVTSPadlumePage.h"

#include "portable-core/time/NplUuid.h"

namespace {

const char kPageTemplate[] = R"({"Controllers":[{"Type":"Keypad"}]})";
const char kDialStackTemplate[] =
    R"({"ActionID":"","Actions":[],"Name":"Dial Stack","Settings":{"CurrentIdx":0,"FastNavigation":false},)"
    R"("State":0,"States":[{"FontSize":9,"FontUnderline":false,"Image":"","TitleAlignment":"bottom",)"
    R"("TitleColor":"#ffffff"}],"UUID":"com.norvane.padlume.dial.stack"})";

std::string PositionName(uint8_t column, uint8_t row) { return std::to_string(column) + "," + std::to_string(row); }

}  // namespace

NVTSPadlumePage::NVTSPadlumePage() : uuid(NplUuid_GenerateUUIDString()), json(nlohmann::json::parse(kPageTemplate)) {}

void NVTSPadlumePage::AddEncoderController()
{
    // Repeated calls leave the dials at index 1, where both placement methods write.
    if (json["Controllers"].size() < 2)
        json["Controllers"].push_back({{"Type", "Encoder"}});
}

void NVTSPadlumePage::SetActionAtPosition(uint8_t column, uint8_t row, NVTSPadlumeAction action, bool onEncoder)
{
    if (onEncoder)
        AddEncoderController();
    if (!action.GetImage().empty())
        images.push_back(action.GetImage());
    // operator[] creates a missing "Actions" object and the key itself; column 2, row 0 becomes
    // "2,0".
    json["Controllers"][onEncoder ? 1 : 0]["Actions"][PositionName(column, row)] = action.ToJSON();
}

void NVTSPadlumePage::SetDialStackAtPosition(uint8_t column, uint8_t row, const std::vector<NVTSPadlumeAction>& actions)
{
    AddEncoderController();
    nlohmann::json stack = nlohmann::json::parse(kDialStackTemplate);
    stack["ActionID"] = NplUuid_GenerateUUIDString();
    for (const auto& action : actions)
        stack["Actions"].push_back(action.ToJSON());
    json["Controllers"][1]["Actions"][PositionName(column, row)] = std::move(stack);
}
