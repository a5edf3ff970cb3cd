/*
 * Keeps a running mean for the bucket being filled, moves it into the ring once full, and weighs
 * both together when the average is asked for.
 */
#include "socket-templates/gain/CSlidingWindowDataTracker.h"

#include <algorithm>

CSlidingWindowDataTracker::CSlidingWindowDataTracker(int32_t capacity, double bucketWeight)
    : m_bucketWeight(bucketWeight > 0.0 ? bucketWeight : 1.0), m_capacity(std::max(capacity, 1))
{
    m_buckets = std::make_unique<double[]>(static_cast<size_t>(m_capacity));
}

CSlidingWindowDataTracker::~CSlidingWindowDataTracker() = default;

void CSlidingWindowDataTracker::Add(double weight, double value)
{
    // A weight larger than the room left is split: with bucket weight 1 and 0.75 collected, adding
    // 0.5 closes this bucket and leaves 0.25 in the next.
    while (weight > 0.0) {
        const double take = std::min(weight, m_bucketWeight - m_weight);
        m_value = (m_value * m_weight + value * take) / (m_weight + take);
        m_weight += take;
        weight -= take;
        // The tolerance closes a bucket that rounding left just short of full.
        if (m_weight >= m_bucketWeight * (1.0 - 1e-12)) {
            m_buckets[static_cast<size_t>(m_next)] = m_value;
            m_next = (m_next + 1) % m_capacity;
            m_filled = std::min(m_filled + 1, m_capacity);
            m_weight = 0.0;
            m_value = 0.0;
        }
    }
}

double CSlidingWindowDataTracker::GetTotalWeight() const
{
    return m_filled * m_bucketWeight + m_weight;
}

double CSlidingWindowDataTracker::GetCurrentAverage() const
{
    double sum = m_value * m_weight;
    double total = m_weight;
    for (int32_t i = 0; i < m_filled; ++i) {
        double w = m_bucketWeight;
        // With 4 full buckets of weight 1 and 0.25 in the open one, the oldest counts 0.75, so the
        // total stays 4.
        if (m_filled == m_capacity && i == m_next)
            w -= m_weight;  // the oldest bucket, partly outside the window
        sum += m_buckets[static_cast<size_t>(i)] * w;
        total += w;
    }
    return total > 0.0 ? sum / total : 0.0;
}
