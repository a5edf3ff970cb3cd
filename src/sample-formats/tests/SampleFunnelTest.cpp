// The factories, the float-to-int16 quantizer, the same-type in-place filters, the fade and
// interleaved filters, and the filter references a funnel holds.
#include "sample-formats/filters/CInterleavedFilter.h"
#include "sample-formats/filters/CLinearFadeFilter.h"
#include "sample-formats/tests/FunnelTestSupport.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <typeinfo>

namespace {

// Pins down how funnels convert sample buffers, using exact expected values. Most tests build a
// funnel through a factory, run FunnelBuffer on a small buffer and compare the output bytes or
// samples. Some also check the inputs a RecordingFilter kept in its seen list. The filter is owned
// by a CCountedPtr while a raw pointer to the same object reads that list, so the raw pointer is
// valid only as long as some counted reference remains. The helpers here turn type names into
// readable text and move samples in and out of raw bytes.
std::string Demangled(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // The text is copied into a string before the free below, since __cxa_demangle returns a
    // malloc'd buffer that the caller must release. If demangling fails, the mangled name is
    // returned and free receives a null pointer, which it accepts.
    const std::string result = status == 0 && name != nullptr ? name : type.name();
    std::free(name);
    return result;
}

std::vector<uint8_t> Floats(std::initializer_list<float> values) { return BytesOf(std::vector<float>(values)); }

std::vector<int16_t> Shorts(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> values(bytes.size() / 2);
    // Copying the bytes avoids reading a byte buffer through an int16_t pointer. The values come
    // out in host byte order, so swapped formats still need a swap afterwards.
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

TEST(SampleFunnelTest, FactoryMakesTheQuantizerForFloatToInt16AndAConverterForEveryOtherPair)
{
    // Ids 1 to 26 are accepted on either side; one id just outside that range is enough to get
    // null.
    EXPECT_EQ(MakeConverter(0, 2), nullptr);
    EXPECT_EQ(MakeConverter(2, 27), nullptr);
    EXPECT_EQ(MakeConverter(-1, 6), nullptr);
    for (int in = 1; in <= 26; ++in)
        for (int out = 1; out <= 26; ++out) {
            FunnelPtr funnel = MakeConverter(in, out);
            // ASSERT rather than EXPECT, because the next lines dereference the funnel. Pairs with
            // equal ids are part of the loop and must give a converter too.
            ASSERT_NE(funnel, nullptr) << in << " -> " << out;
            EXPECT_EQ(funnel->GetInputType().GetId(), in);
            EXPECT_EQ(funnel->GetOutputType().GetId(), out);
        }
    FunnelPtr q2 = MakeConverter(6, 2), q14 = MakeConverter(6, 14), c = MakeConverter(14, 6);
    // typeid of the dereferenced pointer names the dynamic class. A mangled name contains the
    // class identifier as plain text, so a substring search is enough here.
    EXPECT_NE(std::string(typeid(*q2).name()).find("RARUFloatShortQuantizer"), std::string::npos);
    EXPECT_NE(std::string(typeid(*q14).name()).find("RARUFloatShortQuantizer"), std::string::npos);
    EXPECT_NE(std::string(typeid(*c).name()).find("TSampleConverter"), std::string::npos);
    // Each instance's class spells out its traits.
    FunnelPtr named = MakeConverter(5, 14);
    // This compares the whole demangled spelling, including the ll suffixes and the space in ">
    // >", so changing a template parameter's type, order or value breaks it.
    EXPECT_EQ(Demangled(typeid(*named)),
              "TSampleConverter<TSampleTraits<int, -2147483648ll, 2147483647ll, 5>, "
              "TSwappedSampleTraits<Swapped16Sample, -32768ll, 32767ll, 14, short> >");

    CCountedPtr<CSampleFunnelFilter> filter(new CSampleFunnelFilter());
    // Unlike the converter factory, this one yields a funnel for just five ids and null for the
    // rest, including ids that are valid for conversion, such as 3.
    for (int id = -1; id <= 27; ++id) {
        FunnelPtr same(NplAudio_CreateAudioProcessingFilter(CSampleType(id), filter));
        const bool made = id == 1 || id == 2 || id == 5 || id == 6 || id == 7;
        EXPECT_EQ(same != nullptr, made) << id;
        if (same) {
            EXPECT_EQ(same->GetInputType().GetId(), id);
            EXPECT_EQ(same->GetOutputType().GetId(), id);
        }
    }
    const std::pair<int, const char*> sameTypeNames[] = {
        {1, "TSampleFilter<TSampleTraits<char, -128ll, 127ll, 1> >"},
        {2, "TSampleFilter<TSampleTraits<short, -32768ll, 32767ll, 2> >"},
        {5, "TSampleFilter<TSampleTraits<int, -2147483648ll, 2147483647ll, 5> >"},
        {6, "TSampleFilter<TSampleTraits<float, -1ll, 1ll, 6> >"},
        {7, "TSampleFilter<TSampleTraits<double, -1ll, 1ll, 7> >"},
    };
    for (const auto& [id, name] : sameTypeNames) {
        FunnelPtr sameType(NplAudio_CreateAudioProcessingFilter(CSampleType(id), filter));
        EXPECT_EQ(Demangled(typeid(*sameType)), name);
    }
}

TEST(SampleFunnelTest, QuantizerClampsTruncatesAndSwapsBytes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint8_t> input = Floats({-1.0f, -2.0f, 1.0f, 1.5f, 0.5f, -0.99999f, nan, 0.0f});
    // The results fit a scale of 32767 with truncation toward zero: 0.5 gives 16383.5 and then
    // 16383, and -0.99999 gives -32766.67 and then -32766. Input at or below -1 is pinned to
    // -32768, which that scale alone would not reach, and NaN becomes 0.
    const std::vector<int16_t> expected = {-32768, -32768, 32767, 32767, 16383, -32766, 0, 0};
    for (bool swap : {false, true}) {
        FunnelPtr q = MakeConverter(6, swap ? 14 : 2, nullptr, 2);
        std::vector<uint8_t> out(16, 0xA5);
        q->FunnelBuffer(out.data(), input.data(), 8);
        std::vector<int16_t> values = Shorts(out);
        for (int16_t& v : values)
            if (swap)
                v = int16_t(__builtin_bswap16(uint16_t(v)));
        EXPECT_EQ(values, expected);
    }
}

TEST(SampleFunnelTest, QuantizerThrowsForAPartialFrameBeforeWritingAndIgnoresEmptyCalls)
{
    FunnelPtr q = MakeConverter(6, 2, nullptr, 2);
    const std::vector<uint8_t> input = Floats({0.5f, 0.5f, 0.5f, 0.5f});
    std::vector<uint8_t> out(8, 0xA5);
    try {
        // The count is in samples, not frames: 3 samples over 2 channels leave half a frame. The
        // catch checks the thrown int's value, and ADD_FAILURE catches a call that returns
        // normally.
        q->FunnelBuffer(out.data(), input.data(), 3);
        ADD_FAILURE() << "no exception";
    } catch (int code) {
        EXPECT_EQ(code, -50);
    }
    q->FunnelBuffer(out.data(), input.data(), 0);
    // One comparison covers both calls: the throw came before any write, and the zero count wrote
    // nothing.
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0xA5));
    // A channel count below 1 counts as 1.
    FunnelPtr q0 = MakeConverter(6, 2, nullptr, 0);
    q0->FunnelBuffer(out.data(), input.data(), 3);
    EXPECT_EQ(Shorts(out)[2], 16383);
}

