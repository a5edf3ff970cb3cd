// Several pull sources played one after the other as one stream. The starts and the total are
// computed from the sources' frame counts when the list changes (UpdateCounts); a source of
// unknown or negative length is refused before the list changes.
//
// Threads: see CDataSocket; the owner keeps list changes away from a read in progress.
#pragma once

#include "sockets/core/CDataPullSocket.h"

#include <vector>

class CSerialJoinDataPullSocket : public CDataPullSocket {
public:
    explicit CSerialJoinDataPullSocket(const CDataTraits& traits) : CDataPullSocket(traits) {}

    // Recomputes starts and total; a source of negative (or unknown) length throws 0x8C000004
    // and leaves them as they were.
    virtual void UpdateCounts();
    virtual int GetSourceCount() const { return static_cast<int>(m_entries.size()); }
    // The source at index, or a null pointer out of range.
    virtual const CCountedPtr<CDataPullSocket>& GetSource(int index) const;
    // Inserts source at index (appends for index < 0 or > count). A null source throws
    // 0x80004003, other traits or a source of unknown length 0x8C000004; the list then stays.
    virtual void AddDataSource(const CCountedPtr<CDataPullSocket>& source, int index);
    // Removes the source at index; nothing out of range. Throws 0x8C000004 (list unchanged)
    // when a remaining source has no length.
    virtual void RemoveSource(int index);

    // The first source with start <= position < start + length, or -1.
    int FindSourceIndexByFramePos(Int64 position) const;
    Int64 GetSourceStart(int index) const { return m_entries[static_cast<size_t>(index)].start; }

protected:
    Int64 DoRead(const CSocketReadRequest& request) override;
    Int64 DoGetFrameCount() const override { return m_total; }

private:
    struct Entry {
        CCountedPtr<CDataPullSocket> source;
        Int64 start = -1;
        Int64 length = -1;
    };

    // Counts the entries; throws 0x8C000004 before changing anything when a length is negative.
    static Int64 Count(std::vector<Entry>& entries);

    std::vector<Entry> m_entries;
    Int64 m_total = 0;
    Int64 m_position = 0;
    CCountedPtr<CDataPullSocket> m_emptySource;
};
