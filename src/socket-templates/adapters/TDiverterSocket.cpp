/*
 * Ties a second push socket to a forwarding chain: the constructor accepts it only if its format
 * equals the chain's, and ForwardPeek then writes batches to it without checking the format again.
 */
#include "socket-templates/adapters/TDiverterSocket.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/pump/CDataForwardPumpSocket.h"
#include "sockets/pump/CSoundForwardPumpSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPushSocket.h"

#include <type_traits>

template <class Base>
TDiverterSocket<Base>::TDiverterSocket(const TSocketTemplateTarget<Base>& target, const Diversion& diversion)
    : Base(target), m_diversion(diversion)
{
    // This comes first because the comparison below dereferences the diversion.
    if (!m_diversion)
        NPLThrow(kNPLResultInvalidPointer);
    bool matches;
    // Sound sockets are compared by their sound format, the rest by their frame layout; the choice
    // is made at compile time, since only sound bases have the sound traits.
    if constexpr (std::is_base_of_v<CSoundTraits, Base>) {
        const CSoundTraits& own = *this;
        const CSoundTraits& other = *m_diversion;
        matches = own.GetSampleType() == other.GetSampleType() && own.GetChannels() == other.GetChannels() &&
                  own.GetSampleRate() == other.GetSampleRate();
    } else {
        const CDataTraits& own = Base::GetDataTraits();
        const CDataTraits& other = m_diversion->GetDataTraits();
        // Equal frame size is enough only when both sides are raw. If either is not, both must use
        // the same frame operations object, compared by pointer.
        matches = own.GetFrameSize() == other.GetFrameSize() &&
                  ((own.IsRaw() && other.IsRaw()) || own.GetFrameOps() == other.GetFrameOps());
    }
    if (!matches)
        NPLThrow(kSocketParameterError);
}

template <class Base>
TDiverterSocket<Base>::~TDiverterSocket() = default;

template <class Base>
Int64 TDiverterSocket<Base>::ForwardPeek(const CSocketWriteRequest& request)
{
    // The request itself is passed on, not a derived copy.
    return m_diversion->Write(request);
}

template class TDiverterSocket<CDataForwardPullSocket>;
template class TDiverterSocket<CDataForwardPushSocket>;
template class TDiverterSocket<CDataForwardPumpSocket>;
template class TDiverterSocket<CSoundForwardPullSocket>;
template class TDiverterSocket<CSoundForwardPushSocket>;
template class TDiverterSocket<CSoundForwardPumpSocket>;