TEST(SampleFunnelTest, QuantizerPassesSamplesThroughItsFilterBeforeTheClamp)
{
    auto* doubler = new RecordingFilter(2.0);
    CCountedPtr<CSampleFunnelFilter> filter(doubler);
    FunnelPtr q = MakeConverter(6, 2, filter);
    const std::vector<uint8_t> input = Floats({0.25f, 0.75f});
    std::vector<uint8_t> out(4);
    q->FunnelBuffer(out.data(), input.data(), 2);
    // 0.25 doubles to 0.5 and gives 16383. 0.75 doubles to 1.5 and saturates at 32767, which shows
    // the clamp runs on the filter's result.
    EXPECT_EQ(Shorts(out), (std::vector<int16_t>{16383, 32767}));
    EXPECT_EQ(doubler->seen, (std::vector<double>{0.25, 0.75}));
}

TEST(SampleFunnelTest, FilterIsCalledOncePerSampleInOrderWithTheNormalisedValue)
{
    auto* recorder = new RecordingFilter();
    CCountedPtr<CSampleFunnelFilter> filter(recorder);
    FunnelPtr converter = MakeConverter(8, 2, filter);
    const std::vector<uint8_t> input = {0, 255, 128, 127, 1};
    std::vector<uint8_t> out(10);
    converter->FunnelBuffer(out.data(), input.data(), 5);
    // The expected values follow 2 * v / 255 - 1, so 0 and 255 land exactly on -1 and 1. No byte
    // maps to zero: 127 and 128 sit equally far on either side of it.
    EXPECT_EQ(recorder->seen,
              (std::vector<double>{-1.0, 1.0, 0.0039215686274509665, -0.0039215686274509665, -0.9921568627450981}));
}

