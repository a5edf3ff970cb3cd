// Helpers shared by the sample-format tests: a recording filter, byte/hex helpers, and funnels
// held in unique_ptr.
#pragma once

#include "sample-formats/filters/CSampleFunnelFilter.h"
#include "sample-formats/funnels/SampleTypeConverterFactory.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using FunnelPtr = std::unique_ptr<CSampleFunnel>;

// The byte-swapped formats: their samples are stored most significant byte first.
inline bool IsBigEndian(int id)
{
    return (id >= 14 && id <= 19) || (id >= 21 && id <= 24) || id == 26;
}

// Returns its argument times a gain, remembering every value it was given.
class RecordingFilter : public CSampleFunnelFilter {
public:
    explicit RecordingFilter(double gain = 1.0) : mGain(gain) {}
    double Apply(double sample) override
    {
        seen.push_back(sample);
        return sample * mGain;
    }
    std::vector<double> seen;

private:
    double mGain;
};

inline FunnelPtr MakeConverter(int in, int out, const CCountedPtr<CSampleFunnelFilter>& filter = nullptr, int channels = 1)
{
    return FunnelPtr(NplAudio_CreateSampleTypeConverter(CSampleType(in), CSampleType(out), channels, filter));
}

inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string ToHex(const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) { return ToHex(bytes.data(), bytes.size()); }

template <class T>
std::vector<uint8_t> BytesOf(const std::vector<T>& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}
