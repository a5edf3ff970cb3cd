// Delivers its source's audio in another sample type (and through an optional per-sample
// filter), reading the source in chunks of at most n frames through its own buffer. With equal
// types and no filter it keeps no buffer and hands reads to the source unchanged.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/sound/CSoundForwardPullSocket.h"

#include "sample-formats/filters/CSampleFunnelFilter.h"

#include <memory>

class CSampleFunnel;

class CSoundConverterInputSocket : public CSoundForwardPullSocket {
public:
    // n of kInt64Unknown reads whole requests at once. Throws the buffer's code when it cannot
    // be had.
    CSoundConverterInputSocket(const CCountedPtr<CSoundPullSocket>& source, const CSampleType& type,
                               const CCountedPtr<CSampleFunnelFilter>& filter, Int64 n);
    ~CSoundConverterInputSocket() override;

    // Only a source of the same channel count and rate; this socket then takes the source's
    // sample type and rebuilds its converter. Null is refused.
    bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source) override;

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;

private:
    void MakeConverterAndBuffer();

    CCountedPtr<CSampleFunnelFilter> m_filter;
    std::unique_ptr<CSampleFunnel> m_converter;
    CFrameArray m_buffer;
    Int64 m_chunk;
};
