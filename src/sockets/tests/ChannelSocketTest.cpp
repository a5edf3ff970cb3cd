// Channel and layout sockets: selector, interleaver socket, chunk buffer, silence, toss, rate
// changer and sound fork.
#include "sockets/channels/CSilencePullSocket.h"
#include "sockets/channels/CSoundChannelInterleaverSocket.h"
#include "sockets/channels/CSoundChannelSelectorSocket.h"
#include "sockets/channels/CSoundChunkyInputBuffer.h"
#include "sockets/channels/CSoundForkSocket.h"
#include "sockets/tests/SoundTestSupport.h"

#include "portable-core/system/ProcessorDetection.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace soundtest;

namespace {

constexpr int32_t kInt16 = 2;
constexpr int32_t kFloat = 6;

// Sample (frame f, channel c) = f * 16 + c.
CCountedPtr<ArraySource> Ramp16(int channels, Int64 frames, int32_t rate = 48000)
{
    // Frame and channel can both be read back from a value as long as there are at most 16
    // channels. Values fit into 16 bits up to frame 2047: 2047 x 16 + 15 = 32767. Longer ramps
    // wrap, so they serve only where the samples are not compared.
    std::vector<int16_t> samples;
    for (Int64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<int16_t>(f * 16 + c));
    return ArraySource::Of<int16_t>(kInt16, channels, rate, samples);
}

// The sockets throw plain int codes. A return of 0 means that nothing was thrown; an exception of
// another type passes through and fails the test.
int32_t ThrownCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

CCountedPtr<CSoundChannelSelectorSocket> Selector(const CCountedPtr<ArraySource>& source, std::vector<int> indices,
                                                  Int64 n)
{
    // The number of output channels is the length of the index list, so an empty list asks for 0
    // channels. The last argument is the number of frames the selector handles per step.
    return CCountedPtr<CSoundChannelSelectorSocket>(new CSoundChannelSelectorSocket(
        CCountedPtr<CSoundPullSocket>(source), static_cast<int>(indices.size()), indices.data(), n));
}

// Reads count frames of int16 samples; the result code through result.
std::vector<int16_t> Read16(CSoundPullSocket& socket, Int64 count, int32_t* result = nullptr, CSidebandList* bands = nullptr)
{
    std::vector<int16_t> samples(static_cast<size_t>(count * socket.GetChannels()));
    // Side bands nobody asked for still need a list to go to.
    CSidebandList own;
    const CSocketReadRequest r(CFramePointer(socket.GetDataTraits(), samples.data()), count, bands ? bands : &own);
    const Int64 done = socket.Read(r);
    // Cut to the frames really delivered, so that a comparison with the expected samples also
    // checks the count. A negative count is treated as 0.
    samples.resize(static_cast<size_t>(std::max<Int64>(done, 0) * socket.GetChannels()));
    if (result != nullptr)
        *result = r.result;
    return samples;
}

// The ramp's samples for the given channels, in the given order and with repeats, starting at
// frame `from`. The result can be compared directly with what a socket returns.
std::vector<int16_t> Expected(std::vector<int> channels, Int64 from, Int64 frames)
{
    std::vector<int16_t> samples;
    for (Int64 f = from; f < from + frames; ++f)
        for (int c : channels)
            samples.push_back(static_cast<int16_t>(f * 16 + c));
    return samples;
}

TEST(ChannelSelector, SelectionsTable)
{
    struct Case {
        int sourceChannels;
        std::vector<int> selection;
        Int64 n;
        Int64 frames;
    };
    // The step sizes are chosen against the frame counts: 10 frames in steps of 3 end with a step
    // of 1, 30 in steps of 7 with one of 2, 9 in steps of 4 with one of 1. The selections repeat,
    // reorder and drop channels, and one makes three channels out of a mono source.
    const Case cases[] = {
        {2, {1, 1}, 1024, 50}, {6, {0}, 1024, 50}, {6, {5, 0, 2, 5}, 3, 10}, {2, {1, 0}, 7, 30}, {1, {0, 0, 0}, 4, 9},
    };
    for (const Case& c : cases) {
        auto source = Ramp16(c.sourceChannels, 40);
        auto selector = Selector(source, c.selection, c.n);
        EXPECT_EQ(selector->GetChannels(), static_cast<int>(c.selection.size()));
        EXPECT_EQ(selector->GetFrameCount(), 40);
        // Starts at 1, so that the 0 checked below must have been written by the read. The first
        // two cases read exactly up to the last frame, which does not yet count as the end of the
        // stream.
        int32_t result = 1;
        EXPECT_EQ(Read16(*selector, std::min<Int64>(c.frames, 40), &result), Expected(c.selection, 0, std::min<Int64>(c.frames, 40)))
            << c.sourceChannels << " " << c.selection.size();
        EXPECT_EQ(result, 0);
    }

    // A source that ends after 100 frames, asked for 4096 in chunks of 1024.
    for (std::vector<int> selection : {std::vector<int>{1}, std::vector<int>{1, 0}}) {
        auto selector = Selector(Ramp16(2, 100), selection, 1024);
        int32_t result = 0;
        EXPECT_EQ(Read16(*selector, 4096, &result), Expected(selection, 0, 100));
        // The 100 frames are delivered together with the end code, so a caller has to use the
        // count even when the result is not 0.
        EXPECT_EQ(result, kSocketEndOfStream);
    }
}

TEST(ChannelSelector, RefusedParameters)
{
    auto stereo = Ramp16(2, 10);
    const std::vector<int> many(65, 0);
    const int bad[] = {2};
    const int negative[] = {-1};
    EXPECT_EQ(ThrownCode([&] { Selector(stereo, {0, 2}, 8); }), kSocketParameterError);
    // 65 output channels are refused, although each index in the list is valid.
    EXPECT_EQ(ThrownCode([&] { Selector(stereo, many, 8); }), kSocketParameterError);
    EXPECT_EQ(ThrownCode([&] { Selector(stereo, {}, 8); }), kSocketParameterError);
    EXPECT_EQ(ThrownCode([&] { CSoundChannelSelectorSocket(CCountedPtr<CSoundPullSocket>(stereo), 1, bad, 8); }),
              kSocketParameterError);
    EXPECT_EQ(ThrownCode([&] { CSoundChannelSelectorSocket(CCountedPtr<CSoundPullSocket>(stereo), 1, negative, 8); }),
              kSocketParameterError);
    // The null source has its own code. The index -1 is wrong here too, so the source must be
    // checked before the indices.
    EXPECT_EQ(ThrownCode([&] { CSoundChannelSelectorSocket(nullptr, 1, negative, 8); }), int32_t(0x80004003));
    // The source's channel count is limited as well, even if the selection uses only its first
    // channel.
    EXPECT_EQ(ThrownCode([&] { Selector(Ramp16(65, 1), {0}, 8); }), kSocketParameterError);

    auto selector = Selector(stereo, {0, 1}, 8);
    // The arguments are source channel, then output slot: channel 0 goes into slot 1 and the
    // selection becomes {0, 0}. The other way round it would be {1, 1}.
    selector->ChangeChannel(0, 1);
    EXPECT_EQ(Read16(*selector, 4), Expected({0, 0}, 0, 4));
    // In turn: a channel the stereo source lacks, a slot past the selection, and a negative
    // channel.
    EXPECT_EQ(ThrownCode([&] { selector->ChangeChannel(2, 0); }), kSocketParameterError);
    EXPECT_EQ(ThrownCode([&] { selector->ChangeChannel(0, 2); }), kSocketParameterError);
    EXPECT_EQ(ThrownCode([&] { selector->ChangeChannel(-1, 0); }), kSocketParameterError);
    // The refused calls must not have changed slot 0.
    EXPECT_EQ(selector->GetSelectedChannel(0), 0);
}

TEST(ChannelSelector, Factories)
{
    auto stereo = Ramp16(2, 10);
    // Unlike the constructor, the factory accepts a channel past the last one: 5 on a stereo
    // source gives channel 1. A negative channel is still refused.
    CCountedPtr<CSoundPullSocket> fifth = stereo->MakeChannelSelector(5, 2, 8);
    EXPECT_EQ(Read16(*fifth, 3), Expected({1}, 0, 3));
    EXPECT_EQ(ThrownCode([&] { stereo->MakeChannelSelector(-1, 2, 8); }), kSocketParameterError);
    // Takes the first two of the six channels; a source with a single channel is refused.
    CCountedPtr<CSoundPullSocket> dual = Ramp16(6, 10)->MakeDualChannelSelector(4);
    EXPECT_EQ(Read16(*dual, 5), Expected({0, 1}, 0, 5));
    EXPECT_EQ(ThrownCode([&] { Ramp16(1, 10)->MakeDualChannelSelector(4); }), kSocketParameterError);
}

TEST(ChannelSelector, ChangeOfSource)
{
    auto six = Ramp16(6, 20);
    auto selector = Selector(six, {5, 1}, 4);
    // A source that does not fit is answered with false, not with an exception, and this includes
    // null.
    EXPECT_FALSE(selector->ChangeSoundSource(nullptr));
    EXPECT_FALSE(selector->ChangeSoundSource(CCountedPtr<CSoundPullSocket>(Ramp16(2, 20))));  // lacks channel 5
    EXPECT_FALSE(selector->ChangeSoundSource(CCountedPtr<CSoundPullSocket>(Ramp16(6, 20, 44100))));
    EXPECT_FALSE(selector->ChangeSoundSource(
        CCountedPtr<CSoundPullSocket>(ArraySource::Of<float>(kFloat, 6, 48000, std::vector<float>(12)))));
    // The four refusals left the selector on its old source, still at frame 0.
    EXPECT_EQ(Read16(*selector, 3), Expected({5, 1}, 0, 3));  // still the first source

    auto eight = Ramp16(8, 30);
    // The number of channels may differ as long as the selected ones, 5 and 1, exist. Rate and
    // sample type have to match.
    EXPECT_TRUE(selector->ChangeSoundSource(CCountedPtr<CSoundPullSocket>(eight)));
    EXPECT_EQ(selector->GetFrameCount(), 30);
    // Starts at frame 0 of the new source, although 3 frames of the old one were already read.
    EXPECT_EQ(Read16(*selector, 3), Expected({5, 1}, 0, 3));
    // Channel 7 exists only in the new source, so the limit for a change follows the source. The
    // change takes effect at the next read, which goes on at frame 3.
    selector->ChangeChannel(7, 0);
    EXPECT_EQ(Read16(*selector, 2), Expected({7, 1}, 3, 2));
}

TEST(ChannelInterleaverSocket, JoinsMonoSources)
{
    auto left = Ramp16(1, 40);
    std::vector<int16_t> rightSamples;
    // The right channel holds what channel 1 of a stereo ramp would hold, so the joined result can
    // be compared with an ordinary stereo ramp.
    for (int f = 0; f < 40; ++f)
        rightSamples.push_back(static_cast<int16_t>(f * 16 + 1));
    auto right = ArraySource::Of<int16_t>(kInt16, 1, 48000, rightSamples);
    CCountedPtr<CSoundPullSocket> sources[] = {CCountedPtr<CSoundPullSocket>(left), CCountedPtr<CSoundPullSocket>(right)};
    CCountedPtr<CSoundChannelInterleaverSocket> socket(new CSoundChannelInterleaverSocket(2, sources, 8));
    EXPECT_EQ(socket->GetChannels(), 2);
    EXPECT_EQ(socket->GetFrameCount(), 40);
    int32_t result = 1;
    // 20 frames in steps of 8 are fetched as 8, 8 and 4.
    EXPECT_EQ(Read16(*socket, 20, &result), Expected({0, 1}, 0, 20));
    EXPECT_EQ(result, 0);

    right->chunkLimit = 5;  // the second source falls short in the next step
    // In this step the left source has 8 frames and the right one 5. Only the 5 that both have go
    // out, and the shortfall ends the read.
    EXPECT_EQ(Read16(*socket, 20, &result), Expected({0, 1}, 20, 5));
    EXPECT_EQ(result, kSocketEndOfStream);
    // Both sources were asked for a full step; the shorter answer came from the source, not from a
    // smaller request.
    EXPECT_EQ(left->readCounts.back(), 8);
    EXPECT_EQ(right->readCounts.back(), 8);

    // The inputs must be mono and agree in rate and sample type, as nothing is converted here. A
    // null entry gives the same code as a null source in the selector.
    CCountedPtr<CSoundPullSocket> stereo[] = {CCountedPtr<CSoundPullSocket>(Ramp16(2, 4))};
    EXPECT_EQ(ThrownCode([&] { CSoundChannelInterleaverSocket(1, stereo, 8); }), kSocketParameterError);
    CCountedPtr<CSoundPullSocket> rates[] = {CCountedPtr<CSoundPullSocket>(Ramp16(1, 4)),
                                             CCountedPtr<CSoundPullSocket>(Ramp16(1, 4, 44100))};
    EXPECT_EQ(ThrownCode([&] { CSoundChannelInterleaverSocket(2, rates, 8); }), kSocketParameterError);
    CCountedPtr<CSoundPullSocket> types[] = {
        CCountedPtr<CSoundPullSocket>(Ramp16(1, 4)),
        CCountedPtr<CSoundPullSocket>(ArraySource::Of<float>(kFloat, 1, 48000, std::vector<float>(4)))};
    EXPECT_EQ(ThrownCode([&] { CSoundChannelInterleaverSocket(2, types, 8); }), kSocketParameterError);
    CCountedPtr<CSoundPullSocket> missing[] = {CCountedPtr<CSoundPullSocket>(Ramp16(1, 4)), nullptr};
    EXPECT_EQ(ThrownCode([&] { CSoundChannelInterleaverSocket(2, missing, 8); }), int32_t(0x80004003));
}

TEST(ChunkyInputBuffer, ChunksOfTenFrames)
{
    auto source = Ramp16(1, 10);
    source->tagEvery = 1;
    CCountedPtr<CSoundChunkyInputBuffer> chunks(
        new CSoundChunkyInputBuffer(CCountedPtr<CSoundPullSocket>(source), 3, 4, true));
    // 10 frames in chunks of 4 make 3 chunks, the last one only half full.
    EXPECT_EQ(chunks->GetChunkCount(), 3);
    // The window was filled before any chunk was asked for, with one read of the 10 frames that
    // exist and not of the 12 that fit.
    EXPECT_EQ(source->readCounts, std::vector<Int64>{10});
    const auto* window = static_cast<const int16_t*>(chunks->GetWindow().address);
    EXPECT_EQ(window[9], 9 * 16);
    // The rest of the last chunk is filled with zeros, so a user of chunks may always process 4
    // frames.
    EXPECT_EQ(window[10], 0);
    EXPECT_EQ(window[11], 0);

    CSidebandList bands;
    // Has no buffer and no frames; it only carries the list that receives a chunk's side bands.
    const CSocketReadRequest q(CFramePointer(), 0, &bands);
    struct Case {
        int index;
        Int64 offset;  // frames from the window's first frame
        bool zeros;
    };
    // Chunks outside the stream are valid addresses with silence beside the window, so code that
    // looks at neighbours needs no special case at the ends. The room is bounded: chunk 5 is found
    // at offset 16, not at 20.
    for (const Case& c : {Case{-1, -4, true}, Case{-2, -8, true}, Case{0, 0, false}, Case{2, 8, false},
                          Case{3, 12, true}, Case{5, 16, true}}) {
        const CFramePointer chunk = chunks->DerefChunk(q, c.index);
        ASSERT_EQ(static_cast<const int16_t*>(chunk.address), window + c.offset) << c.index;
        const auto* samples = static_cast<const int16_t*>(chunk.address);
        for (int i = 0; c.zeros && i < 4; ++i)
            EXPECT_EQ(samples[i], 0) << c.index;
    }
    chunks->DerefChunk(q, 1);
    // The same list was used for chunks 0 and 2 before, yet it now holds only chunk 1's tags. A
    // call replaces what the list held.
    EXPECT_EQ(Positions(bands), (std::vector<Int64>{4, 5, 6, 7}));
    EXPECT_EQ(source->readCounts.size(), 1u);  // every chunk was held already

    // Sequential reads of 3: the side bands of every chunk copied from, cut to the range.
    auto tagged = Ramp16(1, 10);
    tagged->tagEvery = 1;
    CCountedPtr<CSoundChunkyInputBuffer> sequential(
        new CSoundChunkyInputBuffer(CCountedPtr<CSoundPullSocket>(tagged), 3, 4, false));
    struct Step {
        Int64 frames;
        int32_t result;
        std::vector<Int64> bands;
    };
    // Reads of 3 do not line up with chunks of 4: the second read takes frame 3 from chunk 0 and
    // frames 4 and 5 from chunk 1, so its tags come from both. The fourth read stops at frame 10
    // and does not hand out the zeros that fill the last chunk.
    const Step steps[] = {{3, 0, {0, 1, 2}},
                          {3, 0, {3, 4, 5}},
                          {3, 0, {6, 7, 8}},
                          {1, kSocketEndOfStream, {9}},
                          {0, kSocketEndOfStream, {}}};
    Int64 at = 0;
    for (const Step& s : steps) {
        int32_t result = 1;
        CSidebandList got;
        EXPECT_EQ(Read16(*sequential, 3, &result, &got), Expected({0}, at, s.frames));
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(Positions(got), s.bands) << at;
        at += s.frames;
    }
}

TEST(ChunkyInputBuffer, WindowMoves)
{
    // 50 frames make 13 chunks, of which the window holds 3, so most requests below have to move
    // it. Chunk 12 holds frames 48 and 49 and two zeros.
    auto source = Ramp16(1, 50);
    CCountedPtr<CSoundChunkyInputBuffer> chunks(
        new CSoundChunkyInputBuffer(CCountedPtr<CSoundPullSocket>(source), 3, 4, false));
    CSidebandList bands;
    const CSocketReadRequest q(CFramePointer(), 0, &bands);
    std::vector<int> order;
    // Forwards, then backwards, then jumps with one repeated chunk and a step back by one. These
    // cover moves that can keep a part of the window and moves that share nothing with it.
    for (int i = 0; i < 13; ++i)
        order.push_back(i);
    for (int i = 12; i >= 0; --i)
        order.push_back(i);
    for (int i : {0, 9, 2, 12, 6, 6, 5, 8, 1})
        order.push_back(i);
    for (int i : order) {
        const CFramePointer chunk = chunks->DerefChunk(q, i);
        ASSERT_NE(chunk.address, nullptr);
        const auto* samples = static_cast<const int16_t*>(chunk.address);
        for (int k = 0; k < 4; ++k) {
            const int frame = i * 4 + k;
            EXPECT_EQ(samples[k], frame < 50 ? frame * 16 : 0) << "chunk " << i << " frame " << k;
        }
    }
    EXPECT_EQ(chunks->GetChunkCount(), 13);
    // Sequential reads of 7 give the stream unchanged.
    CCountedPtr<CSoundChunkyInputBuffer> sequential(
        new CSoundChunkyInputBuffer(CCountedPtr<CSoundPullSocket>(Ramp16(1, 50)), 3, 4, true));
    std::vector<int16_t> all;
    // 8 reads of 7 ask for 56 frames: seven full ones and a last one with the single frame left.
    for (int i = 0; i < 8; ++i) {
        const auto part = Read16(*sequential, 7);
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(all, Expected({0}, 0, 50));
}

TEST(SmallSoundSockets, SilenceTossAndRateChanger)
{
    const CSoundTraits stereo16(CSampleType(kInt16), 2, 48000);
    CCountedPtr<CSilencePullSocket> silence(new CSilencePullSocket(stereo16, 1000));
    // Filled with ones, so that zeros written by the socket can be told from bytes it did not
    // touch. A frame has 4 bytes, so 256 frames must clear exactly 1024 of them.
    std::vector<uint8_t> bytes(1100, 0xFF);
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(silence->GetDataTraits(), bytes.data()), 256, &bands);
    EXPECT_EQ(silence->Read(r), 256);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 1024, 0), 1024);
    EXPECT_EQ(bytes[1024], 0xFF);
    // The length is the total, not what is left after the read.
    EXPECT_EQ(silence->GetFrameCount(), 1000);

    CCountedPtr<CSoundTossSocket> toss(new CSoundTossSocket(stereo16));
    const CSocketWriteRequest w(CFramePointer(toss->GetDataTraits(), bytes.data()), 100, &bands);
    // Takes the full count and reports success, so a writer sees no difference from a real
    // destination.
    EXPECT_EQ(toss->Write(w), 100);
    EXPECT_EQ(w.result, 0);

    auto source = Ramp16(2, 20);
    CCountedPtr<CSampleRateChangerPullSocket> changer(new CSampleRateChangerPullSocket(CCountedPtr<CSoundPullSocket>(source)));
    EXPECT_EQ(changer->GetSampleRate(), 48000);
    changer->ChangeSampleRateOverride(44100);
    EXPECT_EQ(changer->GetSampleRate(), 44100);
    // Sets the rate in the base class, past the override. The new source brings its own 48000;
    // after the change the override of 44100 must win over both.
    static_cast<CSoundTraits&>(*changer).SetSampleRate(32000);
    EXPECT_TRUE(changer->ChangeSoundSource(CCountedPtr<CSoundPullSocket>(Ramp16(2, 30))));
    EXPECT_EQ(changer->GetSampleRate(), 44100);
    EXPECT_EQ(changer->GetFrameCount(), 30);
    // Only the reported rate changes. The samples pass through as they are, without resampling.
    EXPECT_EQ(Read16(*changer, 5), Expected({0, 1}, 0, 5));
}

