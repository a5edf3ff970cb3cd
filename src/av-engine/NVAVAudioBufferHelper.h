// The sample-type copies of one audio buffer, through the sample-format converters.
//
// Threads: called under its audio buffer's copy mutex.
#pragma once

#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVBuffer.h"
#include "device-support/NVAVResult.h"
#include "sample-formats/types/CSampleType.h"

#include <memory>
#include <string>

class CSampleFunnel;
class NVAVAudioBuffer;
class NVAVMediaBuffer;

class NVAVAudioBufferHelper {
public:
    explicit NVAVAudioBufferHelper(std::string name);
    // Copies carry the shared name.
    explicit NVAVAudioBufferHelper(NVAVBufferName name);
    virtual ~NVAVAudioBufferHelper();
    NVAVAudioBufferHelper(const NVAVAudioBufferHelper&) = delete;
    NVAVAudioBufferHelper& operator=(const NVAVAudioBufferHelper&) = delete;

    // Ok when the parent is an audio buffer with an audio format, else ErrNullPointer.
    virtual NVAVResult InitWithParent(std::weak_ptr<NVAVMediaBuffer> parent);
    virtual NVAVResult CopyBuffer(std::shared_ptr<NVAVAudioBuffer>* output, NVAVAudioSampleType target);

    // Replaces the held converter; ErrNullPointer for equal types or no converter.
    NVAVResult CreateConverter(NVAVAudioSampleType source, NVAVAudioSampleType target, int channels);
    // The sample-format id of an engine sample type: 2 (int16), 6 (float) or 0.
    static CSampleType MapSampleType(NVAVAudioSampleType type);

private:
    std::weak_ptr<NVAVMediaBuffer> m_parent;
    CSampleFunnel* m_converter = nullptr;
    NVAVBufferName m_name;
};
