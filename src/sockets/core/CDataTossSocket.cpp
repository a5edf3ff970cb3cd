#include "sockets/core/CDataTossSocket.h"

Int64 CDataTossSocket::DoWrite(const CSocketWriteRequest& request)
{
    request.SetResult(0, request.requested, false);
    return request.Emit();
}