TEST(SampleFunnelTest, ConverterHoldsOneFilterReferenceUntilDeleted)
{
    CCountedPtr<CSampleFunnelFilter> filter(new RecordingFilter());
    EXPECT_EQ(filter->rc_GetRefCount(), 1u);
    FunnelPtr a = MakeConverter(2, 6, filter), b = MakeConverter(6, 2, filter);
    FunnelPtr c(NplAudio_CreateAudioProcessingFilter(CSampleType(5), filter));
    // One reference belongs to the local pointer and one to each of the three funnels, whichever
    // factory or class made them.
    EXPECT_EQ(filter->rc_GetRefCount(), 4u);
    a.reset();
    b.reset();
    c.reset();
    EXPECT_EQ(filter->rc_GetRefCount(), 1u);

    // The last holder destroys the filter.
    struct Tracked : CSampleFunnelFilter {
        // The flag lives outside the object, so it can still be read once the filter is gone.
        explicit Tracked(bool* destroyed) : mDestroyed(destroyed) {}
        ~Tracked() override { *mDestroyed = true; }
        bool* mDestroyed;
    };
    bool destroyed = false;
    // The temporary counted pointer dies at the end of this statement, leaving the funnel as sole
    // owner.
    FunnelPtr d = MakeConverter(1, 7, CCountedPtr<CSampleFunnelFilter>(new Tracked(&destroyed)));
    EXPECT_FALSE(destroyed);
    d.reset();
    EXPECT_TRUE(destroyed);
}

TEST(SampleFunnelTest, SameTypeFiltersRewriteTheBufferInPlaceAndIgnoreTheSource)
{
    CCountedPtr<CSampleFunnelFilter> halver(new RecordingFilter(0.5));
    {
        std::vector<int8_t> samples = {127, -128, 64, 1};
        FunnelPtr f(NplAudio_CreateAudioProcessingFilter(CSampleType(1), halver));
        std::vector<uint8_t> other(4, 0xA5);
        f->FunnelBuffer(samples.data(), other.data(), 4);
        // The integer range is mapped onto -1 to 1, so v stands for (2v + 1) / 255 and halving is
        // not plain division. For 64 that is 129 / 255, halved to 64.5 / 255, which maps back to
        // 31.75 and truncates to 31. -128 gives -64.25 and truncates toward zero to -64.
        EXPECT_EQ(samples, (std::vector<int8_t>{63, -64, 31, 0}));
        EXPECT_EQ(other, std::vector<uint8_t>(4, 0xA5));
    }
    {
        std::vector<int16_t> samples = {32767, -32768, 1000};
        FunnelPtr f(NplAudio_CreateAudioProcessingFilter(CSampleType(2), halver));
        f->FunnelBuffer(samples.data(), nullptr, 3);
        // The same mapping over 65535 explains 499 instead of 500: 1000 comes back as 499.75
        // before truncation.
        EXPECT_EQ(samples, (std::vector<int16_t>{16383, -16384, 499}));
    }
    {
        std::vector<double> samples = {0.1};
        FunnelPtr f(NplAudio_CreateAudioProcessingFilter(CSampleType(7), halver));
        f->FunnelBuffer(samples.data(), nullptr, 1);
        EXPECT_EQ(samples[0], 0.05);
    }
}

