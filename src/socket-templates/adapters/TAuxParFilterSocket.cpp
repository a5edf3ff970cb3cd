/*
 * Decides write by write whether a request reaches the destination: one that matches goes
 * unchanged to the base's DoWrite, any other has its result set here and is emitted without the
 * base being called. No state is kept between writes.
 */
#include "socket-templates/adapters/TAuxParFilterSocket.h"

#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/sound/CSoundForwardPushSocket.h"

template <class Base>
TAuxParFilterSocket<Base>::TAuxParFilterSocket(const TSocketTemplateTarget<Base>& target,
                                               const CSocketRequest::AuxParType& auxParKind, void* auxParValue,
                                               bool refuseOthers)
    : Base(target), m_auxParKind(auxParKind), m_auxParValue(auxParValue), m_refuseOthers(refuseOthers)
{
}

template <class Base>
TAuxParFilterSocket<Base>::~TAuxParFilterSocket() = default;

template <class Base>
Int64 TAuxParFilterSocket<Base>::DoWrite(const CSocketWriteRequest& request)
{
    // Kind and value must both match; the value is compared as a pointer, so an equal object at
    // another address does not match.
    if (request.auxType == m_auxParKind && request.auxParameter == m_auxParValue)
        return Base::DoWrite(request);
    if (m_refuseOthers)
        request.SetResult(kSocketParameterError, -1, false);
    else
        request.SetResult(0, request.requested, false);
    return request.Emit();
}

template class TAuxParFilterSocket<CDataForwardPushSocket>;
template class TAuxParFilterSocket<CSoundForwardPushSocket>;
