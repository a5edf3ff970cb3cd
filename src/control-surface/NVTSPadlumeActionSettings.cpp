/*
 * Fills one flat JSON object whose keys depend on the constructor chosen. Action type, mix, style
 * and colour flag are written by each of them, a step adds "volValue", and an input adds
 * "identifier" and "name".
 */
#include "control-surface/NVTSPadlumeActionSettings.h"

// Writes no "volValue", so the key is absent until SetValue adds it.
NVTSPadlumeActionSettings::NVTSPadlumeActionSettings(ActionType type, const std::string& mixerID)
{
    mJson["actionType"] = int(type);
    mJson["mixerID"] = mixerID;
    mJson["actionStyle"] = int(ActionStylesDefault);
    mJson["isColored"] = true;
}

NVTSPadlumeActionSettings::NVTSPadlumeActionSettings(ActionType type, const std::string& mixerID, ActionStyles style,
                                                     int16_t step)
{
    mJson["actionType"] = int(type);
    mJson["mixerID"] = mixerID;
    mJson["volValue"] = step;
    mJson["actionStyle"] = int(style);
    mJson["isColored"] = true;
}

// Differs from the constructor above only in the style's enum. Both enums end up as plain numbers
// under the same key, for example 0 for ActionStyleEncodersVolume and 3 for
// ActionStylesStepUpDown.
NVTSPadlumeActionSettings::NVTSPadlumeActionSettings(ActionType type, const std::string& mixerID,
                                                     ActionStyleEncoders style, int16_t step)
{
    mJson["actionType"] = int(type);
    mJson["mixerID"] = mixerID;
    mJson["volValue"] = step;
    mJson["actionStyle"] = int(style);
    mJson["isColored"] = true;
}

NVTSPadlumeActionSettings::NVTSPadlumeActionSettings(ActionType type, const std::string& identifier,
                                                     const std::string& mixerID, const std::string& name, int16_t step)
{
    mJson["actionType"] = int(type);
    mJson["identifier"] = identifier;
    mJson["mixerID"] = mixerID;
    mJson["name"] = name;
    mJson["volValue"] = step;
    mJson["actionStyle"] = int(ActionStylesDefault);
    mJson["isColored"] = true;
}

NVTSPadlumeActionSettings::NVTSPadlumeActionSettings(ActionType type, const std::string& identifier,
                                                     const std::string& mixerID, const std::string& name,
                                                     ActionStyles style, int16_t step)
    : NVTSPadlumeActionSettings(type, identifier, mixerID, name, step)
{
    // Overwrites the default style 1 that the delegated constructor has just written, so this line
    // must stay in the body, for example to leave 4 for ActionStylesStepLeftRight.
    mJson["actionStyle"] = int(style);
}

NVTSPadlumeActionSettings::NVTSPadlumeActionSettings(ActionType type, const std::string& identifier,
                                                     const std::string& mixerID, const std::string& name,
                                                     ActionStyleEncoders style, int16_t step)
    : NVTSPadlumeActionSettings(type, identifier, mixerID, name, step)
{
    // Replaces the default in the same way, here with a dial style.
    mJson["actionStyle"] = int(style);
}
