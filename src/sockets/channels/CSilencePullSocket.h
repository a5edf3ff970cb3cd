// The small sound sockets: silence of a given length, a sink that takes and drops everything,
// and a forwarding socket that announces another sample rate than its source's.
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundPushSocket.h"

class CSilencePullSocket : public CSoundPullSocket {
public:
    CSilencePullSocket(const CSoundTraits& traits, Int64 length) : CSoundPullSocket(traits), m_length(length) {}

protected:
    // Clears the requested frames; all of them done.
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return m_length; }

private:
    Int64 m_length;
};

class CSoundTossSocket : public CSoundPushSocket {
public:
    explicit CSoundTossSocket(const CSoundTraits& traits) : CSoundPushSocket(traits) {}

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;
    int32_t DoFlush(bool) override { return 0; }
};

class CSampleRateChangerPullSocket : public CSoundForwardPullSocket {
public:
    // Takes the source's traits; a null source throws 0x80004003.
    explicit CSampleRateChangerPullSocket(const CCountedPtr<CSoundPullSocket>& source);

    // The rate announced from now on.
    virtual void ChangeSampleRateOverride(int rate);
    // Ignored, so that neither callers of the traits nor a change of source alter the override.
    void SetSampleRate(int) override {}
};
