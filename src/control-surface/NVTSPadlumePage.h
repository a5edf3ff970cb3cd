// One page of a control-surface profile: actions placed by column and row on the keypad or on
// the dials, the images its actions name, and the page's own UUID (fixed at construction,
// kept by copies).
// Threads: a plain value; used on the thread that builds the profile (the GUI thread).
#pragma once

#include "control-surface/NVTSPadlumeAction.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

class NVTSPadlumePage {
public:
    NVTSPadlumePage();

    // onEncoder false places on the keypad, true on the dials; a position placed twice keeps the later action.
    void SetActionAtPosition(uint8_t column, uint8_t row, NVTSPadlumeAction action, bool onEncoder);
    // Several actions sharing one dial.
    void SetDialStackAtPosition(uint8_t column, uint8_t row, const std::vector<NVTSPadlumeAction>& actions);

    const std::string& GetUUID() const { return uuid; }
    nlohmann::json ToJSON() const { return json; }
    // The image paths of the actions placed with SetActionAtPosition, in placement order.
    const std::vector<std::string>& GetImages() const { return images; }

private:
    void AddEncoderController();

    std::vector<std::string> images;
    std::string uuid;
    nlohmann::json json;
};
