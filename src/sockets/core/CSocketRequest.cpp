#include "sockets/core/CSocketRequest.h"

#include "sockets/core/SocketResults.h"

#include <exception>

CSocketRequest::CSocketRequest(CSidebandList* sidebandList, Int64 requested, uint32_t flags, Int64 position,
                               const LXTimeStamp& deadline, const CCountedPtr<CAbstractControlAgent>& controlAgent)
    : position(position), deadline(deadline), controlAgent(controlAgent), sidebandList(sidebandList),
      requested(requested), flags(flags)
{
}

CSocketRequest::CSocketRequest(const CSocketRequest& from, Int64 requested, CSidebandList* sidebandList,
                               bool writeKind, bool defaultToUnknown)
    : position(defaultToUnknown && from.position == kInt64Default ? kInt64Unknown : from.position),
      deadline(from.deadline), controlAgent(from.controlAgent), sidebandList(sidebandList), requested(requested),
      flags((from.flags & ~(kThrowBits | kWriteKind)) | (writeKind ? uint32_t{kWriteKind} : 0u))
{
}

int32_t CSocketRequest::SetResult(int32_t code, Int64 count, bool force) const
{
    if (code < 0 || result == kSocketResultPending || force)
        result = code;
    if (count >= 0)
        done = count;
    return result;
}

int32_t CSocketRequest::SetResult(const CSocketRequest& inner, Int64 count, bool force) const
{
    if (count < 0)
        count = inner.done;
    const int32_t code = inner.result == kSocketResultPending ? 0 : inner.result;
    if (result == kSocketResultPending || code < 0 || force)
        result = code;
    if (count >= 0)
        done = count;
    if (!resultContext && inner.resultContext)
        resultContext = inner.resultContext;
    return result;
}

Int64 CSocketRequest::Emit() const
{
    const bool write = IsWriteKind();
    if (result >= 0 && requested > 0 && done < requested)
        result = write ? kSocketIOError : kSocketEndOfStream;
    if (parent != nullptr) {
        if (!write && parent->sidebandList != nullptr) {
            for (const CSidebandListItem* node = sidebands.GetHead(); node != nullptr; node = node->next.get())
                parent->sidebandList->Insert(node->element);
            sidebands.Empty();
        }
        parent->done += done;
        if (result < 0 && parent->result >= 0)
            parent->result = result;
    }
    if (result >= 0) {
        result = 0;
        return done;
    }
    uint32_t bit;
    if (write)
        bit = result == kSocketEndOfStream || result == kSocketIOError ? kThrowWriteEnd
              : result == kSocketTimedOut                              ? kThrowWriteTimeout
                                                                       : kThrowWriteOther;
    else
        bit = result == kSocketEndOfStream ? kThrowReadEnd : result == kSocketTimedOut ? kThrowReadTimeout : kThrowReadOther;
    if ((flags & bit) != 0)
        RaiseFailure(result);
    return done;
}

void CSocketRequest::ThrowException(int32_t code) const
{
    RaiseFailure(code);
}

void CSocketRequest::RaiseFailure(int32_t code) const
{
    if (std::uncaught_exceptions() != 0)
        return;
    if (controlAgent && (flags & kThrowDespiteAgent) == 0)
        controlAgent->ReportFailure(code, nullptr);
    else
        NPLThrow(code);
}
