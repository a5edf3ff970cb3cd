// The pump a forwarding pump takes its source, destination and settings from; a missing one is
// refused before any of them is read.
#pragma once

#include "sockets/pump/CDataPumpSocket.h"

#include "portable-core/runtime/NPLResult.h"

inline const CDataPumpSocket& ForwardPumpTarget(const CCountedPtr<CDataPumpSocket>& target)
{
    if (!target)
        NPLThrow(kNPLResultInvalidPointer);
    return *target;
}
