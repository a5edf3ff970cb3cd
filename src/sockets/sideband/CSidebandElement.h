// One side band: a tag (may be null), the stream position of the frame it belongs to
// (kInt64Unknown: no position, printed "Seq") and a band number (0: none in particular).
// The empty element has a null tag, position kInt64Unknown and band 0.
//
// Threads: a plain value; copies share the tag.
#pragma once

#include "sockets/core/Int64.h"
#include "sockets/sideband/CBitstreamTag.h"

class CSidebandElement {
public:
    CSidebandElement() = default;
    CSidebandElement(const CCountedPtr<CBitstreamTag>& data, Int64 position, int32_t band = 0)
        : data(data), position(position), band(band) {}

    bool IsEmpty() const { return !data && position == kInt64Unknown && band == 0; }

    // "[Pos:12 Data:... Band:2]"; "[Pos:Seq]" for the empty element.
    void GetDescription(CRelayBuffer& buffer) const;

    CCountedPtr<CBitstreamTag> data;
    Int64 position = kInt64Unknown;
    int32_t band = 0;
};
