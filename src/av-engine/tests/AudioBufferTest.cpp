/*
 * Checks the arithmetic of audio formats, their JSON form, and the buffers that carry samples in
 * them. Sizes, frames and durations are converted with known rounding, and the buffer factory and
 * the sample type copies are then held to the same byte counts. The JSON text is also parsed by an
 * external Python process, so the test needs python3 on the path and a writable /tmp.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioFormatConfiguration.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/tests/TestAudioFormats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using avtest::kStereo16;

// Durations round up to whole frames: 1 us at 48000 Hz is 0.048 frames and gives 1, and 20833 us
// is 999.984 and gives 1000. Bytes follow from the rounded frames, at 4 bytes per frame for both
// formats used here.
TEST(AudioFormat, DurationSizeAndFrameArithmetic)
{
    struct Case {
        NVAVAudioFormat format;
        int64_t microseconds;
        long long frames;
        long long bytes;
    };
    const NVAVAudioFormat mono44(44100, 1, NVAVAudioSampleTypeFloat, 0);
    for (const Case& c : {Case{kStereo16, 10000, 480, 1920}, Case{kStereo16, 1, 1, 4}, Case{kStereo16, 0, 0, 0},
                          Case{kStereo16, 20833, 1000, 4000}, Case{mono44, 10000, 441, 1764}}) {
        EXPECT_EQ(c.format.GetFramesFromDuration(NVAVDuration(c.microseconds)), c.frames) << c.microseconds;
        EXPECT_EQ(c.format.GetSizeFromDuration(NVAVDuration(c.microseconds)), c.bytes) << c.microseconds;
    }
    EXPECT_EQ(kStereo16.GetDurationFromSize(1920).Microseconds(), 10000);
    // The way back truncates instead: 3 bytes are 0.75 of a frame, or 15.625 us, which gives 15.
    EXPECT_EQ(kStereo16.GetDurationFromSize(3).Microseconds(), 15);
    // An unknown sample type has no sample size, so size and duration must come out as zero rather
    // than end in a division by zero.
    const NVAVAudioFormat invalid(48000, 2, static_cast<NVAVAudioSampleType>(7), 0);
    EXPECT_EQ(invalid.GetBitsPerSample(), 0u);
    EXPECT_EQ(invalid.GetSizeFromDuration(NVAVDuration(10000)), 0);
    EXPECT_EQ(invalid.GetDurationFromSize(1920).Microseconds(), 0);
}

TEST(AudioFormat, IsMediaFormatComparesRateChannelsAndType)
{
    auto same = std::make_shared<NVAVAudioFormat>(48000, 2, NVAVAudioSampleTypeInt16, 3, true);
    EXPECT_TRUE(kStereo16.IsMediaFormat(same));
    EXPECT_FALSE(kStereo16.IsMediaFormat(nullptr));
    // A plain media format that isn't an audio format must be refused, not cast.
    EXPECT_FALSE(kStereo16.IsMediaFormat(std::make_shared<NVAVMediaFormat>()));
    // From here each candidate differs in just one of the three compared values, so a comparison
    // that left one out would fail on its own line.
    EXPECT_FALSE(kStereo16.IsMediaFormat(std::make_shared<NVAVAudioFormat>(44100, 2, NVAVAudioSampleTypeInt16, 0)));
    EXPECT_FALSE(kStereo16.IsMediaFormat(std::make_shared<NVAVAudioFormat>(48000, 1, NVAVAudioSampleTypeInt16, 0)));
    EXPECT_FALSE(kStereo16.IsMediaFormat(std::make_shared<NVAVAudioFormat>(48000, 2, NVAVAudioSampleTypeFloat, 0)));
}

TEST(AudioFormat, JsonIsReadBackByPythonAndByItself)
{
    NVAVAudioFormatConfiguration format(NVAVAudioFormat(44100, 6, NVAVAudioSampleTypeFloat, 63));
    const std::string text = format.ToJSON();
    char path[] = "/tmp/av-engine-format-XXXXXX";
    // mkstemp creates the file and fills in its name; only the name is needed, so the descriptor
    // is closed and the file is written through a stream.
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The temporary stream is flushed and closed at the end of this statement, before Python opens
    // the file.
    std::ofstream(path) << text;
    const std::string command =
        std::string("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                    "print(list(d.keys()), d[\"sampleRateHz\"], d[\"numChannels\"], d[\"sampleType\"], "
                    "d[\"channelMask\"], d[\"sampleTypeInfo\"])' ") +
        path;
    FILE* python = ::popen(command.c_str(), "r");
    ASSERT_NE(python, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), python), nullptr);
    // pclose waits for Python and returns its exit status, so the file may be removed only after
    // it.
    EXPECT_EQ(::pclose(python), 0);
    std::remove(path);
    // The core's JSON writer orders members by name.
    EXPECT_EQ(std::string(line),
              "['channelMask', 'numChannels', 'sampleRateHz', 'sampleType', 'sampleTypeInfo'] 44100 6 2 63 "
              "1-short,2-float\n");

    NVAVAudioFormatConfiguration read;
    EXPECT_EQ(read.FromJSON(text), NVAVResult::Ok);
    EXPECT_EQ(read.sampleRate, 44100u);
    EXPECT_EQ(read.channels, 6u);
    EXPECT_EQ(read.channelMask, 63u);
    EXPECT_EQ(read.sampleType, NVAVAudioSampleTypeFloat);

    // An unknown type number doesn't fail the read; it becomes the None type, while the other
    // members present are still taken over.
    EXPECT_EQ(read.FromJSON(R"({"sampleType": 7, "numChannels": 1})"), NVAVResult::Ok);
    EXPECT_EQ(read.sampleType, NVAVAudioSampleTypeNone);
    EXPECT_EQ(read.channels, 1u);
    EXPECT_EQ(read.sampleRate, 44100u);  // missing: kept
    EXPECT_EQ(read.FromJSON("not json"), NVAVResult::ErrInvalidParameter);
}

TEST(AudioBuffer, FactoryRoundsToWholeFramesAndCopiesData)
{
    // 1921 bytes are 480.25 frames of 4 bytes, so 481 frames or 1924 bytes are allocated. Without
    // source data the whole allocation counts as used.
    auto empty = NVAVAudioBuffer::GetAudioBuffer("frames", 1921, kStereo16, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetAllocatedBufferSize(), 1924);
    EXPECT_EQ(empty->GetUsedBufferSize(), 1924);
    EXPECT_EQ(empty->GetMediaType(), NVAVMediaTypeAudio);

    std::vector<unsigned char> data(1921, 7);
    auto filled = NVAVAudioBuffer::GetAudioBuffer("frames", 1921, kStereo16, data.data(), 1921);
    ASSERT_NE(filled, nullptr);
    // With source data the used size is the number of bytes copied, not the rounded allocation.
    EXPECT_EQ(filled->GetUsedBufferSize(), 1921);
    auto tooMuch = NVAVAudioBuffer::GetAudioBuffer("frames", 16, kStereo16, data.data(), 1921);
    ASSERT_NE(tooMuch, nullptr);
    // The copy is limited to the allocation: 16 of the 1921 bytes offered.
    EXPECT_EQ(tooMuch->GetUsedBufferSize(), 16);

    // The buffer's format is its own copy.
    EXPECT_NE(filled->GetAudioFormat().get(), &kStereo16);
    std::shared_ptr<NVAVMediaFormat> copy;
    EXPECT_EQ(filled->GetMediaFormatCopy(&copy), NVAVResult::Ok);
    // The copy must be a separate object that still compares as the same format.
    EXPECT_NE(copy, filled->GetMediaFormat());
    EXPECT_TRUE(filled->HasMediaFormat(copy));
    EXPECT_EQ(filled->GetMediaFormatCopy(nullptr), NVAVResult::ErrNullPointer);
}

TEST(AudioBuffer, SampleTypeCopiesRoundTrip)
{
    std::vector<int16_t> samples(960);
    // The steps of 97 start at -32768, reach 32707 and wrap once, so the samples cover nearly the
    // full 16-bit range with both signs.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((int(i) * 97 % 65536) - 32768);
    auto source = NVAVAudioBuffer::GetAudioBuffer("stream", 1920, kStereo16, samples.data(), 1920);
    ASSERT_NE(source, nullptr);
    source->timestamp = NVAVTimestamp(1000000);
    source->duration = NVAVDuration(10000);
    // Samples are counted over both channels: 1920 bytes / 2 = 960, which is 480 stereo frames.
    EXPECT_EQ(source->GetNumSamples(), 960);

    std::shared_ptr<NVAVAudioBuffer> floats;
    ASSERT_EQ(source->CopyToFloat(&floats), NVAVResult::Ok);
    // The sample count stays at 960 while each sample grows from 2 to 4 bytes; name, time stamp
    // and duration must carry over.
    EXPECT_EQ(floats->GetUsedBufferSize(), 3840);
    EXPECT_EQ(floats->GetNumSamples(), 960);
    EXPECT_EQ(floats->getFriendlyName(), "stream");
    EXPECT_EQ(floats->timestamp.Microseconds(), 1000000);
    EXPECT_EQ(floats->duration.Microseconds(), 10000);
    EXPECT_EQ(floats->GetAudioFormat()->sampleType, NVAVAudioSampleTypeFloat);
    {
        // The block limits the read lock, so it is released before the buffer is converted back
        // below.
        std::shared_ptr<NVAVBufferRAM> ram;
        NVAVMediaBufferReadLock lock(floats, &ram);
        const auto* values = reinterpret_cast<const float*>(ram->GetData());
        // 16-bit samples are divided by 32768, which maps -32768 to exactly -1.0.
        EXPECT_FLOAT_EQ(values[0], -1.0f);
        EXPECT_FLOAT_EQ(values[1], float(samples[1]) / 32768.0f);
    }

    std::shared_ptr<NVAVAudioBuffer> back;
    ASSERT_EQ(floats->CopyToInt16(&back), NVAVResult::Ok);
    EXPECT_EQ(back->GetUsedBufferSize(), 1920);
    std::shared_ptr<NVAVAudioBuffer> same;
    ASSERT_EQ(back->CopyToInt16(&same), NVAVResult::Ok);  // same type: a plain copy
    std::shared_ptr<NVAVBufferRAM> backRam, sameRam;
    NVAVMediaBufferReadLock backLock(back, &backRam);
    NVAVMediaBufferReadLock sameLock(same, &sameRam);
    EXPECT_EQ(std::memcmp(sameRam->GetData(), backRam->GetData(), 1920), 0);
    // The quantizer scales by 32767 and truncates: each sample comes back within one step.
    const auto* values = reinterpret_cast<const int16_t*>(backRam->GetData());
    int off = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        off += std::abs(int(values[i]) - int(samples[i])) > 1;
    // Counting the samples that are off gives one failure instead of up to 960.
    EXPECT_EQ(off, 0);
    // Negative full scale must come back exactly, not merely within the one step allowed above.
    EXPECT_EQ(values[0], -32768);

    // A buffer outside a shared pointer has no parent to copy from.
    NVAVAudioBuffer loose("loose", kStereo16);
    std::shared_ptr<NVAVAudioBuffer> none;
    EXPECT_EQ(loose.CopyToFloat(&none), NVAVResult::ErrNullPointer);
}

}  // namespace
