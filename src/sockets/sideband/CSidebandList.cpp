/*
 * Keeps side-band elements in a doubly linked list sorted by position, with equal positions in
 * order of insertion. Counted next links own the nodes, while the tail and previous links only
 * point back. Copying operations go through Insert and make new nodes; moves and cuts hand over
 * existing nodes by relinking the chain. The sequential and random calls work on half-open
 * position ranges and share a cursor that each of them leaves at the end of its range.
 */
#include "sockets/sideband/CSidebandList.h"

#include "sockets/core/SocketResults.h"
#include "sockets/time/CTimeValue.h"

#include "portable-core/relay/CRelayBuffer.h"

CSidebandList::CSidebandList(const CSidebandElement& element)
{
    Insert(element);
}

CSidebandList::CSidebandList(const CSidebandList& other)
{
    try {
        for (const CSidebandListItem* node = other.m_head.get(); node != nullptr; node = node->next.get())
            Insert(node->element);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the nodes are unlinked one
        // by one here.
        Empty();
        throw;
    }
}

CSidebandList::CSidebandList(CSidebandList&& other) noexcept
    : m_head(other.m_head), m_tail(other.m_tail), m_count(other.m_count), m_cursor(other.m_cursor)
{
    other.m_head.reset();
    other.m_tail = nullptr;
    other.m_count = 0;
}

CSidebandList& CSidebandList::operator=(const CSidebandList& other)
{
    if (&other == this)
        return *this;
    Empty();
    for (const CSidebandListItem* node = other.m_head.get(); node != nullptr; node = node->next.get())
        Insert(node->element);
    return *this;
}

// Takes over the nodes only; this list's cursor stays where it was.
CSidebandList& CSidebandList::operator=(CSidebandList&& other) noexcept
{
    if (&other != this)
        TakeChain(other);
    return *this;
}

CSidebandList::~CSidebandList()
{
    Empty();
}

// Places the element after any with the same position. In a list 10, 20, 20, a new 20 goes last, a
// 5 becomes the head, and a 15 walks back from the tail to land after 10.
void CSidebandList::Insert(const CSidebandElement& element)
{
    CCountedPtr<CSidebandListItem> holder(new CSidebandListItem(element));
    CSidebandListItem* node = holder.get();
    if (!m_head) {
        m_head = holder;
        m_tail = node;
    } else if (element.position < m_head->element.position) {
        node->next = m_head;
        m_head->previous = node;
        m_head = holder;
    } else {
        // From the tail: in-order appends stop at the first comparison.
        CSidebandListItem* at = m_tail;
        // Cannot run past the head, whose position is known here to be no greater than the new
        // one.
        while (at->element.position > element.position)
            at = at->previous;
        node->previous = at;
        // The new node must hold the rest of the chain before at->next is overwritten, or that
        // chain would lose its owner.
        node->next = at->next;
        if (node->next)
            node->next->previous = node;
        else
            m_tail = node;
        at->next = holder;
    }
    ++m_count;
}

// The list must not be empty. The local reference keeps the old head alive while its next link is
// read and cleared.
void CSidebandList::ReleaseHead()
{
    CCountedPtr<CSidebandListItem> old = m_head;
    m_head = old->next;
    if (m_head)
        m_head->previous = nullptr;
    else
        m_tail = nullptr;
    old->next.reset();  // one node at a time: long lists never recurse
    --m_count;
}

// The list must not be empty. The last node is owned by its predecessor's next link, or by m_head
// when it is the only one.
void CSidebandList::ReleaseTail()
{
    CSidebandListItem* previous = m_tail->previous;
    if (previous == nullptr) {
        m_head.reset();
        m_tail = nullptr;
    } else {
        m_tail = previous;
        previous->next.reset();
    }
    --m_count;
}

void CSidebandList::Empty()
{
    while (m_head)
        ReleaseHead();
    m_tail = nullptr;
    m_count = 0;
}

