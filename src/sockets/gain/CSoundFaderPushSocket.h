// A push socket that applies one gain unit to everything written through it, with an optional
// soft limiter, and writes the result to its destination. Unity gain without the limiter
// passes writes through untouched; gains at or below the silence level write zeros.
//
// Threads: writes on the thread that drives the chain; ChangeVolume on that thread too (its
// owner serialises it with the writes).
#pragma once

#include "sockets/data/CFrameArray.h"
#include "sockets/gain/CGainUnit.h"
#include "sockets/sound/CSoundForwardPushSocket.h"

class CSoundFaderPushSocket : public CSoundForwardPushSocket {
public:
    // Takes the destination's traits. Throws 0x80004003 for a null destination, 0x8C000004 for
    // more than 8 channels.
    CSoundFaderPushSocket(const CCountedPtr<CSoundPushSocket>& destination, double volumeDB, bool limit,
                          double limitThresholdDB, double silenceLevelDB);
    ~CSoundFaderPushSocket() override;

    // Ramps towards volumeDB at rateDB per second (a rate of 0 or less keeps the last rate).
    virtual void ChangeVolume(double volumeDB, double rateDB, bool linear);

    const CGainUnit& GetGainUnit() const { return m_gain; }
    double GetSilenceLevelDB() const { return m_silenceLevelDB; }

protected:
    Int64 DoWrite(const CSocketWriteRequest& request) override;

private:
    CFrameArray m_work;
    CGainUnit m_gain;
    bool m_limit;
    double m_limitThreshold;
    double m_silenceLevelDB;
    double m_silenceLevel;
};