TEST(SoundFork, DestinationsInTheirOwnTypes)
{
    CCountedPtr<CSoundForkSocket> fork(new CSoundForkSocket(CSoundTraits(CSampleType(kInt16), 2, 48000)));
    CCountedPtr<RecordingSoundSink> floats(new RecordingSoundSink(CSoundTraits(CSampleType(kFloat), 2, 48000)));
    CCountedPtr<RecordingSoundSink> shorts(new RecordingSoundSink(CSoundTraits(CSampleType(kInt16), 2, 48000)));
    // The two destinations differ only in sample type, which the fork converts for each. Rate and
    // channel count have to match its own, as the refusals below show.
    fork->AddSoundDest(CCountedPtr<CSoundPushSocket>(floats));
    fork->AddSoundDest(CCountedPtr<CSoundPushSocket>(shorts));
    EXPECT_EQ(ThrownCode([&] {
                  fork->AddSoundDest(CCountedPtr<CSoundPushSocket>(
                      new RecordingSoundSink(CSoundTraits(CSampleType(kFloat), 2, 44100))));
              }),
              kSocketParameterError);
    EXPECT_EQ(ThrownCode([&] {
                  fork->AddSoundDest(CCountedPtr<CSoundPushSocket>(
                      new RecordingSoundSink(CSoundTraits(CSampleType(kFloat), 1, 48000))));
              }),
              kSocketParameterError);
    EXPECT_EQ(ThrownCode([&] { fork->AddSoundDest(nullptr); }), int32_t(0x80004003));
    // The refused destinations were not added, and the order is that of the calls.
    EXPECT_EQ(fork->GetDestCount(), 2);
    EXPECT_EQ(fork->GetSoundDest(0).get(), floats.get());
    EXPECT_EQ(fork->GetSoundDest(1).get(), shorts.get());
    EXPECT_FALSE(fork->GetSoundDest(2));

    const std::vector<int16_t> samples = {0, 16384, -16384, 32767, -32768, 8192};
    CSidebandList bands;
    // The request takes a pointer to non-const data also for writing, hence the cast.
    const CSocketWriteRequest w(CFramePointer(fork->CSoundPushSocket::GetDataTraits(), const_cast<int16_t*>(samples.data())),
                                3, &bands, 0, 0);
    EXPECT_EQ(fork->Write(w), 3);
    EXPECT_EQ(w.result, 0);
    // The destination of the same type gets the samples unchanged, including both extremes.
    EXPECT_EQ(shorts->As<int16_t>(), samples);
    const std::vector<float> asFloat = floats->As<float>();
    ASSERT_EQ(asFloat.size(), 6u);
    // Integers are divided by 32768: 16384 gives 0.5 and -32768 exactly -1.
    EXPECT_FLOAT_EQ(asFloat[1], 0.5f);
    EXPECT_FLOAT_EQ(asFloat[2], -0.5f);
    EXPECT_FLOAT_EQ(asFloat[4], -1.0f);
    EXPECT_EQ(fork->Flush(true), 0);
    // A flush of the fork is passed on to the destination once.
    EXPECT_EQ(shorts->flushes, 1);
}

