#include "sockets/core/CDataZeroPullSocket.h"

#include "sockets/data/CFrameOps.h"

Int64 CDataZeroPullSocket::DoRead(const CSocketReadRequest& request)
{
    CFrameOps* ops = request.buffer.traits.GetFrameOps();
    if (request.buffer.address != nullptr && request.requested > 0 && ops != nullptr)
        ops->Clear(request.buffer, request.requested);
    request.SetResult(0, request.requested, false);
    return request.Emit();
}
