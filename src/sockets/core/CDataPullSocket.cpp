/*
 * Supplies the public face of pull sockets and passes the real work to virtual methods. Read and
 * GetFrameCount lead to DoRead and DoGetFrameCount, which a derived class overrides. PumpDataTo
 * moves a whole stream by building a pump with MakePump and running it on the caller's request.
 */
#include "sockets/core/CDataPullSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/pump/CDataPumpSocket.h"

#include "portable-core/runtime/SafeVar.h"

void CDataPullSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[Pull ");
}

Int64 CDataPullSocket::Read(const CSocketReadRequest& request)
{
    // Emptied before the virtual call, so a DoRead can append bands without finding those of an
    // earlier read.
    if (request.sidebandList != nullptr)
        request.sidebandList->Empty();
    return DoRead(request);
}

Int64 CDataPullSocket::GetFrameCount() const
{
    return DoGetFrameCount();
}

bool CDataPullSocket::ChangeDataSource(const CCountedPtr<CDataPullSocket>&)
{
    return false;
}

CCountedPtr<CDataPumpSocket> CDataPullSocket::MakePump(const CCountedPtr<CDataPushSocket>& destination,
                                                       Int64 iterationSize, Progress* progress, bool clearAfterWrite,
                                                       const char* name, bool)
{
    SafeVarCreateSpec<CDataPumpSocket> spec;
    SafeVarCreate(spec, CCountedPtr<CDataPullSocket>(this), destination, iterationSize, progress, clearAfterWrite,
                  name);
    return spec.object;  // null on failure; the code is dropped
}

Int64 CDataPullSocket::PumpDataTo(const CCountedPtr<CDataPushSocket>& destination, const CSocketRequest& request,
                                  Int64 startPosition, Int64 iterationSize, Progress* progress, bool clearAfterWrite,
                                  const char* name)
{
    // MakePump is virtual, so a derived class's own pump is used here too. The local pointer holds
    // the pump until Run returns.
    const CCountedPtr<CDataPumpSocket> pump = MakePump(destination, iterationSize, progress, clearAfterWrite, name, false);
    if (!pump) {
        request.SetResult(kSocketStateError, 0, false);
        return request.Emit();
    }
    return pump->Run(request, startPosition);
}

Int64 CDataPullSocket::DoRead(const CSocketReadRequest& request)
{
    request.SetResult(kNPLResultNotImplemented, 0, false);
    return request.Emit();
}

Int64 CDataPullSocket::DoGetFrameCount() const
{
    return kInt64Unknown;
}