// Steady reads through the selector, the interleaver socket and the chunk buffer allocate
// nothing: their planes and buffers were made at construction.
TEST(ChannelSockets, ReadsDoNotAllocate)
{
    auto source = Ramp16(6, 100000);
    // The sources' recording is off, as it could allocate during the count. The ramps wrap at this
    // length, but only the frame counts are checked.
    source->record = false;
    auto selector = Selector(source, {5, 0, 0}, 256);
    auto left = Ramp16(1, 100000), right = Ramp16(1, 100000);
    left->record = right->record = false;
    CCountedPtr<CSoundPullSocket> monos[] = {CCountedPtr<CSoundPullSocket>(left), CCountedPtr<CSoundPullSocket>(right)};
    CCountedPtr<CSoundChannelInterleaverSocket> interleaver(new CSoundChannelInterleaverSocket(2, monos, 256));
    auto chunked = Ramp16(1, 100000);
    chunked->record = false;
    CCountedPtr<CSoundChunkyInputBuffer> chunks(
        new CSoundChunkyInputBuffer(CCountedPtr<CSoundPullSocket>(chunked), 3, 512, true));
    // Large enough for the widest of the three, the selector with its 3 channels.
    std::vector<int16_t> out(1000 * 3);
    CSidebandList bands;
    CSoundPullSocket* sockets[] = {selector.get(), interleaver.get(), chunks.get()};
    for (CSoundPullSocket* socket : sockets) {
        // One read before the counter starts. With the 20 counted ones, 21000 of the 100000 frames
        // are used, so no read meets the end.
        const CSocketReadRequest warm(CFramePointer(socket->GetDataTraits(), out.data()), 1000, &bands);
        socket->Read(warm);
        AllocationCounter counter;
        for (int i = 0; i < 20; ++i) {
            const CSocketReadRequest r(CFramePointer(socket->GetDataTraits(), out.data()), 1000, &bands);
            EXPECT_EQ(socket->Read(r), 1000);
        }
        EXPECT_EQ(counter.count(), 0) << socket->GetChannels() << " channels";
    }
}

