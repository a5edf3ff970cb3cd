// A socket's source or destination, refused when missing before the socket reads anything of it.
#pragma once

#include "portable-core/objects/CCountedPtr.h"
#include "portable-core/runtime/NPLResult.h"

template <class P>
const CCountedPtr<P>& RequiredPeer(const CCountedPtr<P>& peer)
{
    if (!peer)
        NPLThrow(kNPLResultInvalidPointer);
    return peer;
}
