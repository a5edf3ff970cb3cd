// A pass-through socket that holds a stream to a fixed frame rate: every batch that passes the
// forward hook waits until it is due at `rate` frames per second. After a stall the stream
// catches up in a burst of at most three seconds' worth of frames; the first batch finds the
// schedule one second behind.
//
// Instances: over all six forwarding sockets.
//
// Threads: the wait blocks the thread that drives the chain (through the clock seam).
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

template <class Base>
class TPacedSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TPacedSocket"; }
    };

    // A rate of 0 or less, or not a number, throws 0x8C000004.
    TPacedSocket(const TSocketTemplateTarget<Base>& target, double rate);
    ~TPacedSocket() override;

    Int64 ForwardPeek(const CSocketWriteRequest& request) override;

    // Nanoseconds since 1970 by which every frame passed so far is due (the smallest value
    // before the first batch).
    int64_t GetDueTime() const { return m_dueTime; }

private:
    double m_rate;
    int64_t m_dueTime;
};
