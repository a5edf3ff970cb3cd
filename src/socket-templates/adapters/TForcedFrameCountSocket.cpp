/*
 * Shifts a read into the source's position scale and shifts the side bands back, keeping no state
 * of its own between reads. With an offset of 100, a read at 20 asks the source for 120, and a
 * side band the source places at 125 comes back at 25.
 */
#include "socket-templates/adapters/TForcedFrameCountSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"

template <class Base>
TForcedFrameCountSocket<Base>::TForcedFrameCountSocket(const TSocketTemplateTarget<Base>& target,
                                                       Int64 forcedFrameCount, Int64 positionOffset)
    : Base(target), m_forcedFrameCount(forcedFrameCount), m_positionOffset(positionOffset)
{
}

template <class Base>
TForcedFrameCountSocket<Base>::~TForcedFrameCountSocket() = default;

template <class Base>
Int64 TForcedFrameCountSocket<Base>::DoRead(const CSocketReadRequest& request)
{
    const CSocketReadRequest derived(request, request.buffer, request.requested, request.sidebandList, false);
    // An unknown position stays unknown; adding the offset would turn the marker into an ordinary
    // number.
    derived.position = request.position == kInt64Unknown ? kInt64Unknown : request.position + m_positionOffset;
    const Int64 n = Base::DoRead(derived);
    if (request.sidebandList != nullptr)
        request.sidebandList->TranslatePositions(-m_positionOffset, 1.0);
    // The source's result is taken over first, then the frame count is set.
    request.SetResult(derived, 0, false);
    request.SetResult(0, n, false);
    return request.Emit();
}

template class TForcedFrameCountSocket<CDataForwardPullSocket>;
template class TForcedFrameCountSocket<CSoundForwardPullSocket>;
