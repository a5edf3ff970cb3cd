// The converter of one ordered pair of sample formats. Each sample is read to its normalised
// value by the input's rule, passed through the filter when there is one, and written by the
// output's rule (SampleFormatRules.h). Without a filter, whole steps of samples are read before
// any of them is written (the block path), then the rest one by one; both give the same bytes,
// and an in-place call (out == in, output sample no wider) gives what separate buffers give.
//
// Pair rules: int16 (2 or 14) to float reads with the exact scale 2^-15; between 2 and 14 the
// unfiltered converter only exchanges the bytes of each sample, the filtered one reads with
// 2^-15 and writes n x 32767. Float and double to themselves copy bit for bit without a filter.
//
// Threads: see CSampleFunnel; FunnelBuffer neither allocates nor locks.
#pragma once

#include "sample-formats/funnels/CSampleFunnel.h"
#include "sample-formats/funnels/SampleFormatRules.h"

#include <cstring>

template <class InTraits, class OutTraits>
class TSampleConverter final : public CSampleFunnel {
public:
    static constexpr int kInId = InTraits::kId;
    static constexpr int kOutId = OutTraits::kId;
    using In = TSampleFormat<kInId>;
    using Out = TSampleFormat<kOutId>;

    using CSampleFunnel::CSampleFunnel;

    void FunnelBuffer(void* out, const void* in, int count) override
    {
        if (count <= 0 || out == nullptr || in == nullptr)  // a side without a buffer: nothing to do
            return;
        auto* dst = static_cast<uint8_t*>(out);
        const auto* src = static_cast<const uint8_t*>(in);
        if (CSampleFunnelFilter* filter = GetFilter())
            FilteredLoop(dst, src, count, *filter);
        else
            UnfilteredLoop(dst, src, count);
    }

    // The per-sample loop: one Apply call per sample, in order.
    static void FilteredLoop(uint8_t* dst, const uint8_t* src, int count, CSampleFunnelFilter& filter)
    {
        for (int i = 0; i < count; ++i)
            WriteSample(dst + size_t(i) * Out::kBytes, filter.Apply(ReadSample(src + size_t(i) * In::kBytes)));
    }

    // The block path with its per-sample tail.
    static void UnfilteredLoop(uint8_t* dst, const uint8_t* src, int count)
    {
        if constexpr (kIsCopy) {
            if (dst != src)
                std::memmove(dst, src, size_t(count) * In::kBytes);
        } else if constexpr (kIsByteExchange) {
            for (int i = 0; i < count; ++i) {
                const uint8_t lo = src[2 * i];  // both bytes read before either is written
                const uint8_t hi = src[2 * i + 1];
                dst[2 * i] = hi;
                dst[2 * i + 1] = lo;
            }
        } else {
            int i = 0;
            for (; i + kStep <= count; i += kStep) {
                double n[kStep];
                for (int j = 0; j < kStep; ++j)
                    n[j] = ReadSample(src + size_t(i + j) * In::kBytes);
                for (int j = 0; j < kStep; ++j)
                    WriteSample(dst + size_t(i + j) * Out::kBytes, n[j]);
            }
            UnfilteredTail(dst, src, i, count);
        }
    }

    // Samples from `first` on, one by one (the tail of the block path).
    static void UnfilteredTail(uint8_t* dst, const uint8_t* src, int first, int count)
    {
        for (int i = first; i < count; ++i)
            WriteSample(dst + size_t(i) * Out::kBytes, ReadSample(src + size_t(i) * In::kBytes));
    }

private:
    static constexpr int kStep = 8;
    static constexpr bool kIsInt16 = kInId == 2 || kInId == 14;
    static constexpr bool kIsByteExchange = kIsInt16 && (kOutId == 2 || kOutId == 14) && kInId != kOutId;
    static constexpr bool kIsCopy = kInId == kOutId && (kInId == 6 || kInId == 7 || kInId == 19);
    static constexpr bool kReadsPow2Minus15 = kIsInt16 && (kOutId == 6 || kIsByteExchange);

    static double ReadSample(const uint8_t* p)
    {
        if constexpr (kReadsPow2Minus15)
            return double(In::Value(p)) * 0x1p-15;
        else
            return In::Read(p);
    }

    static void WriteSample(uint8_t* p, double n)
    {
        if constexpr (kIsByteExchange)
            Out::StoreValue(p, NplSampleRules::TruncateClamped<-32768, 32767>(n * 32767.0));
        else
            Out::Write(p, n);
    }
};
