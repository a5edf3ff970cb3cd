/*
 * Routes the public Write and Flush to the virtual DoWrite and DoFlush, whose base versions report
 * not implemented, so a derived socket must override both to take frames and flush.
 */
#include "sockets/core/CDataPushSocket.h"

#include "sockets/core/SocketResults.h"

void CDataPushSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[Push ");
}

Int64 CDataPushSocket::Write(const CSocketWriteRequest& request)
{
    return DoWrite(request);
}

int32_t CDataPushSocket::Flush(bool final)
{
    return DoFlush(final);
}

bool CDataPushSocket::ChangeDataDestination(const CCountedPtr<CDataPushSocket>&)
{
    return false;
}

Int64 CDataPushSocket::DoWrite(const CSocketWriteRequest& request)
{
    request.SetResult(kNPLResultNotImplemented, 0, false);
    return request.Emit();
}

int32_t CDataPushSocket::DoFlush(bool)
{
    return kNPLResultNotImplemented;
}
