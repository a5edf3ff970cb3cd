/*
 * Hands a write to the destinations one after the other and answers with the largest frame count
 * that one of them took. DoWrite first settles the running position, then deals with an empty
 * list, then walks the list by index. The list may change while a destination's Write runs, so the
 * walk reads the size and the slot again instead of keeping iterators. A nonzero result from a
 * destination ends the walk, and the destinations after it do not get that write.
 */
#include "sockets/adapters/CDataForkSocket.h"

#include "sockets/core/SocketResults.h"
#include "sockets/tags/CBitstreamTagManager.h"
#include "sockets/time/LXClock.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <algorithm>
#include <new>

namespace {

// Polling steps in LXDuration units, 1'000'000'000 to the second: 10 ms while the list is empty, 1
// ms while a slot holds null.
constexpr int64_t kNoDestinationWait = 10'000'000;
constexpr int64_t kEmptySlotWait = 1'000'000;

}  // namespace

CDataForkSocket::CDataForkSocket(const CDataTraits& traits, bool blockIfNone,
                                 const CCountedPtr<CBitstreamTagManager>& tagManager, Int64 position)
    : CDataPushSocket(traits), m_position(position), m_tagManager(tagManager), m_blockIfNone(blockIfNone)
{
}

CDataForkSocket::~CDataForkSocket() = default;

const CCountedPtr<CDataPushSocket>& CDataForkSocket::GetDest(int i) const
{
    // The result is a reference, so the null answer has to be a member that outlives the call.
    if (i < 0 || i >= GetDestCount())
        return m_emptyDestination;
    return m_destinations[static_cast<size_t>(i)];
}

void CDataForkSocket::AddDest(const CCountedPtr<CDataPushSocket>& destination)
{
    // Both checks come before the list is touched, so a throw leaves it as it was.
    if (!destination)
        NPLThrow(kNPLResultInvalidPointer);
    if (!destination->IsCompatibleWith(*this))
        NPLThrow(kSocketParameterError);
    try {
        // Room is made before the append: 16 slots at first, then double, so a full list of 16
        // grows to 32.
        if (m_destinations.size() == m_destinations.capacity())
            m_destinations.reserve(std::max<size_t>(16, 2 * m_destinations.size()));
        m_destinations.push_back(destination);
    } catch (const std::bad_alloc&) {
        // Nothing added.
    }
}

void CDataForkSocket::RemoveDest(const CCountedPtr<CDataPushSocket>& destination)
{
    const auto found = std::find(m_destinations.begin(), m_destinations.end(), destination);
    if (found != m_destinations.end())
        m_destinations.erase(found);
}

void CDataForkSocket::RemoveDest(int i)
{
    if (i >= 0 && i < GetDestCount())
        m_destinations.erase(m_destinations.begin() + i);
}

Int64 CDataForkSocket::DoWrite(const CSocketWriteRequest& w)
{
    if (w.position != kInt64Unknown && w.position != kInt64Default)
        m_position = w.position;

    while (m_destinations.empty()) {
        if (!m_blockIfNone) {
            w.SetResult(0, w.requested, false);
            return w.Emit();
        }
        if (!LXClock::InterruptibleSleep(w.deadline, w.controlAgent, LXDuration{kNoDestinationWait})) {
            w.SetResult(kSocketTimedOut, 0, false);
            return w.Emit();
        }
    }

    // The aux parameter is read as a destination only under this aux type. It serves for an
    // address comparison and is not dereferenced.
    const CDataPushSocket* only =
        w.auxType == CSocketRequest::kAuxForkDestination ? static_cast<const CDataPushSocket*>(w.auxParameter) : nullptr;
    Int64 largest = 0;
    for (int i = 0; i < GetDestCount();) {
        // The bound is tested again after each sleep because the list can shrink meanwhile.
        while (i < GetDestCount() && !m_destinations[static_cast<size_t>(i)]) {
            if (!LXClock::InterruptibleSleep(w.deadline, w.controlAgent, LXDuration{kEmptySlotWait})) {
                w.SetResult(kSocketTimedOut, 0, false);
                return w.Emit();
            }
        }
        if (i >= GetDestCount())
            break;
        // This counted copy keeps the destination alive if it removes itself from the list during
        // its own Write.
        const CCountedPtr<CDataPushSocket> destination = m_destinations[static_cast<size_t>(i)];
        if (only != nullptr && destination.get() != only) {
            ++i;
            continue;
        }

        CSidebandList clones;
        CSidebandList* bands = w.sidebandList;
        // The clones are made anew for each destination. A tag that cannot be cloned goes along as
        // the original, and without a tag manager the writer's own list is passed on.
        if (m_tagManager && w.sidebandList != nullptr) {
            for (const CSidebandListItem* node = w.sidebandList->GetHead(); node != nullptr; node = node->next.get()) {
                CSidebandElement element = node->element;
                if (element.data) {
                    CCountedPtr<CBitstreamTag> clone = m_tagManager->CloneTag(element.data);
                    if (clone)
                        element.data = clone;
                }
                clones.Insert(element);
            }
            bands = &clones;
        }

        const CSocketWriteRequest child(w, w.buffer, w.requested, bands, false);
        destination->Write(child);
        largest = std::max(largest, child.done);
        w.SetResult(child, 0, false);
        if (w.result != 0)
            break;
        // Step on only if the slot still holds the same destination. With [A, B, C], if B removes
        // itself at i = 1, C slides into slot 1 and i must stay 1, or C would miss the write.
        if (i < GetDestCount() && m_destinations[static_cast<size_t>(i)] == destination)
            ++i;
    }

    if (m_position != kInt64Unknown)
        m_position += largest;
    // The result is still pending if no destination was written to, for example when the aux
    // parameter names one that is not in the list. That counts as success with 0 frames.
    w.SetResult(w.result == kSocketResultPending ? 0 : w.result, largest, false);
    return w.Emit();
}

int32_t CDataForkSocket::DoFlush(bool final)
{
    for (size_t i = 0; i < m_destinations.size(); ++i)
        if (m_destinations[i])
            m_destinations[i]->Flush(final);
    return 0;
}

void CDataForkSocket::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[DataFork Dests:[");
    for (size_t i = 0; i < m_destinations.size(); ++i) {
        if (i != 0)
            buffer.AddString(", ");
        // A null slot prints nothing, but its separator stays.
        if (m_destinations[i])
            m_destinations[i]->GetDescription(buffer);
    }
    buffer.AddString("] BlockIfNone:");
    buffer.AddString(m_blockIfNone ? "true" : "false");
    buffer.Add(64, " Pos:%lld", static_cast<long long>(m_position));
    buffer.AddString("]");
}
