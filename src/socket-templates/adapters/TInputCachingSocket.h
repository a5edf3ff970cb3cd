// A pull adapter that keeps a window of recently read frames (at most cacheFrames) in a
// caching buffer over its source, so a caller that re-reads or looks back a little does not
// read the source twice. A request longer than the window reads its front part straight into
// the caller's buffer; only its last cacheFrames frames go through the cache. Waiting for data
// honours the request's deadline and control agent: a window that cannot be filled gives
// 0x8C000001 once the deadline has passed, else 0x8C000003, with the cached frames delivered.
//
// It reads its source directly, so the base's hooks do not run for its reads.
//
// Instances: over CDataForwardPullSocket and CSoundForwardPullSocket.
//
// Threads: the thread that drives the chain.
#pragma once

#include "socket-templates/model/SocketTemplateModel.h"

#include "sockets/buffers/CDataCachingBuffer.h"

#include <memory>

template <class Base>
class TInputCachingSocket : public Base {
public:
    struct _IntrospectiveSpec {
        static const char* GetName() { return "TInputCachingSocket"; }
    };

    // Throws 0x80004003 for a null source, 0x8C000004 for a negative cacheFrames and 0x8007000E
    // when the cache cannot be had.
    TInputCachingSocket(const TSocketTemplateTarget<Base>& target, Int64 cacheFrames);
    ~TInputCachingSocket() override;

protected:
    // Fails with 0x8C000005 once the source has been removed; a negative position too.
    Int64 DoRead(const CSocketReadRequest& request) override;

private:
    std::unique_ptr<CDataCachingBuffer> m_cache;
    Int64 m_readPosition = 0;
    Int64 m_cacheStart = 0;
    Int64 m_cacheEnd = 0;
    Int64 m_cacheFrames;
};
