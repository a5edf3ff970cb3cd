/*
 * Fills a request by repeating two steps: fetch a packet through Base::DoRead when the held one is
 * used up, then copy as many frames as both the packet and the request allow. m_packetRead and
 * m_packetFill outlive the call, so a request may end inside a packet and the next one goes on
 * there. With packets of 512, a request for 700 takes 512 and 188 frames and leaves 324.
 */
#include "socket-templates/adapters/TPacketAdapterSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/data/CFrameOps.h"
#include "sockets/sound/CSoundForwardPullSocket.h"

#include <algorithm>

namespace {

Int64 CheckedPacketSize(Int64 packetFrames)
{
    // Smaller packets would never deliver a frame.
    if (packetFrames < 1)
        NPLThrow(kSocketParameterError);
    return packetFrames;
}

}  // namespace

template <class Base>
TPacketAdapterSocket<Base>::TPacketAdapterSocket(const TSocketTemplateTarget<Base>& target, Int64 packetFrames,
                                                 Int64 sourcePosition)
    : Base(target), m_sourcePosition(sourcePosition),
      m_packetBuffer(Base::GetDataTraits(), CheckedPacketSize(packetFrames), false)
{
}

template <class Base>
TPacketAdapterSocket<Base>::~TPacketAdapterSocket() = default;

template <class Base>
Int64 TPacketAdapterSocket<Base>::DoRead(const CSocketReadRequest& request)
{
    // An explicit position only renumbers what the caller receives; the held packet and the source
    // position stay as they are.
    if (request.position != kInt64Unknown && request.position != kInt64Default)
        m_callerPosition = request.position;
    if (request.sidebandList != nullptr)
        request.sidebandList->Empty();
    Int64 delivered = 0;
    CFrameOps* ops = request.buffer.traits.GetFrameOps();
    while (delivered < request.requested) {
        if (m_packetRead >= m_packetFill) {
            m_packetRead = m_packetFill = 0;
            m_packetSidebands.Empty();
            CSocketReadRequest packet(request, m_packetBuffer.GetPointer(), m_packetBuffer.GetCount(),
                                            &m_packetSidebands, false);
            packet.position = m_sourcePosition;
            if (request.auxType == kAuxPacketParameter) {
                packet.auxType = request.auxType;
                packet.auxParameter = request.auxParameter;
            }
            // The clamp turns a negative return into an empty packet and keeps the fill within the
            // buffer.
            m_packetFill = std::clamp<Int64>(Base::DoRead(packet), 0, m_packetBuffer.GetCount());
            // Bands are made relative to the packet before the position advances: one at 1030 in a
            // packet read at 1024 becomes 6. The advance uses the frames received, so a short
            // packet leaves no gap.
            if (m_sourcePosition != kInt64Unknown) {
                m_packetSidebands.TranslatePositions(-m_sourcePosition, 1.0);
                m_sourcePosition += m_packetFill;
            }
            if (packet.result == kSocketCompletedPartially) {
                if (m_packetFill == 0) {
                    // An empty partial packet: reading again at once could spin for ever.
                    request.SetResult(packet, 0, false);
                    break;
                }
            } else if (request.SetResult(packet, 0, false) < 0) {
                // Frames that came with a failing packet stay held, and the next call starts with
                // them.
                break;
            }
        }
        const Int64 k = std::min(m_packetFill - m_packetRead, request.requested - delivered);
        ops->Copy(request.buffer.Advanced(delivered), m_packetBuffer.GetPointer().Advanced(m_packetRead), k);
        if (request.sidebandList != nullptr && !m_packetSidebands.IsEmpty()) {
            CSidebandList bands = m_packetSidebands.CopySegment(m_packetRead, m_packetRead + k);
            // Packet frame 100 delivered as caller frame 5000 shifts its bands by 4900. This must
            // happen before the counters below move.
            bands.TranslatePositions(m_callerPosition - m_packetRead, 1.0);
            *request.sidebandList << bands;
        }
        m_callerPosition += k;
        m_packetRead += k;
        delivered += k;
    }
    request.SetResult(0, delivered, false);
    return request.Emit();
}

template class TPacketAdapterSocket<CDataForwardPullSocket>;
template class TPacketAdapterSocket<CSoundForwardPullSocket>;