// The selector and the interleaver socket run the block kernels; with the SSE2 kernels forced
// and at every sample alignment of the caller's buffer they give the scalar kernels' bytes.
TEST(ChannelKernels, VectorEqualsScalarAtEveryAlignment)
{
    for (int channels = 1; channels <= 8; ++channels) {
        for (int32_t type : {kInt16, kFloat}) {
            const int32_t size = CSampleType(type).GetSize();
            // 37 frames in steps of 16 leave a last step of 5, which makes the kernels deal with a
            // remainder as well as with full blocks.
            std::vector<uint8_t> bytes(static_cast<size_t>(37 * channels * size));
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>(i * 7 + 3);
            std::vector<int> reversed;
            for (int c = channels - 1; c >= 0; --c)
                reversed.push_back(c);
            std::vector<uint8_t> results[2];
            for (int pass = 0; pass < 2; ++pass) {
                // The processor features are global state. Pass 0 clears them for the scalar
                // kernels, pass 1 sets only the SSE2 bit, and the saved value is put back after
                // each pass so that later code sees the real processor.
                const uint32_t saved = __UP_StaticVars.features;
                __UP_StaticVars.features = pass == 0 ? 0u : (1u << kUPFeatureSSE2);
                // One step per sample within 16 bytes: 8 offsets for 2-byte samples, 4 for 4-byte
                // ones.
                for (int offset = 0; offset < 16 / size; ++offset) {
                    CCountedPtr<ArraySource> source(
                        new ArraySource(CSoundTraits(CSampleType(type), channels, 48000), bytes));
                    CCountedPtr<CSoundChannelSelectorSocket> selector(new CSoundChannelSelectorSocket(
                        CCountedPtr<CSoundPullSocket>(source), channels, reversed.data(), 16));
                    // Aligned itself, so that the offset alone decides the alignment. The largest
                    // case needs 12 + 37 x 8 x 4 = 1196 bytes, and the buffer has 1248.
                    alignas(64) uint8_t out[37 * 8 * 4 + 64] = {};
                    CSidebandList bands;
                    const CSocketReadRequest r(CFramePointer(selector->GetDataTraits(), out + offset * size), 37, &bands);
                    EXPECT_EQ(selector->Read(r), 37);
                    // The whole buffer is kept, not just the 37 frames, so a kernel that writes
                    // outside its range also makes the passes differ.
                    results[pass].insert(results[pass].end(), out, out + sizeof(out));
                }
                __UP_StaticVars.features = saved;
            }
            EXPECT_EQ(results[0], results[1]) << channels << " channels, type " << type;
            // Spot check: the selector reversed the channels.
            if (type == kInt16) {
                const auto* in = reinterpret_cast<const int16_t*>(bytes.data());
                const auto* out = reinterpret_cast<const int16_t*>(results[0].data());
                // The results start with the buffer for offset 0, so its first sample is frame 0
                // of the last source channel.
                EXPECT_EQ(out[0], in[channels - 1]);
            }
        }
    }
}

}  // namespace
