/*
 * Writes an audio format as a JSON object and reads one back into the same fields. Reading assigns
 * each field as soon as its member is found, without a temporary copy, so the order of the reads
 * decides what has changed when a later one throws. The sampleTypeInfo text is written for human
 * readers and ignored on reading.
 */
#include "av-engine/NVAVAudioFormatConfiguration.h"

#include "portable-core/json/TJSON.h"

#include <exception>

std::string NVAVAudioFormatConfiguration::ToJSON() const
{
    TJSON json;
    json.AddInt("sampleRateHz", sampleRate);
    json.AddInt("numChannels", channels);
    json.AddInt("sampleType", sampleType);
    json.AddInt("channelMask", channelMask);
    json.AddString("sampleTypeInfo", "1-short,2-float");
    return json.ToString();
}

NVAVResult NVAVAudioFormatConfiguration::FromJSON(const std::string& text)
{
    try {
        TJSON json;
        if (!TJSON::Parse(text, json) || !json.IsObject())
            return NVAVResult::ErrInvalidParameter;
        if (TJSON member = json.GetObject("sampleRateHz"); member.IsValidAndNotNull())
            sampleRate = static_cast<uint32_t>(member.GetInt());
        if (TJSON member = json.GetObject("numChannels"); member.IsValidAndNotNull())
            channels = static_cast<uint32_t>(member.GetInt());
        if (TJSON member = json.GetObject("channelMask"); member.IsValidAndNotNull())
            channelMask = static_cast<uint32_t>(member.GetInt());
        // The number is checked before the cast so that the enum holds a known value: 2 is stored
        // as float, while 3 becomes NVAVAudioSampleTypeNone, for which GetBitsPerSample returns 0.
        if (TJSON member = json.GetObject("sampleType"); member.IsValidAndNotNull()) {
            const auto type = member.GetInt();
            sampleType = type == NVAVAudioSampleTypeInt16 || type == NVAVAudioSampleTypeFloat
                             ? static_cast<NVAVAudioSampleType>(type)
                             : NVAVAudioSampleTypeNone;
        }
    } catch (const std::exception&) {
        return NVAVResult::ErrInvalidParameter;
    }
    return NVAVResult::Ok;
}
