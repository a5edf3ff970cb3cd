/*
 * Books a batch on the shared account before emitting it. The weighted amount goes first, then the
 * markers found in the side bands, and last the request is given its result and emitted. The
 * account is the only state the hook changes besides the request, so several sockets can add to
 * one balance, and weights of opposite sign let one socket take off what another has added.
 */
#include "socket-templates/meters/TBalanceMeterSocket.h"

#include "sockets/balance/CAtomicBalanceAccount.h"
#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/pump/CDataForwardPumpSocket.h"
#include "sockets/pump/CSoundForwardPumpSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPushSocket.h"

#include "portable-core/runtime/NPLResult.h"

namespace {

// Lets the initialiser list reject a null account, so that ForwardPeek can use m_account without
// testing it.
const CCountedPtr<CAtomicBalanceAccount>& Required(const CCountedPtr<CAtomicBalanceAccount>& account)
{
    if (!account)
        NPLThrow(kNPLResultInvalidPointer);
    return account;
}

}  // namespace

template <class Base>
TBalanceMeterSocket<Base>::TBalanceMeterSocket(const TSocketTemplateTarget<Base>& target,
                                               const CCountedPtr<CAtomicBalanceAccount>& account, int markerScale,
                                               int frameWeight, int sidebandWeight)
    : Base(target), m_account(Required(account)), m_frameWeight(frameWeight), m_sidebandWeight(sidebandWeight),
      m_markerScale(markerScale)
{
}

template <class Base>
TBalanceMeterSocket<Base>::~TBalanceMeterSocket() = default;

template <class Base>
Int64 TBalanceMeterSocket<Base>::ForwardPeek(const CSocketWriteRequest& request)
{
    const CSidebandList* bands = request.sidebandList;
    // Signed 32-bit amounts, computed without overflow and wrapped as the account's counters do.
    uint32_t amount = static_cast<uint32_t>(request.requested) * static_cast<uint32_t>(m_frameWeight);
    // A batch without a side band list is booked by its frames alone.
    if (m_sidebandWeight != 0 && bands != nullptr)
        amount += static_cast<uint32_t>(bands->GetCount()) * static_cast<uint32_t>(m_sidebandWeight);
    // Unsigned arithmetic makes negative weights work: 480 frames at weight -1 wrap to 2^32 - 480,
    // which the cast turns back into -480. A zero amount does not touch the account.
    if (amount != 0)
        m_account->AddToBalance(static_cast<int32_t>(amount));
    if (m_markerScale != 0 && bands != nullptr) {
        const int32_t count = bands->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            const CSidebandElement element = (*bands)[i];
            if (!element.data)
                continue;
            int id = -1;
            // Any non-zero marker value becomes 1, so BeginMarker receives exactly m_markerScale:
            // a scale of 3 passes 3. Elements with value 0 are not markers for this socket.
            const int value = element.data->GetMarkerValue(id) ? 1 : 0;
            if (value > 0) {
                if (m_markerScale > 0)
                    m_account->BeginMarker(id, static_cast<int>(static_cast<uint32_t>(m_markerScale) *
                                                                static_cast<uint32_t>(value)));
                else
                    m_account->EndMarker(id);
            }
        }
    }
    // The amount booked above is the requested count; it is not corrected by what Emit returns.
    request.SetResult(0, request.requested, false);
    return request.Emit();
}

// The member definitions live in this source file, so a further Base needs its own instantiation
// line here.
template class TBalanceMeterSocket<CDataForwardPullSocket>;
template class TBalanceMeterSocket<CDataForwardPushSocket>;
template class TBalanceMeterSocket<CDataForwardPumpSocket>;
template class TBalanceMeterSocket<CSoundForwardPullSocket>;
template class TBalanceMeterSocket<CSoundForwardPushSocket>;
template class TBalanceMeterSocket<CSoundForwardPumpSocket>;
