// Frame arithmetic shared by the exact converters (pull and push).
#pragma once

#include "sockets/core/Int64.h"

namespace ExactRateMath {

// value x multiplier / divisor, truncated; the product itself when divisor is 0.
inline Int64 MulDiv(Int64 value, Int64 multiplier, Int64 divisor)
{
    const Int64 product = value * multiplier;
    return divisor != 0 ? product / divisor : product;
}

}  // namespace ExactRateMath
