// Takes audio in one sample type and writes it on to its destination in the destination's
// type (through an optional per-sample filter), in chunks of at most n frames through its own
// buffer. With equal types and no filter it hands writes on unchanged.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/sound/CSoundForwardPushSocket.h"

#include "sample-formats/filters/CSampleFunnelFilter.h"

#include <memory>

class CSampleFunnel;

class CSoundConverterOutputSocket : public CSoundForwardPushSocket {
public:
    CSoundConverterOutputSocket(const CCountedPtr<CSoundPushSocket>& destination, const CSampleType& type,
                                const CCountedPtr<CSampleFunnelFilter>& filter, Int64 n);
    ~CSoundConverterOutputSocket() override;

    // Only a destination of the same channel count and rate; this socket then takes its sample
    // type and rebuilds its converter. Null is refused.
    bool ChangeSoundDestination(const CCountedPtr<CSoundPushSocket>& destination) override;

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;

private:
    void MakeConverterAndBuffer();

    CCountedPtr<CSampleFunnelFilter> m_filter;
    std::unique_ptr<CSampleFunnel> m_converter;
    CFrameArray m_buffer;
    Int64 m_outputPosition = 0;
    Int64 m_chunk;
};
