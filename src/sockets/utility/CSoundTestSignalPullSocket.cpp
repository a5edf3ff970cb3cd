/*
 * The signal is generated frame by frame from running state: phase, current frequency, sweep
 * direction and shape timer. Every read advances that state and ignores the requested position, so
 * the output depends on how many frames were read before.
 */
#include "sockets/utility/CSoundTestSignalPullSocket.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

}  // namespace

// Frequencies are kept in cycles per frame. At 48000 Hz, bounds of 480 and 960 Hz become 0.01 and
// 0.02, and the signal starts midway at 0.015. A sweep rate of 1 gives a step of 0.01 / 48000, so
// a full leg takes 48000 frames. The initialisers use the two bounds, which must therefore stay
// declared before the fields derived from them.
CSoundTestSignalPullSocket::CSoundTestSignalPullSocket(double sampleRate, double frequency, double amplitude,
                                                       Shape shape, double secondFrequency, Int64 frameCount,
                                                       double startPhase, double sweepRate, double shapePeriod)
    : CSoundPullSocket(CSoundTraits(CSampleType(6), 1, static_cast<int32_t>(sampleRate))),
      m_lowFrequency(frequency / sampleRate), m_highFrequency(std::max(frequency, secondFrequency) / sampleRate),
      m_frequency((m_lowFrequency + m_highFrequency) / 2), m_amplitude(amplitude),
      m_phase(std::fmod(startPhase, kTwoPi)), m_sweepStep((m_highFrequency - m_lowFrequency) * sweepRate / sampleRate),
      m_shapePeriod(shapePeriod), m_frameCount(frameCount), m_shape(shape),
      m_currentShape(shape < kAllInTurn ? shape : kSine)
{
    // Written as negated comparisons so that a NaN is refused too.
    if (!(m_lowFrequency > 0) || !(m_highFrequency > 0) || !(shapePeriod > 0))
        NPLThrow(kSocketParameterError);
}

CSoundTestSignalPullSocket::~CSoundTestSignalPullSocket() = default;

Int64 CSoundTestSignalPullSocket::DoRead(const CSocketReadRequest& r)
{
    auto* out = static_cast<float*>(r.buffer.address);
    for (Int64 i = 0; i < r.requested; ++i) {
        double sample = 0;
        switch (m_currentShape) {
            case kSine: sample = std::sin(m_phase); break;
            case kSquare: sample = m_phase < kPi ? 1.0 : -1.0; break;
            // Rises from -1 at phase 0 through 0 at a quarter turn to 1 at half a turn, then falls
            // back to -1 at the full turn.
            case kTriangle: sample = m_phase < kPi ? 2 * m_phase / kPi - 1 : -2 * m_phase / kPi + 3; break;
            default: break;
        }
        out[i] = static_cast<float>(sample * m_amplitude);
        m_phase += m_frequency * kTwoPi;
        // A loop, because a frequency above one cycle per frame can add more than one turn at
        // once.
        while (m_phase >= kTwoPi)
            m_phase -= kTwoPi;
        m_frequency += m_sweepStep;
        // At a bound the step changes sign and the frequency is set to the bound exactly, so
        // overshoot does not build up.
        if (m_sweepStep >= 0 && m_frequency >= m_highFrequency) {
            m_sweepStep = -m_sweepStep;
            m_frequency = m_highFrequency;
        } else if (m_sweepStep < 0 && m_frequency <= m_lowFrequency) {
            m_sweepStep = -m_sweepStep;
            m_frequency = m_lowFrequency;
        }
        m_shapeTimer += 1 / m_shapePeriod;
        if (m_shapeTimer >= 1) {
            m_shapeTimer = 0;
            if (m_shape == kAllInTurn)
                m_currentShape = m_currentShape % 3 + 1;
        }
    }
    r.SetResult(0, r.requested, false);
    return r.Emit();
}
