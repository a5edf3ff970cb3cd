#pragma once
// A stream description with helpers and a one-line text form, for logs. Any thread.

#include "core-audio/CoreAudioTypes.h"

#include <string>

class CAStreamBasicDescription : public AudioStreamBasicDescription {
public:
    enum CommonPCMFormat { kPCMFormatOther = 0, kPCMFormatFloat32 = 1, kPCMFormatInt16 = 2, kPCMFormatFixed824 = 3,
                           kPCMFormatFloat64 = 4, kPCMFormatInt32 = 5 };

    CAStreamBasicDescription();  // all zero
    CAStreamBasicDescription(const AudioStreamBasicDescription& desc);
    // Native-endian packed linear PCM.
    CAStreamBasicDescription(double sampleRate, UInt32 numChannels, CommonPCMFormat pcmf, bool isInterleaved);

    bool IsPCM() const { return mFormatID == kAudioFormatLinearPCM; }
    bool IsInterleaved() const { return !(mFormatFlags & kAudioFormatFlagIsNonInterleaved); }
    bool IsFloat() const { return (mFormatFlags & kAudioFormatFlagIsFloat) != 0; }
    UInt32 NumberChannels() const { return mChannelsPerFrame; }
    UInt32 NumberInterleavedChannels() const { return IsInterleaved() ? mChannelsPerFrame : 1; }
    UInt32 NumberChannelStreams() const { return IsInterleaved() ? 1 : mChannelsPerFrame; }
    UInt32 SampleWordSize() const;

    // For example "2 ch, 48000 Hz, 'lpcm' (0x00000029) 32-bit little-endian float, deinterleaved".
    std::string AsString() const;
    char* AsString(char* buf, size_t bufsize) const;
    void Print() const;  // AsString on standard output

    bool operator==(const AudioStreamBasicDescription& other) const;
};
