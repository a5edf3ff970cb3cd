#include "sockets/core/CDataSocket.h"

#include "sockets/core/SocketResults.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/runtime/USRRuntime.h"

#include <typeinfo>

CDataSocket::CDataSocket(const CDataTraits& traits) : CDataTraits(traits)
{
    CDataSocket_StaticInits();
}

CDataSocket::~CDataSocket() = default;

void CDataSocket::GetSocketDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("Type:");
    buffer.AddString(USRFixTypeIDName(typeid(*this).name()));
    buffer.AddString(" ", 1);
    GetDataTraitsDescription(buffer);
    buffer.Add(32, "  Addr:%p", static_cast<const void*>(this));
}

void CDataSocket::DescribeWithPrefix(CRelayBuffer& buffer, const char* prefix) const
{
    buffer.AddString(prefix);
    GetSocketDescription(buffer);
    buffer.AddString("]", 1);
}

void CDataSocket::GetDescription(CRelayBuffer& buffer) const
{
    DescribeWithPrefix(buffer, "[Socket ");
}

void CDataSocket::ForwardBegin(const CSocketRequest&) {}

void CDataSocket::ForwardAcquired(const CSocketRequest&) {}

Int64 CDataSocket::ForwardPeek(const CSocketWriteRequest& peek)
{
    peek.SetResult(0, peek.requested, false);
    return peek.Emit();
}

void CDataSocket::ForwardEnd(const CSocketRequest&, Int64) {}

void CDataSocket::ForwardWillRethrow(const CSocketRequest&) {}
