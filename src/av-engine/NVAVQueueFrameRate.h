// Measures a queue's frame rate from the time stamps of the buffers it receives: the buffers
// per second over windows of at least one second, and over the first window while it fills.
//
// Threads: called under its queue's lock.
#pragma once

#include <cstdint>

class NVAVQueueFrameRate {
public:
    void Add(int64_t timestamp)
    {
        if (timestamp < 0)
            return;
        if (m_windowStart < 0 || timestamp < m_windowStart) {
            m_windowStart = timestamp;
            m_frames = 0;
            return;
        }
        ++m_frames;
        const int64_t span = timestamp - m_windowStart;
        if (span <= 0)
            return;
        const double rate = double(m_frames) * 1000000.0 / double(span);
        if (span >= 1000000 || !m_measured)
            m_fps = rate;
        if (span >= 1000000) {
            m_measured = true;
            m_windowStart = timestamp;
            m_frames = 0;
        }
    }
    double Fps() const { return m_fps; }
    void Reset() { *this = NVAVQueueFrameRate(); }

private:
    int64_t m_windowStart = -1;
    int64_t m_frames = 0;
    double m_fps = 0.0;
    bool m_measured = false;
};
