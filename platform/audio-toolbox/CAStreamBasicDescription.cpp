/*
 * Builds linear PCM descriptions from a sample rate, a channel count and a sample format, and
 * turns a description into text or compares it. The fields inherited from
 * AudioStreamBasicDescription are the only state, and the byte counts depend on whether channels
 * are interleaved.
 */
#include "audio-toolbox/CAStreamBasicDescription.h"

#include <cstdio>
#include <cstring>

CAStreamBasicDescription::CAStreamBasicDescription() : AudioStreamBasicDescription{} {}

CAStreamBasicDescription::CAStreamBasicDescription(const AudioStreamBasicDescription& desc)
    : AudioStreamBasicDescription(desc) {}

CAStreamBasicDescription::CAStreamBasicDescription(double sampleRate, UInt32 numChannels, CommonPCMFormat pcmf,
                                                   bool isInterleaved)
    : AudioStreamBasicDescription{} {
    UInt32 wordSize = 0;
    mFormatFlags = kAudioFormatFlagIsPacked;
    switch (pcmf) {
        case kPCMFormatFloat32: wordSize = 4; mFormatFlags |= kAudioFormatFlagIsFloat; break;
        case kPCMFormatFloat64: wordSize = 8; mFormatFlags |= kAudioFormatFlagIsFloat; break;
        case kPCMFormatInt16: wordSize = 2; mFormatFlags |= kAudioFormatFlagIsSignedInteger; break;
        case kPCMFormatInt32: wordSize = 4; mFormatFlags |= kAudioFormatFlagIsSignedInteger; break;
        // Besides the signed integer flag, the count of 24 fraction bits is stored in the flags
        // from bit 7 up, which tells this format from plain 32-bit integers.
        case kPCMFormatFixed824: wordSize = 4; mFormatFlags |= kAudioFormatFlagIsSignedInteger | (24u << 7); break;
        // Any other format keeps a word size of 0, so its bit and byte counts come out as 0 too.
        default: break;
    }
    mSampleRate = sampleRate;
    mFormatID = kAudioFormatLinearPCM;
    mChannelsPerFrame = numChannels;
    mBitsPerChannel = wordSize * 8;
    mFramesPerPacket = 1;
    if (isInterleaved) {
        mBytesPerFrame = mBytesPerPacket = wordSize * numChannels;
    } else {
        mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
        // Sizes count one buffer only: stereo Float32 has 4 bytes a frame here but 8 when
        // interleaved. A packet is one frame, so both sizes are equal.
        mBytesPerFrame = mBytesPerPacket = wordSize;
    }
}

UInt32 CAStreamBasicDescription::SampleWordSize() const {
    const UInt32 perChannel = NumberInterleavedChannels();
    // Interleaved stereo with 8 bytes a frame gives 4. The tests avoid a division by zero and give
    // 0 for an all-zero description.
    return mBytesPerFrame > 0 && perChannel > 0 ? mBytesPerFrame / perChannel : 0;
}

char* CAStreamBasicDescription::AsString(char* buf, size_t bufsize) const {
    if (buf == nullptr || bufsize == 0) return buf;
    char code[5];
    for (int i = 0; i < 4; ++i) {
        // The format code is read from its highest byte down; a byte that is not printable ASCII
        // becomes '?', so the text stays on one line.
        const char c = char((mFormatID >> (24 - 8 * i)) & 0xff);
        code[i] = (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    code[4] = 0;
    const char* kind = (mFormatFlags & kAudioFormatFlagIsFloat) ? "float"
                       : (mFormatFlags & kAudioFormatFlagIsSignedInteger) ? "signed integer"
                                                                           : "unsigned integer";
    // snprintf cuts text that does not fit and still ends it with a zero byte.
    std::snprintf(buf, bufsize, "%u ch, %.0f Hz, '%s' (0x%08X) %u-bit %s-endian %s, %s", mChannelsPerFrame, mSampleRate,
                  code, mFormatFlags, mBitsPerChannel,
                  (mFormatFlags & kAudioFormatFlagIsBigEndian) ? "big" : "little", kind,
                  IsInterleaved() ? "interleaved" : "deinterleaved");
    return buf;
}

std::string CAStreamBasicDescription::AsString() const {
    char buf[160];
    return AsString(buf, sizeof buf);
}

void CAStreamBasicDescription::Print() const { std::printf("%s\n", AsString().c_str()); }

bool CAStreamBasicDescription::operator==(const AudioStreamBasicDescription& o) const {
    // A zero field is no wildcard here: it equals only zero.
    return mSampleRate == o.mSampleRate && mFormatID == o.mFormatID && mFormatFlags == o.mFormatFlags &&
           mBytesPerPacket == o.mBytesPerPacket && mFramesPerPacket == o.mFramesPerPacket &&
           mBytesPerFrame == o.mBytesPerFrame && mChannelsPerFrame == o.mChannelsPerFrame &&
           mBitsPerChannel == o.mBitsPerChannel;
}
