// The time-weighted average of a measured value over a sliding window: whole buckets of one
// bucket weight in a ring, plus the bucket being filled. Once the ring is full, the oldest
// bucket counts only with the part of its weight still inside the window.
//
// Threads: one thread (the gain control's reader).
#pragma once

#include <cstdint>
#include <memory>

class CSlidingWindowDataTracker {
public:
    // capacity buckets (at least 1) of bucketWeight each.
    CSlidingWindowDataTracker(int32_t capacity, double bucketWeight);
    ~CSlidingWindowDataTracker();

    void Add(double weight, double value);
    // 0 before anything was added.
    double GetCurrentAverage() const;
    // The weight collected: whole buckets (counted in bucket weights) plus the partial one.
    double GetTotalWeight() const;

    int32_t GetCapacity() const { return m_capacity; }

private:
    double m_value = 0.0;   // mean of the bucket being filled
    double m_weight = 0.0;  // its weight so far
    double m_bucketWeight;
    std::unique_ptr<double[]> m_buckets;
    int32_t m_next = 0;
    int32_t m_filled = 0;
    int32_t m_capacity;
};
