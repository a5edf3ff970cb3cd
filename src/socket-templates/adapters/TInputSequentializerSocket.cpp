/*
 * Serves each request with forward reads of the source, using m_nextPosition as the stream
 * position of the next frame the source will deliver. DoRead rejects a position behind it, skips
 * ahead when the position lies beyond it, and then reads for the caller. Each inner read moves
 * m_nextPosition by the frames really obtained and has its result merged into the caller's
 * request; the frame count is set last.
 */
#include "socket-templates/adapters/TInputSequentializerSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/data/CFrameOps.h"
#include "sockets/sound/CSoundForwardPullSocket.h"

#include <algorithm>

template <class Base>
TInputSequentializerSocket<Base>::TInputSequentializerSocket(const TSocketTemplateTarget<Base>& target,
                                                             Int64 nextPosition, bool positional)
    : Base(target), m_nextPosition(nextPosition), m_positional(positional)
{
}

template <class Base>
TInputSequentializerSocket<Base>::~TInputSequentializerSocket() = default;

template <class Base>
Int64 TInputSequentializerSocket<Base>::DoRead(const CSocketReadRequest& request)
{
    Int64 n = 0;
    if (request.requested > 0) {
        const auto& source = Base::GetTargetSocket();
        if (!source) {
            request.SetResult(kSocketStateError, 0, false);
            return request.Emit();
        }
        // Both special values mean reading on from where the source stands, so neither position
        // check applies to them.
        const bool explicitPosition = request.position != kInt64Unknown && request.position != kInt64Default;
        if (explicitPosition && request.position < m_nextPosition) {
            request.SetResult(kSocketIOError, 0, false);
            return request.Emit();
        }
        if (explicitPosition && request.position > m_nextPosition) {
            // Skip forward through the caller's buffer.
            Int64 largest = 0;
            while (m_nextPosition < request.position) {
                // With m_nextPosition at 100, a request for 40 frames at 190 skips chunks of 40,
                // 40 and 10 frames.
                const Int64 chunk = std::min(request.position - m_nextPosition, request.requested);
                CSidebandList discarded;
                const CSocketReadRequest skip(request, request.buffer, chunk, &discarded, false);
                skip.position = m_positional ? m_nextPosition : kInt64Unknown;
                const Int64 got = std::max<Int64>(0, source->Read(skip));
                m_nextPosition += got;
                // Every chunk is read to the start of the buffer, so the longest one tells how
                // much has to be cleared.
                largest = std::max(largest, std::min(got, chunk));
                // A short chunk ends the request even without an error, because the requested
                // position was not reached. An error from the source is kept; otherwise the result
                // becomes end of stream.
                if (request.SetResult(skip, 0, false) < 0 || got < chunk) {
                    if (request.result >= 0)
                        request.SetResult(kSocketEndOfStream, 0, false);
                    request.done = 0;
                    return request.Emit();
                }
            }
            request.buffer.traits.GetFrameOps()->Clear(request.buffer, largest);
        }
        const Int64 before = m_nextPosition;
        const CSocketReadRequest read(request, request.buffer, request.requested, request.sidebandList, false);
        read.position = m_positional ? m_nextPosition : kInt64Unknown;
        n = std::max<Int64>(0, source->Read(read));
        // The shift needs the position from before this read: a band at 5 in a read that began at
        // 1000 moves to 1005.
        if (!m_positional && request.sidebandList != nullptr)
            request.sidebandList->TranslatePositions(before, 1.0);
        m_nextPosition += n;
        request.SetResult(read, 0, false);
    }
    request.SetResult(0, n, false);
    return request.Emit();
}

template class TInputSequentializerSocket<CDataForwardPullSocket>;
template class TInputSequentializerSocket<CSoundForwardPullSocket>;