TEST(SampleFunnelTest, SameTypeFiltersWithTheIdentityKeepOrMoveTheQuotedValues)
{
    auto* recorder = new RecordingFilter();
    CCountedPtr<CSampleFunnelFilter> identity(recorder);
    // Format 1: 32 of 256 values move one step toward zero.
    std::vector<int8_t> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[size_t(i)] = int8_t(i - 128);
    FunnelPtr f1(NplAudio_CreateAudioProcessingFilter(CSampleType(1), identity));
    f1->FunnelBuffer(bytes.data(), nullptr, 256);
    int changed = 0;
    for (int i = 0; i < 256; ++i)
        changed += bytes[size_t(i)] != i - 128;
    // The trip through floating point can land just short of the integer, and truncation then
    // drops a whole step. Switching to rounding would change this count and the ones below.
    EXPECT_EQ(changed, 32);
    EXPECT_EQ(bytes[128 - 122], -121);
    EXPECT_EQ(bytes[128 - 114], -113);
    EXPECT_EQ(bytes[0], -128);
    EXPECT_EQ(bytes[255], 127);
    EXPECT_EQ(recorder->seen.size(), 256u);

    std::vector<int16_t> shorts(65536);
    for (int i = 0; i < 65536; ++i)
        shorts[size_t(i)] = int16_t(i - 32768);
    FunnelPtr f2(NplAudio_CreateAudioProcessingFilter(CSampleType(2), identity));
    f2->FunnelBuffer(shorts.data(), nullptr, 65536);
    changed = 0;
    for (int i = 0; i < 65536; ++i)
        changed += shorts[size_t(i)] != i - 32768;
    EXPECT_EQ(changed, 160);
    EXPECT_EQ(shorts[32768 - 31232], -31231);
    EXPECT_EQ(shorts[0], -32768);
    EXPECT_EQ(shorts[65535], 32767);

    // The minimum is written as a subtraction because 2147483648 does not fit in an int literal.
    std::vector<int32_t> ints = {2097152, 2097153, -2147483647 - 1, 2147483647, 0, -1};
    FunnelPtr f5(NplAudio_CreateAudioProcessingFilter(CSampleType(5), identity));
    f5->FunnelBuffer(ints.data(), nullptr, 6);
    EXPECT_EQ(ints, (std::vector<int32_t>{2097152, 2097152, -2147483647 - 1, 2147483647, 0, -1}));

    // Format 6 comes back unchanged, a signalling NaN quiet.
    std::vector<uint32_t> floats = {0x3DCCCCCDu, 0x80000000u, 0x7F800001u};
    FunnelPtr f6(NplAudio_CreateAudioProcessingFilter(CSampleType(6), identity));
    f6->FunnelBuffer(floats.data(), nullptr, 3);
    EXPECT_EQ(floats, (std::vector<uint32_t>{0x3DCCCCCDu, 0x80000000u, 0x7FC00001u}));
    // Format 7 comes back unchanged.
    std::vector<uint64_t> doubles = {0x3FB999999999999Aull, 0x8000000000000000ull, 0x7FF8000000000001ull};
    const std::vector<uint64_t> original = doubles;
    FunnelPtr f7(NplAudio_CreateAudioProcessingFilter(CSampleType(7), identity));
    f7->FunnelBuffer(doubles.data(), nullptr, 3);
    EXPECT_EQ(doubles, original);
}

TEST(SampleFunnelTest, SameTypeFiltersDoNothingWithoutAFilterOrACount)
{
    auto* recorder = new RecordingFilter(0.5);
    CCountedPtr<CSampleFunnelFilter> filter(recorder);
    std::vector<int16_t> samples = {1000, -1000};
    FunnelPtr without(NplAudio_CreateAudioProcessingFilter(CSampleType(2), nullptr));
    without->FunnelBuffer(samples.data(), nullptr, 2);
    FunnelPtr with(NplAudio_CreateAudioProcessingFilter(CSampleType(2), filter));
    with->FunnelBuffer(samples.data(), nullptr, 0);
    // A negative count is treated like zero, not as a huge unsigned length.
    with->FunnelBuffer(samples.data(), nullptr, -3);
    EXPECT_EQ(samples, (std::vector<int16_t>{1000, -1000}));
    EXPECT_TRUE(recorder->seen.empty());
    // A gain of 2 saturates instead of wrapping: 100 stays 127, -128 stays -128.
    CCountedPtr<CSampleFunnelFilter> doubler(new RecordingFilter(2.0));
    std::vector<int8_t> bytes = {100, -128};
    FunnelPtr f1(NplAudio_CreateAudioProcessingFilter(CSampleType(1), doubler));
    f1->FunnelBuffer(bytes.data(), nullptr, 2);
    EXPECT_EQ(bytes, (std::vector<int8_t>{127, -128}));
}

