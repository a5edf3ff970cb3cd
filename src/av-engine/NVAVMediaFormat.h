// The polymorphic base of the engine's media formats.
//
// Threads: a value; any thread.
#pragma once

#include <cstdint>
#include <memory>

class NVAVMediaFormat {
public:
    virtual ~NVAVMediaFormat() = default;
    // Whether the other format describes the same media; false in the base.
    virtual bool IsMediaFormat(const std::shared_ptr<NVAVMediaFormat>& other) const;

    int32_t tag = 0;
};
