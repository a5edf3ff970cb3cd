/*
 * Presents several sources as one stream, end to end in list order. Each entry stores the start
 * and length of its source in the joined stream, and lookups and reads rely on these stored
 * numbers. UpdateCounts, AddDataSource and RemoveSource work on a copy of the list and swap it in
 * after Count succeeds, so a throw leaves list and total as they were. A read finds the entry at
 * the running position and walks on from there.
 */
#include "sockets/adapters/CSerialJoinDataPullSocket.h"

#include "sockets/core/SocketResults.h"

#include <algorithm>

Int64 CSerialJoinDataPullSocket::Count(std::vector<Entry>& entries)
{
    // The lengths are collected first, so a negative one throws before an entry is changed.
    std::vector<Int64> lengths;
    lengths.reserve(entries.size());
    for (const Entry& entry : entries) {
        const Int64 length = entry.source->GetFrameCount();
        if (length < 0)
            NPLThrow(kSocketParameterError);
        lengths.push_back(length);
    }
    Int64 total = 0;
    // Lengths 3, 0 and 5 give the starts 0, 3 and 3 and a total of 8.
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].start = total;
        entries[i].length = lengths[i];
        total += lengths[i];
    }
    return total;
}

void CSerialJoinDataPullSocket::UpdateCounts()
{
    // Stored lengths do not follow a source that grows or shrinks; this call asks the sources
    // again.
    std::vector<Entry> entries = m_entries;
    const Int64 total = Count(entries);
    m_entries.swap(entries);
    m_total = total;
}

const CCountedPtr<CDataPullSocket>& CSerialJoinDataPullSocket::GetSource(int index) const
{
    if (index < 0 || index >= GetSourceCount())
        return m_emptySource;
    return m_entries[static_cast<size_t>(index)].source;
}

void CSerialJoinDataPullSocket::AddDataSource(const CCountedPtr<CDataPullSocket>& source, int index)
{
    if (!source)
        NPLThrow(kNPLResultInvalidPointer);
    if (!source->IsCompatibleWith(*this))
        NPLThrow(kSocketParameterError);
    std::vector<Entry> entries = m_entries;
    // An index out of range, negative ones included, means append.
    if (index < 0 || index > GetSourceCount())
        index = GetSourceCount();
    // The two -1 values are placeholders that Count overwrites.
    entries.insert(entries.begin() + index, Entry{source, -1, -1});
    const Int64 total = Count(entries);
    m_entries.swap(entries);
    m_total = total;
}

void CSerialJoinDataPullSocket::RemoveSource(int index)
{
    if (index < 0 || index >= GetSourceCount())
        return;
    std::vector<Entry> entries = m_entries;
    entries.erase(entries.begin() + index);
    const Int64 total = Count(entries);
    m_entries.swap(entries);
    m_total = total;
}

int CSerialJoinDataPullSocket::FindSourceIndexByFramePos(Int64 position) const
{
    // The ranges are half open, so an empty source does not match: with lengths 3, 0 and 5,
    // position 3 finds index 2.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].start <= position && position < m_entries[i].start + m_entries[i].length)
            return static_cast<int>(i);
    return -1;
}

Int64 CSerialJoinDataPullSocket::DoRead(const CSocketReadRequest& r)
{
    if (r.position != kInt64Unknown && r.position != kInt64Default)
        m_position = r.position;
    const Int64 p0 = m_position;
    const Int64 end = p0 + r.requested;
    int i = FindSourceIndexByFramePos(p0);
    // A position outside the joined stream is answered as success with 0 frames.
    if (i < 0) {
        if (r.result == kSocketResultPending)
            r.result = 0;
        r.done = 0;
        return r.Emit();
    }
    for (; i < GetSourceCount() && m_position < end; ++i) {
        const Entry& entry = m_entries[static_cast<size_t>(i)];
        const Int64 offset = m_position - entry.start;
        // With lengths 3, 0 and 5, a read of 4 frames at position 2 takes 1 frame at offset 2 of
        // the first source, 0 from the second and 3 at offset 0 of the third.
        const Int64 count = std::min(entry.length - offset, end - m_position);
        CSidebandList bands;
        const CSocketReadRequest child(r, r.buffer.Advanced(m_position - p0), count, &bands, false);
        child.position = offset == kInt64Default ? r.position : offset;
        entry.source->Read(child);
        // Side bands come back relative to the source, and adding its start makes them positions
        // in the joined stream.
        bands.TranslatePositions(entry.start, 1.0);
        if (r.sidebandList != nullptr)
            *r.sidebandList << bands;
        m_position += child.done;
        r.SetResult(child, 0, false);
        if (r.result != 0)
            break;
    }
    if (r.result == kSocketResultPending)
        r.result = 0;
    // The running position has moved by what the children delivered, so the distance from p0 is
    // the frame count.
    r.done = m_position - p0;
    return r.Emit();
}