TEST(SampleFunnelTest, AMissingBufferMakesTheCallDoNothing)
{
    auto* recorder = new RecordingFilter();
    CCountedPtr<CSampleFunnelFilter> filter(recorder);
    std::vector<uint8_t> buffer(64, 0xA5);
    for (const auto& [in, out] : {std::pair{2, 6}, std::pair{6, 2}, std::pair{10, 19}}) {
        FunnelPtr converter = MakeConverter(in, out, filter);
        converter->FunnelBuffer(nullptr, buffer.data(), 4);
        converter->FunnelBuffer(buffer.data(), nullptr, 4);
    }
    FunnelPtr same(NplAudio_CreateAudioProcessingFilter(CSampleType(2), filter));
    same->FunnelBuffer(nullptr, buffer.data(), 4);
    // The same buffer served as source and as destination, so its untouched fill shows nothing was
    // written when the other pointer was null.
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xA5));
    EXPECT_TRUE(recorder->seen.empty());
}

TEST(SampleFunnelTest, LinearFadeRampsOverItsLengthAfterItsDelay)
{
    CLinearFadeFilter fadeIn(true, 4, 2), fadeOut(false, 4, 2);
    std::vector<double> in, out;
    for (int i = 0; i < 9; ++i) {
        in.push_back(fadeIn.Apply(1.0));
        out.push_back(fadeOut.Apply(1.0));
    }
    // Each Apply call advances the fade by one sample. With length 4 and delay 2 the fade-in gain
    // at call i is (i - 2) / 4, held within 0 and 1: call 2 still gives 0, call 3 gives 0.25 and
    // call 6 reaches 1. The fade-out is one minus that.
    EXPECT_EQ(in, (std::vector<double>{0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}));
    EXPECT_EQ(out, (std::vector<double>{1, 1, 1, 0.75, 0.5, 0.25, 0, 0, 0}));
}

TEST(SampleFunnelTest, InterleavedFilterDealsSamplesToItsChannelsAcrossBuffers)
{
    auto* left = new RecordingFilter();
    auto* right = new RecordingFilter();
    CCountedPtr<CSampleFunnelFilter> channels[2] = {CCountedPtr<CSampleFunnelFilter>(left), CCountedPtr<CSampleFunnelFilter>(right)};
    CCountedPtr<CSampleFunnelFilter> interleaved(new CInterleavedFilter(2, channels));
    // One reference is held by the local array and one by the interleaved filter.
    EXPECT_EQ(left->rc_GetRefCount(), 2u);
    FunnelPtr converter = MakeConverter(7, 7, interleaved);
    // An odd buffer length makes the second buffer start on the right channel. Sample 4 must go
    // there, so the channel position has to persist between FunnelBuffer calls.
    std::vector<double> first = {1, 2, 3}, second = {4, 5, 6}, out(3);
    converter->FunnelBuffer(out.data(), first.data(), 3);
    converter->FunnelBuffer(out.data(), second.data(), 3);
    EXPECT_EQ(left->seen, (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(right->seen, (std::vector<double>{2, 4, 6}));
    converter.reset();
    interleaved.reset();
    // The converter holds the interleaved filter, so both must be released before the channel
    // loses its extra reference.
    EXPECT_EQ(left->rc_GetRefCount(), 1u);

    // With no channels the sample passes through unchanged and a null channel array is accepted.
    CInterleavedFilter none(0, nullptr);
    EXPECT_EQ(none.Apply(0.5), 0.5);
}

}  // namespace
