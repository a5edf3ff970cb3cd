// A mono float test signal: sine, square, triangle or the three in turn, at a frequency that
// sweeps back and forth between two bounds. Reads at any position continue the signal; the
// frame count is only a label (reads beyond it still deliver).
//
// Threads: see CDataSocket.
#pragma once

#include "sockets/sound/CSoundPullSocket.h"

class CSoundTestSignalPullSocket : public CSoundPullSocket {
public:
    enum Shape : int32_t { kSine = 1, kSquare = 2, kTriangle = 3, kAllInTurn = 4 };

    // Frequencies in Hz (a second below the first: no sweep), start phase in radians, sweep rate
    // in legs per second, shape period in frames. Throws 0x8C000004 for a frequency bound or
    // shape period that is not positive.
    CSoundTestSignalPullSocket(double sampleRate, double frequency, double amplitude, Shape shape,
                               double secondFrequency, Int64 frameCount, double startPhase, double sweepRate,
                               double shapePeriod);
    ~CSoundTestSignalPullSocket() override;

    // Cycles per frame.
    double GetFrequency() const { return m_frequency; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return m_frameCount; }

private:
    double m_lowFrequency;
    double m_highFrequency;
    double m_frequency;
    double m_amplitude;
    double m_phase;
    double m_sweepStep;
    double m_shapePeriod;
    double m_shapeTimer = 0;
    Int64 m_frameCount;
    Shape m_shape;
    int32_t m_currentShape;
};
