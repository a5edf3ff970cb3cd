// The exact push sample-rate converter: frames written at the input rate are held until every
// output frame whose filter window they complete can be computed; those are written on to the
// destination (through a float converter when the destination takes another type). Writes must
// continue the stream; a final flush can push the filter's tail out.
//
// Threads: one writing thread at a time.
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/rate/CSampleRateConverterExactBase.h"
#include "sockets/sound/CSoundPushSocket.h"

class CPushSampleRateConverterExact : public CSoundPushSocket, public CSampleRateConverterExactBase {
public:
    // Input type 2 or 6 and at least max(128, 6 x N) buffer frames, else throws 0x8C000004.
    CPushSampleRateConverterExact(const CCountedPtr<CSoundPushSocket>& destination, const CResamplingFilterSpec& spec,
                                  const CSampleType& inputType, bool doubleCoefficients, Int64 bufferFrames,
                                  bool writeTail);
    ~CPushSampleRateConverterExact() override;

    const CFrameArray& GetOutputFrames() const { return m_outputFrames; }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    // final with the tail asked: writes the silence that pushes the last outputs out.
    int32_t DoFlush(bool final) override;

private:
    CCountedPtr<CSoundPushSocket> m_output;
    CFrameArray m_inputFrames;
    CFrameArray m_outputFrames;
    Int64 m_heldFrames;
    Int64 m_firstHeldPosition = kInt64Unknown;
    Int64 m_nextInputPosition = kInt64Unknown;
    Int64 m_nextOutputPosition = kInt64Unknown;
    bool m_writeTail;
};
