// An open input/output channel, counted; sockets hold it to reach the channel it names.
//
// Threads: one thread at a time (the owner of the socket that uses it).
#pragma once

#include "portable-core/objects/CCountedObject.h"

class CRelayBuffer;

class CAbstractIODescriptor : public virtual CCountedObject {
public:
    ~CAbstractIODescriptor() override = default;

    virtual bool IsValid() const = 0;
    // "<AbstractIODescriptor>".
    virtual void GetDescription(CRelayBuffer& buffer) const;
    virtual void ForceClose() = 0;
};
