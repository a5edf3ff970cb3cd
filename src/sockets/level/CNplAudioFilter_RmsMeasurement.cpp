/*
 * Keeps m_sum in step with the deque, so that a mean square costs one division however long the
 * window is; both change under one lock.
 */
#include "sockets/level/CNplAudioFilter_RmsMeasurement.h"

#include "portable-core/threads/CNplThreadMutexLock.h"

CNplAudioFilter_RmsMeasurement::CNplAudioFilter_RmsMeasurement(int windowMs, const CNplAudioFormat& format)
    : m_format(format), m_windowMs(windowMs), m_windowLength(windowMs * format.sampleRate / 1000), m_squares(1, 0.0)
{
}

CNplAudioFilter_RmsMeasurement::~CNplAudioFilter_RmsMeasurement() = default;

double CNplAudioFilter_RmsMeasurement::Apply(double sample)
{
    CNplThreadMutexLock lock(m_lock);
    // The zero put in by the constructor counts as a value until it is evicted: in a longer window
    // a first sample of 0.5 gives 0.25 / 2 = 0.125.
    if (!m_squares.empty() && static_cast<int64_t>(m_squares.size()) >= m_windowLength) {
        m_sum -= m_squares.front();
        m_squares.pop_front();
    }
    const double square = sample * sample;
    m_squares.push_back(square);
    m_sum += square;
    return sample;
}

double CNplAudioFilter_RmsMeasurement::GetMeanSquare()
{
    CNplThreadMutexLock lock(m_lock);
    return m_squares.empty() ? 0.0 : m_sum / static_cast<double>(m_squares.size());
}
