// The error code an action throws as an int (how the serialisers and module readers refuse their
// input), or 0 when it returns normally.
#pragma once

#include <cstdint>
#include <functional>

namespace ThrownCode {

inline int32_t CodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (int code) {
        return code;
    }
    return 0;
}

}  // namespace ThrownCode
