// A relay logger that queues what it receives in a preallocated byte ring and forwards it to a
// target logger when ForwardSome is called. Any number of threads may write at once (the ring's
// positions come from a lock-free OCQueueIndex); one forwarding thread calls ForwardSome. Each
// queued record keeps its own level; records below the threshold are not queued. A full ring
// drops the record.
//
// Threads: WriteLogBytes from any thread, never waits or allocates; ForwardSome from one
// forwarding thread at a time. SignalForward runs on the writing thread.
#pragma once

#include "portable-core/buffers/OCQueueIndex.h"
#include "portable-core/relay/CRelayLogger.h"

#include <cstdint>
#include <memory>

class CForwardingLogger : public CRelayLogger {
public:
    // capacity: ring bytes, a power of two (otherwise -1 is thrown with NPLThrow). contiguous:
    // the ring has room to unwrap a record, so each record goes out in one write. target must
    // not be empty.
    CForwardingLogger(const CCountedPtr<CRelayLogger>& target, CRelayLogLevel threshold, int capacity,
                      bool contiguous);
    ~CForwardingLogger() override;

    // Returns length when queued, or when filtered out by the threshold (or length <= 0); 0 when
    // the ring has no room.
    int WriteLogBytes(const char* tag, CRelayLogLevel level, const char* bytes, int length) const override;
    CCountedPtr<CRelayLogger> GetSubLogger(CRelayLogChannel channel, const char* name, bool flag1,
                                           bool flag2) const override;
    void CrashWorthyError() const override;
    int ReadLogBytes(char* buffer, int size) const override;
    int MiscQuery(void* pointer, unsigned int selector, int value, void* result) override;

    // Forwards every published record to the target, each with an empty tag and its own level.
    // Returns the ring bytes forwarded, 0 or less when nothing was waiting, or the negative
    // result of a failed claim. A write that throws ends the batch; the batch is released.
    virtual int ForwardSome();
    // Does nothing; a derived class wakes whoever calls ForwardSome.
    virtual void SignalForward() const;

    // Ring bytes a record of length text bytes takes.
    static int RecordSize(int length);

private:
    void CopyIn(int position, const void* bytes, int count) const;
    void CopyOut(void* destination, int position, int count) const;

    std::unique_ptr<OCQueueIndex> m_index;
    CCountedPtr<CRelayLogger> m_target;
    uint8_t* m_ring;
    CRelayLogLevel m_threshold;
    bool m_contiguous;
};
