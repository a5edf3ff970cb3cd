// The source end of a sound-socket pull chain inside an engine filter: a read pulls the requested
// frames from the filter's input pin 0, copies them into the request and tags the request with a
// presentation-time side band carrying the pulled buffer's time stamp. When nothing can be pulled
// it delivers silence tagged with time stamp -1 and marks itself starved; the filter pauses its
// reading thread for kStarvedPauseMicroseconds after releasing its own locks.
//
// Threads: reads on the thread that reads the chain (serialised by the owning filter).
#pragma once

#include "sockets/sound/CSoundPullSocket.h"

#include <memory>
#include <string>

class NVAVFilter;
class NVAVSlowLog;

class NVAVAudioSocket : public CSoundPullSocket {
public:
    static constexpr int64_t kStarvedPauseMicroseconds = 10000;

    // The filter's owner name is taken now, so a failing read formats no new text.
    NVAVAudioSocket(const CSoundTraits& traits, std::weak_ptr<NVAVFilter> filter);
    ~NVAVAudioSocket() override;

    Int64 GetPosition() const { return m_position; }
    // Whether a read since the last call delivered filler; clears the mark.
    bool TakeStarved()
    {
        const bool starved = m_starved;
        m_starved = false;
        return starved;
    }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return kInt64Unknown; }

private:
    Int64 m_position = 0;
    std::weak_ptr<NVAVFilter> m_filter;
    std::unique_ptr<NVAVSlowLog> m_slowLog;
    std::string m_ownerName;
    bool m_starved = false;
};
