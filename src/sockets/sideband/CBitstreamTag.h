// The base of every side-band tag: a counted object attached to a stream position through a
// CSidebandElement. Tags are shared, never copied, when side bands move between lists.
//
// Threads: counted atomically; a tag's own fields are not guarded.
#pragma once

#include "portable-core/objects/CCountedObject.h"

class CRelayBuffer;

class CBitstreamTag : public virtual CCountedObject {
public:
    ~CBitstreamTag() override = default;

    // Appends nothing.
    virtual void GetDescription(CRelayBuffer& buffer) const;
    // 0.
    virtual int GetRelativeOrdering(const CCountedPtr<CBitstreamTag>& other) const;
    // False; value untouched.
    virtual bool GetMarkerValue(int& value) const;
    virtual void SetSeq(int sequence);
    // -1.
    virtual int GetSeq() const;
    // -1.
    virtual int GetSeed() const;
};

// Marks an added delay. Its value has no operation that reads or sets it yet.
class CAddedDelayTag : public CBitstreamTag {
public:
    int64_t addedDelay = 0;
};
