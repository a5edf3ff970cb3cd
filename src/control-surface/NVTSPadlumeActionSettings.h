// The "Settings" object of one control-surface profile action: what the action changes (an
// input or a mix output), in which mix, and how (main control, step, dial).
// Threads: a plain value; used on the thread that builds the profile (the GUI thread).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

enum ActionType : int { ActionTypeVolume = 0, ActionTypeVolumeStep = 2, ActionTypeEffect = 4 };
enum ActionStyles : int { ActionStylesDefault = 1, ActionStylesStepUpDown = 3, ActionStylesStepLeftRight = 4 };
enum ActionStyleEncoders : int { ActionStyleEncodersVolume = 0 };

class NVTSPadlumeActionSettings {
public:
    // Mix outputs.
    NVTSPadlumeActionSettings(ActionType type, const std::string& mixerID);
    NVTSPadlumeActionSettings(ActionType type, const std::string& mixerID, ActionStyles style, int16_t step);
    NVTSPadlumeActionSettings(ActionType type, const std::string& mixerID, ActionStyleEncoders style, int16_t step);
    // Inputs.
    NVTSPadlumeActionSettings(ActionType type, const std::string& identifier, const std::string& mixerID,
                              const std::string& name, int16_t step);
    NVTSPadlumeActionSettings(ActionType type, const std::string& identifier, const std::string& mixerID,
                              const std::string& name, ActionStyles style, int16_t step);
    NVTSPadlumeActionSettings(ActionType type, const std::string& identifier, const std::string& mixerID,
                              const std::string& name, ActionStyleEncoders style, int16_t step);

    void SetActionType(ActionType type) { mJson["actionType"] = int(type); }
    void SetValue(int16_t step) { mJson["volValue"] = step; }
    nlohmann::json ToJSON() const { return mJson; }

private:
    nlohmann::json mJson = nlohmann::json::object();
};
