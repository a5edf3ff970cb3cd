// Side bands in position order. Insert places an element after every element of lower or equal
// position (equal positions keep their insertion order; appending in order costs one
// comparison). Copies share tags. The cursor is where the next sequential read or write begins.
//
// Operations that change positions in place (TranslatePositions, ChangeElementAtIndex) do not
// re-sort. Lists that receive elements (<<, InsertSegment, WriteRandom) must not be the source.
//
// Threads: not synchronised; one list belongs to one request, socket or buffer at a time.
#pragma once

#include "sockets/sideband/CSidebandListItem.h"

class CSidebandList {
public:
    CSidebandList() = default;
    explicit CSidebandList(const CSidebandElement& element);
    // Copies the elements; the cursor starts at 0.
    CSidebandList(const CSidebandList& other);
    CSidebandList(CSidebandList&& other) noexcept;
    // Replaces the elements; the cursor keeps its value.
    CSidebandList& operator=(const CSidebandList& other);
    CSidebandList& operator=(CSidebandList&& other) noexcept;
    ~CSidebandList();

    void Insert(const CSidebandElement& element);
    // Releases every element; the cursor keeps its value.
    void Empty();
    CSidebandList& operator<<(const CSidebandList& other);

    int32_t GetCount() const { return m_count; }
    Int64 GetCursor() const { return m_cursor; }
    void SetCursor(Int64 position) { m_cursor = position; }
    bool IsEmpty() const { return m_count == 0; }

    // The element at index, or the empty element outside 0 .. count - 1.
    CSidebandElement operator[](int index) const;
    // Overwrites the element at index (order is not restored); false for a bad index.
    bool ChangeElementAtIndex(int index, const CSidebandElement& element);
    // Releases the leading elements whose position is below position.
    void FlushTill(const Int64& position);
    // The last element at or before position / the first at or after it; else the empty one.
    CSidebandElement LastAtOrBeforePos(Int64 position) const;
    CSidebandElement FirstAtOrAfterPos(Int64 position) const;

    // The elements with from <= position < to, in order, in a new list.
    CSidebandList CopySegment(const Int64& from, const Int64& to) const;
    void InsertSegment(const CSidebandList& other, const Int64& from, const Int64& to);
    void KeepOnlySegment(const Int64& from, const Int64& to);
    // Moves the leading elements with position below the given one into a new list.
    CSidebandList CutInitialSegment(Int64 position);

    // Sequential and random access; each returns count. A position of kInt64Unknown means the
    // cursor; the cursor ends after the segment.
    Int64 CutSequential(CSidebandList& out, Int64 count);
    Int64 ReadSequential(CSidebandList& out, Int64 count);
    Int64 ReadRandom(CSidebandList& out, Int64 count, Int64 position);
    void WriteRandom(const CSidebandList& source, Int64 count, Int64 position);

    // p becomes trunc(p * factor) + offset / trunc(p * factor + offset), for every element.
    // A negative factor throws 0x8C000004 before anything changes.
    void TranslatePositions(Int64 offset, double factor);
    void TranslatePositions(double offset, double factor);

    // "[0:[Pos:3] 1:[Pos:5]]".
    void GetDescription(CRelayBuffer& buffer) const;

    const CSidebandListItem* GetHead() const { return m_head.get(); }

private:
    void ReleaseHead();
    void ReleaseTail();
    // Replaces this list's elements by other's chain (moved, not copied).
    void TakeChain(CSidebandList& other);
    void InsertRange(const CSidebandListItem* first, const Int64& from, const Int64& to);

    CCountedPtr<CSidebandListItem> m_head;
    CSidebandListItem* m_tail = nullptr;
    int32_t m_count = 0;
    Int64 m_cursor = 0;
};
