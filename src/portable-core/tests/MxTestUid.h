// The module identifier the transport tests give their n-th module.
#pragma once

#include "portable-core/mx/MxUID.h"

#include <cstdint>

namespace mxtest {

inline MxUID Uid(uint64_t n)
{
    return MxUID{n, n * 7};
}

}  // namespace mxtest
