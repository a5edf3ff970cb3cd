/*
 * Gives the tag base its neutral defaults and formats a side-band element as text. The element
 * calls its tag's virtual GetDescription, so a tag type adds its own text by overriding it.
 */
#include "sockets/sideband/CBitstreamTag.h"

#include "sockets/sideband/CSidebandElement.h"

#include "portable-core/relay/CRelayBuffer.h"

void CBitstreamTag::GetDescription(CRelayBuffer&) const {}

int CBitstreamTag::GetRelativeOrdering(const CCountedPtr<CBitstreamTag>&) const
{
    return 0;
}

bool CBitstreamTag::GetMarkerValue(int&) const
{
    return false;
}

// The number is dropped; GetSeq still answers -1 unless a derived tag overrides both.
void CBitstreamTag::SetSeq(int) {}

int CBitstreamTag::GetSeq() const
{
    return -1;
}

int CBitstreamTag::GetSeed() const
{
    return -1;
}

void CSidebandElement::GetDescription(CRelayBuffer& buffer) const
{
    buffer.AddString("[Pos:");
    if (position == kInt64Unknown)
        buffer.AddString("Seq");
    else
        buffer.Add(24, "%lld", static_cast<long long>(position));
    if (data) {
        buffer.AddString(" Data:");
        data->GetDescription(buffer);
    }
    if (band != 0)
        buffer.Add(24, " Band:%d", band);
    buffer.AddString("]", 1);
}
