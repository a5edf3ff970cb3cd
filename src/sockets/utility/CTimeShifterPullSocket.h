// Stretches or compresses a sound stream in time through the system's time-pitch unit: a factor
// f gives f times the source's frames. Without the unit (or for non-float traits, which the
// unit cannot take) the stream passes unshifted, at factor 1.
//
// Threads: see CDataSocket; ChangeSoundSource on the reader's thread between reads.
#pragma once

#include "sockets/sound/CSoundPullSocket.h"

class CTimeShifterPullSocket : public CSoundPullSocket {
public:
    // traits: the shifter's own; fields left unset take the source's. A null source throws
    // 0x80004003.
    CTimeShifterPullSocket(const CCountedPtr<CSoundPullSocket>& source, const CSoundTraits& traits, double factor);
    ~CTimeShifterPullSocket() override;

    // Builds the chain for source and factor (output duration per source duration).
    void MakeShifter(const CCountedPtr<CSoundPullSocket>& source, double factor);
    // The factor in effect: 1 after a fall-back.
    double GetAppliedFactor() const { return m_appliedFactor; }

    // MakeShifter with the applied factor; true. A null source is refused (false).
    bool ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source) override;

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override;

private:
    CCountedPtr<CSoundPullSocket> m_chain;
    double m_appliedFactor = 1;
};