// other must be a different list, since this one is emptied first. Cursors are not exchanged.
void CSidebandList::TakeChain(CSidebandList& other)
{
    Empty();
    m_head = other.m_head;
    m_tail = other.m_tail;
    m_count = other.m_count;
    other.m_head.reset();
    other.m_tail = nullptr;
    other.m_count = 0;
}

CSidebandList& CSidebandList::operator<<(const CSidebandList& other)
{
    // Inserting from the list being walked would never end: each copy lands after its equals,
    // ahead of the walk. A snapshot is read instead.
    if (&other == this) {
        const CSidebandList copy(other);
        return *this << copy;
    }
    for (const CSidebandListItem* node = other.m_head.get(); node != nullptr; node = node->next.get())
        Insert(node->element);
    return *this;
}

CSidebandElement CSidebandList::operator[](int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    const CSidebandListItem* node = m_head.get();
    for (int i = 0; i < index; ++i)
        node = node->next.get();
    return node->element;
}

// The node is not moved to match a new position, so the caller must pass one that fits between the
// neighbours.
bool CSidebandList::ChangeElementAtIndex(int index, const CSidebandElement& element)
{
    if (index < 0 || index >= m_count)
        return false;
    CSidebandListItem* node = m_head.get();
    for (int i = 0; i < index; ++i)
        node = node->next.get();
    node->element = element;
    return true;
}

// An element exactly at position stays.
void CSidebandList::FlushTill(const Int64& position)
{
    while (m_head && m_head->element.position < position)
        ReleaseHead();
}

// Among equal positions the last one wins, while FirstAtOrAfterPos returns the first. The walk
// stops at the first later position, which relies on the sorted order.
CSidebandElement CSidebandList::LastAtOrBeforePos(Int64 position) const
{
    const CSidebandListItem* found = nullptr;
    for (const CSidebandListItem* node = m_head.get(); node != nullptr && node->element.position <= position;
         node = node->next.get())
        found = node;
    return found != nullptr ? found->element : CSidebandElement();
}

CSidebandElement CSidebandList::FirstAtOrAfterPos(Int64 position) const
{
    for (const CSidebandListItem* node = m_head.get(); node != nullptr; node = node->next.get())
        if (node->element.position >= position)
            return node->element;
    return {};
}

// Copies from <= position < to, walking forwards so that equal positions keep their order and
// follow those already in this list.
void CSidebandList::InsertRange(const CSidebandListItem* first, const Int64& from, const Int64& to)
{
    for (const CSidebandListItem* node = first; node != nullptr && node->element.position < to; node = node->next.get())
        if (node->element.position >= from)
            Insert(node->element);
}

CSidebandList CSidebandList::CopySegment(const Int64& from, const Int64& to) const
{
    CSidebandList segment;
    if (!m_head || from >= to)
        return segment;
    // Scan from the nearer end. Backwards only finds the first element of the segment, and
    // the copy then runs forwards, so equal positions keep their order.
    const __int128 fromHead = static_cast<__int128>(from) - m_head->element.position;
    const __int128 toTail = static_cast<__int128>(m_tail->element.position) - to;
    const CSidebandListItem* first = m_head.get();
    // With head 0, tail 1000 and the segment 900 to 950, the distances are 900 and 50, so the scan
    // starts at the tail. A segment reaching past the tail counts as distance 0.
    if (fromHead > (toTail > 0 ? toTail : 0)) {
        const CSidebandListItem* node = m_tail;
        // Stays null when no element lies at or after from, and nothing is copied.
        first = nullptr;
        while (node != nullptr && node->element.position >= from) {
            first = node;
            node = node->previous;
        }
    }
    segment.InsertRange(first, from, to);
    return segment;
}

void CSidebandList::InsertSegment(const CSidebandList& other, const Int64& from, const Int64& to)
{
    if (&other == this) {
        const CSidebandList copy(other);
        InsertSegment(copy, from, to);
        return;
    }
    InsertRange(other.m_head.get(), from, to);
}

// What remains satisfies from <= position < to, so the list ends up empty when from >= to.
void CSidebandList::KeepOnlySegment(const Int64& from, const Int64& to)
{
    FlushTill(from);
    while (m_tail != nullptr && m_tail->element.position >= to)
        ReleaseTail();
}

