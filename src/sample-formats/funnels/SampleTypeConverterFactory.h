// The factories of the sample-format funnels. The caller owns what they return and deletes it
// through the virtual destructor; the funnel keeps one reference on the filter.
//
// Threads: any thread.
#pragma once

#include "portable-core/objects/CCountedPtr.h"
#include "sample-formats/filters/CSampleFunnelFilter.h"
#include "sample-formats/funnels/CSampleFunnel.h"
#include "sample-formats/types/CSampleType.h"

// The converter from `input` to `output` (ids 1 .. 26, equal ids included): the clamping
// quantizer for float to int16 (2) and to byte-swapped int16 (14), which alone uses `channels`,
// otherwise the converter instance of the pair. Null when either id lies outside 1 .. 26.
CSampleFunnel* NplAudio_CreateSampleTypeConverter(const CSampleType& input, const CSampleType& output, int channels,
                                                  const CCountedPtr<CSampleFunnelFilter>& filter);
CSampleFunnel* NplAudio_CreateSampleTypeConverter(const CSampleType& input, const CSampleType& output, int channels);

// The in-place same-type filter for ids 1, 2, 5, 6 and 7; null for every other id.
CSampleFunnel* NplAudio_CreateAudioProcessingFilter(const CSampleType& type, const CCountedPtr<CSampleFunnelFilter>& filter);
