// One control-surface profile action: what a key or a dial does, with its JSON form. Every
// call of ToJSON draws a new "ActionID", so each placed action carries its own.
// Threads: a plain value; used on the thread that builds the profile (the GUI thread).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

class NVTSPadlumeAction {
public:
    // Without settings: "Settings" is written as null.
    NVTSPadlumeAction(const std::string& name, const std::string& uuid, uint64_t stateCount);
    NVTSPadlumeAction(const std::string& name, const std::string& uuid, const nlohmann::json& settings,
                      uint64_t stateCount);

    // The key image as a path relative to the page folder; empty for none.
    void SetImage(const std::string& image) { image_ = image; }
    const std::string& GetImage() const { return image_; }
    nlohmann::json ToJSON() const;

private:
    void Init();

    nlohmann::json json;
    nlohmann::json settings;
    nlohmann::json state;
    std::string name;
    std::string uuid;
    std::string image_;
    uint64_t stateCount = 0;
};
