/*
 * Turns the mixer's channel entries into JSON text and back. An entry is identified by its
 * position in the inputChannels array, so unused entries are written too and keep the later ones
 * in place. Reading builds a complete new configuration first and takes it over at the end, with
 * exceptions from the JSON library reported as an invalid parameter.
 */
#include "av-engine/NVAVAudioMixerConfiguration.h"

#include "portable-core/log/DebugPrint.h"

#include <nlohmann/json.hpp>

#include <cstdio>

NPL_DBG_MODULE("NVAVAudioMixerPCM");

namespace {

std::string Indexed(const char* base, int index)
{
    // Room for the longest key used here: outputSinkID has 12 characters, an int at most 11, plus
    // the terminator.
    char key[32];
    std::snprintf(key, sizeof(key), "%s%d", base, index);
    return key;
}

double ReadNumber(const nlohmann::json& object, const std::string& key)
{
    // A missing key gives 0, while a value that is not a number throws. The float default makes
    // the library convert to float, so 0.1 comes back as about 0.100000001.
    return double(object.value(key, 0.0f));
}

}  // namespace

std::string NVAVAudioMixerConfiguration::ToJSON() const
{
    bool used = false;
    for (const NVAVAudioMixerChannel& entry : entries)
        used = used || !entry.inputSourceID.empty();
    // With no source ID in any entry the text is a bare null. FromJSON rejects that text, since
    // null has no inputChannels member, and keeps its entries.
    if (!used)
        return "null";
    nlohmann::json channels = nlohmann::json::array();
    for (const NVAVAudioMixerChannel& entry : entries) {
        nlohmann::json object = nlohmann::json::object();
        for (int i = 0; i < 2; ++i)
            object[Indexed("inputGain", i)] = entry.inputGain[i];
        for (int i = 0; i < 2; ++i)
            object[Indexed("vuLevel", i)] = entry.vuLevel[i];
        object["vuDecreaseValue"] = entry.vuDecreaseValue;
        // Empty sink IDs are left out, and reading restores them as empty strings through the
        // default value.
        for (int k = 0; k < kEntries; ++k)
            if (!entry.outputSinkID[size_t(k)].empty())
                object[Indexed("outputSinkID", k)] = entry.outputSinkID[size_t(k)];
        object["inputSourceID"] = entry.inputSourceID;
        object["isBaseTrack"] = entry.isBaseTrack;
        channels.push_back(std::move(object));
    }
    nlohmann::json top = nlohmann::json::object();
    top["inputChannels"] = std::move(channels);
    return top.dump(4);
}

NVAVAudioMixerConfiguration NVAVAudioMixerConfiguration::FromJSONInternal(const std::string& text)
{
    const nlohmann::json top = nlohmann::json::parse(text);
    const nlohmann::json& channels = top.at("inputChannels");
    if (!channels.is_array())
        throw nlohmann::json::type_error::create(302, "inputChannels is not an array", &channels);
    NVAVAudioMixerConfiguration made;
    // Array elements beyond kEntries are ignored, and entries beyond a shorter array keep their
    // defaults.
    for (size_t i = 0; i < channels.size() && i < size_t(kEntries); ++i) {
        const nlohmann::json& object = channels[i];
        NVAVAudioMixerChannel& entry = made.entries[i];
        for (int g = 0; g < 2; ++g)
            entry.inputGain[g] = ReadNumber(object, Indexed("inputGain", g));
        for (int v = 0; v < 2; ++v)
            entry.vuLevel[v] = ReadNumber(object, Indexed("vuLevel", v));
        entry.vuDecreaseValue = ReadNumber(object, "vuDecreaseValue");
        for (int k = 0; k < kEntries; ++k)
            entry.outputSinkID[size_t(k)] = object.value(Indexed("outputSinkID", k), std::string());
        entry.inputSourceID = object.value("inputSourceID", std::string());
        entry.isBaseTrack = object.value("isBaseTrack", false);
    }
    return made;
}

NVAVResult NVAVAudioMixerConfiguration::FromJSON(const std::string& text)
{
    try {
        // Parsing goes into a separate object, so text that fails halfway leaves the current
        // entries unchanged.
        NVAVAudioMixerConfiguration read = FromJSONInternal(text);
        entries = std::move(read.entries);
    } catch (const std::exception& error) {
        NPL_WRN("Mixer channel configuration not read: %s", error.what());
        return NVAVResult::ErrInvalidParameter;
    }
    return NVAVResult::Ok;
}
