// Small builders shared by the model, file and tool tests.
#pragma once

#include "mixer-config/model/NVTSEngineConfiguration.h"

#include <memory>
#include <string>

// Gives the tests fixed mix identifiers and short builders for effects and inputs, so that a test
// spells out only the values it depends on.
inline const std::string kLocal = "com.norvane.mix.local";
inline const std::string kStream = "com.norvane.mix.stream";
inline const std::string kMicFX = "com.norvane.mix.microphoneFX";

// Derives the names from the plug-in ID: "rec" gives "rec original" and "rec display". Without a
// third argument the effect is active in no mix.
inline std::shared_ptr<NVTSFilterConfiguration> makeFilter(const std::string& id, const std::string& plugin = "plug",
                                                           std::set<std::string> active = {})
{
    auto filter = std::make_shared<NVTSFilterConfiguration>(id, plugin, plugin + " original", plugin + " display",
                                                            "Fx", "Vendor", "");
    filter->mActiveMixerIDs = std::move(active);
    return filter;
}

// An empty name is replaced by one made from the identifier, "in" giving "in name", so tests can
// tell which of the two is used.
inline std::shared_ptr<NVTSInputConfiguration> makeInput(const std::string& id,
                                                         NVTSEngineItemType type = NVTSEngineItemTypeSystemDevice,
                                                         const std::string& name = "")
{
    return std::make_shared<NVTSInputConfiguration>(id, name.empty() ? id + " name" : name, type);
}
