// The audio path the processor pulls every slot, through real units: a source's audio converter
// (fed as a device feeds it), the source, then the PCM mixer's input and output. Once warmed up,
// a pull allocates nothing and the mix still carries the input.
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioConverter.h"
#include "av-engine/NVAVAudioMixerPCM.h"
#include "av-engine/NVAVBufferRAM.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "av-engine/tests/ManagerTestUnits.h"
#include "portable-core/tests/AllocationCounter.h"

#include <cmath>
#include <cstdint>
#include <vector>

using namespace testunits;

namespace {

void NoSleep(int64_t) {}

// A unit the mixer can route to (it routes only units the manager knows).
struct Listener : NVAVUnit {
    explicit Listener(const std::string& name) : NVAVUnit(name, nullptr, 0, 0) {}
};

// 10 ms of the format holding one value on every channel.
std::shared_ptr<NVAVAudioBuffer> Block(const NVAVAudioFormat& format, float value, int64_t microseconds)
{
    const int64_t frames = format.sampleRate / 100;
    const long long bytes = frames * format.GetBytesPerFrame();
    std::shared_ptr<NVAVAudioBuffer> buffer;
    if (format.sampleType == NVAVAudioSampleTypeInt16) {
        std::vector<int16_t> samples(size_t(frames * format.channels), int16_t(std::lround(value * 32768.0f)));
        buffer = NVAVAudioBuffer::GetAudioBuffer("device block", bytes, format, samples.data(), bytes);
    } else {
        std::vector<float> samples(size_t(frames * format.channels), value);
        buffer = NVAVAudioBuffer::GetAudioBuffer("device block", bytes, format, samples.data(), bytes);
    }
    buffer->timestamp = NVAVTimestamp(microseconds);
    buffer->duration = NVAVDuration(10000);
    return buffer;
}

std::vector<float> Samples(const std::shared_ptr<NVAVAudioBuffer>& buffer)
{
    std::shared_ptr<NVAVBufferRAM> memory;
    NVAVMediaBufferReadLock lock(buffer, &memory);
    if (!lock.IsLocked())
        return {};
    const auto* data = reinterpret_cast<const float*>(memory->GetData());
    return std::vector<float>(data, data + memory->GetUsedSize() / long(sizeof(float)));
}

class SourcePullAllocationTest : public ManagerFixture {
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        savedSleep = NVAVAudioConverter::sSleepMicroseconds;
        NVAVAudioConverter::sSleepMicroseconds = NoSleep;
    }
    void TearDown() override
    {
        NVAVAudioConverter::sSleepMicroseconds = savedSleep;
        ManagerFixture::TearDown();
    }
    void (*savedSleep)(int64_t) = nullptr;
};

// Input formats a device may deliver: the processing format itself (no rate converter), and
// 44.1 kHz mono 16-bit (rate and sample-type conversion, then mono to stereo).
TEST_F(SourcePullAllocationTest, SteadyPullsThroughConverterSourceAndMixerAllocateNothing)
{
    const struct Case {
        const char* what;
        NVAVAudioFormat input;
    } cases[] = {
        {"48 kHz stereo float", NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeFloat, 0)},
        {"44.1 kHz mono int16", NVAVAudioFormat(44100, 1, NVAVAudioSampleTypeInt16, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = MakeSource(std::string("microphone with a long name, ") + c.what, 1, nullptr);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->InitSource(PinTypePull), NVAVResult::Ok);
        source->StoreUnitState(NVAVUnitStatePaused);
        ASSERT_EQ(source->StartAudioConverter(), NVAVResult::Ok);
        auto converter = std::dynamic_pointer_cast<NVAVAudioConverter>(source->GetAudioConverterUnit());
        ASSERT_TRUE(converter);
        ASSERT_EQ(converter->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
        ASSERT_EQ(source->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);

        auto mixer = std::make_shared<NVAVAudioMixerPCM>(NVAVFilterConfig{NVAVFilterTypeAudioMixerPCM});
        ASSERT_EQ(mixer->Init(), NVAVResult::Ok);
        auto sink = std::make_shared<Listener>("the sink of a long-named mix");
        manager->AddSink(sink);
        NVAVSourceDescriptor routed;
        routed.identifier = source->GetObjectID();
        ASSERT_EQ(mixer->SetAudioRouting({routed}, source->GetObjectID(), sink->GetObjectID(), false), NVAVResult::Ok);
        const int input = mixer->GetIdxForSource(source->GetObjectID());
        const int output = mixer->GetIdxForSink(sink->GetObjectID());
        ASSERT_GE(input, 0);
        ASSERT_GE(output, 0);
        ASSERT_EQ(mixer->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);

        // One cycle: the device delivers 10 ms (not counted: that is the device's thread), then
        // the processor's slot requests and pulls the source, mixes it and pulls the mix.
        const NVAVDuration block(10000);
        int64_t now = 1000000;
        long allocations = 0;
        int pulled = 0;
        std::vector<float> last;
        auto cycle = [&](bool counting, bool keep) {
            ASSERT_EQ(converter->GetInputPin(0)->SendFrame(Block(c.input, 0.25f, now)), NVAVResult::Ok);
            now += 10000;
            const NVAVTimestamp slot(now);
            NVAVAudioBufferPtr out;
            NVAVAudioBufferPtr mixed;
            long made = 0;
            {
                AllocationCounter counter;
                source->RequestAudioFrame(slot, block, -1);
                if (source->PullAudioFrame(slot, &out, block, -1).Succeeded() && out) {
                    mixer->SendFrame(input, out);
                    out.reset();
                }
                mixer->RequestAudioFrame(slot, block, output);
                if (mixer->PullAudioFrame(slot, &mixed, block, output).Succeeded() && mixed)
                    ++pulled;
                if (!keep)
                    mixed.reset();
                made = counter.count();
            }
            if (counting)
                allocations += made;
            if (keep && mixed)
                last = Samples(mixed);
        };
        // Warm-up: pools fill, and the rate converter's input cache keeps the side bands of what
        // it holds until it moves its data to the start (every ~950 reads of 10 ms at 44.1 kHz);
        // after that their nodes and tags come back and serve the next ones.
        for (int i = 0; i < 1000; ++i)
            cycle(false, false);
        pulled = 0;
        for (int i = 0; i < 2000; ++i)
            cycle(true, false);
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(pulled, 2000);
        cycle(false, true);
        ASSERT_EQ(last.size(), 960u) << "10 ms of 48 kHz stereo float";
        for (float sample : last)
            ASSERT_NEAR(sample, 0.25f, 1e-3f);

        mixer->Deinit();
        source->Deinit();
        manager->RemoveUnit(source);
    }
}

}  // namespace