// Moves the elements before position into the returned list without copying nodes. Cutting 10, 20,
// 30 at 20 returns 10 and leaves 20, 30.
CSidebandList CSidebandList::CutInitialSegment(Int64 position)
{
    CSidebandList cut;
    if (!m_head || m_head->element.position >= position)
        return cut;
    if (m_tail->element.position < position) {
        cut.TakeChain(*this);
        return cut;
    }
    CSidebandListItem* node = m_head.get();
    int32_t moved = 0;
    // The tail is at or after position here, so the loop stops on a real node; the head is before
    // it, so that node has a predecessor.
    while (node->element.position < position) {
        node = node->next.get();
        ++moved;
    }
    CSidebandListItem* lastCut = node->previous;
    // Takes a reference to the remaining chain before lastCut lets go of it; otherwise those nodes
    // would be released.
    CCountedPtr<CSidebandListItem> rest = lastCut->next;
    lastCut->next.reset();
    rest->previous = nullptr;
    cut.m_head = m_head;
    cut.m_tail = lastCut;
    cut.m_count = moved;
    m_head = rest;
    m_count -= moved;
    return cut;
}

// Advances the cursor first, then removes everything before it, leftovers from before the old
// cursor included. From cursor 100 with count 50, all elements below 150 move to out, replacing
// its contents. The result is count even when nothing was found.
Int64 CSidebandList::CutSequential(CSidebandList& out, Int64 count)
{
    m_cursor += count;
    CSidebandList cut = CutInitialSegment(m_cursor);
    out.TakeChain(cut);
    return count;
}

// Unlike CutSequential, copies only the range from the cursor on and leaves this list's elements
// in place.
Int64 CSidebandList::ReadSequential(CSidebandList& out, Int64 count)
{
    CSidebandList segment = CopySegment(m_cursor, m_cursor + count);
    out.TakeChain(segment);
    m_cursor += count;
    return count;
}

Int64 CSidebandList::ReadRandom(CSidebandList& out, Int64 count, Int64 position)
{
    if (position == kInt64Unknown)
        position = m_cursor;
    CSidebandList segment = CopySegment(position, position + count);
    out.TakeChain(segment);
    m_cursor = position + count;
    return count;
}

// Adds to the elements already in the range rather than replacing them. Source positions are taken
// as they are, not shifted by position.
void CSidebandList::WriteRandom(const CSidebandList& source, Int64 count, Int64 position)
{
    if (position == kInt64Unknown)
        position = m_cursor;
    InsertSegment(source, position, position + count);
    m_cursor = position + count;
}

void CSidebandList::TranslatePositions(Int64 offset, double factor)
{
    // A negative factor would reverse the sorted order; it is refused before any position changes.
    if (factor < 0)
        NPLThrow(kSocketParameterError);
    for (CSidebandListItem* node = m_head.get(); node != nullptr; node = node->next.get()) {
        Int64& p = node->element.position;
        p = TimeMath::Add(TimeMath::Trunc(static_cast<double>(p) * factor), offset);
    }
}

void CSidebandList::TranslatePositions(double offset, double factor)
{
    if (factor < 0)
        NPLThrow(kSocketParameterError);
    for (CSidebandListItem* node = m_head.get(); node != nullptr; node = node->next.get()) {
        Int64& p = node->element.position;
        // The offset joins before truncation, so its fraction counts: position 5 with factor 0.5
        // and offset 0.5 becomes 3.
        p = TimeMath::Trunc(static_cast<double>(p) * factor + offset);
    }
}

// Numbers the elements from 0, for example "[0:[Pos:12] 1:[Pos:20 Band:2]]"; an empty list gives
// "[]".
void CSidebandList::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[", 1);
    int index = 0;
    for (const CSidebandListItem* node = m_head.get(); node != nullptr; node = node->next.get(), ++index) {
        if (index > 0)
            buffer.AddString(" ", 1);
        buffer.Add(16, "%d:", index);
        node->element.GetDescription(buffer);
    }
    buffer.AddString("]", 1);
}
