#include "portable-core/mx/TSerAtomReader.h"

#include "portable-core/mx/MxUID.h"
#include "portable-core/runtime/NPLResult.h"
#include "portable-core/runtime/USRRuntime.h"

namespace {

constexpr uint32_t kTagUID = 0x4D754944u;  // 'MuID'

[[noreturn]] void Refuse()
{
    NPLThrow(kSerErrLayout);
    throw static_cast<int>(kSerErrLayout);  // NPLThrow only returns while its guard is set
}

}  // namespace

void TSerAtomReader::ExpectTag(uint32_t tag) const
{
    if (m_atom.IsNull() || m_atom.Tag() != tag)
        Refuse();
}

TSerAtomRef TSerAtomReader::NextChild() const
{
    if (m_atom.IsNull())
        return {};
    const uint64_t parent = m_atom.Length();
    const uint64_t cursor = m_cursor;
    if (cursor >= parent || parent - cursor < CSerAtomLayout::kHeaderSize)
        return {};
    TSerAtomRef candidate(m_atom.Payload() + cursor);
    if (candidate.Tag() == 0 || uint64_t{candidate.Length()} > parent - cursor - CSerAtomLayout::kHeaderSize)
        return {};
    m_cursor = static_cast<uint32_t>(cursor + candidate.Size());
    ++m_index;
    return candidate;
}

TSerAtomRef TSerAtomReader::NextChild(uint32_t tag) const
{
    const TSerAtomRef child = NextChild();
    if (child.IsNull() || child.Tag() != tag)
        Refuse();
    return child;
}

TSerAtomReader TSerAtomReader::ReadNested(uint32_t tag) const { return TSerAtomReader(NextChild(tag)); }

void TSerAtomReader::ReadDatum(uint32_t type, void* destination, uint32_t size) const
{
    if (type == 0)
        Refuse();
    const TSerAtomRef child = NextChild(CSerDatumType::Tag(type));
    const uint32_t length = child.Length();
    if (length > 0xFFFFFFF7u)
        Refuse();
    if (type <= CSerDatumType::kLastSized) {
        const int standard = CSerDatumType::sStandardSizes[type];
        if (standard >= 0 && length != static_cast<uint32_t>(standard))
            Refuse();
    }
    if (length < size)
        Refuse();
    std::memcpy(destination, child.Payload(), size);
}

bool TSerAtomReader::ReadBool() const
{
    uint8_t value = 0;
    ReadDatum(CSerDatumType::kBool, &value, 1);
    return value != 0;
}

int32_t TSerAtomReader::ReadInt32() const
{
    int32_t value = 0;
    ReadDatum(CSerDatumType::kInt32, &value, sizeof value);
    return value;
}

int64_t TSerAtomReader::ReadInt64() const
{
    int64_t value = 0;
    ReadDatum(CSerDatumType::kInt64, &value, sizeof value);
    return value;
}

void TSerAtomReader::ReadText(char*& destination) const
{
    const TSerAtomRef child = NextChild(kSerTagText);
    const uint32_t length = child.Length();
    char* text;
    if (length >= 1 && child.Payload()[length - 1] == '\0') {
        text = static_cast<char*>(USRMalloc(length));
        if (text == nullptr)
            USRThrowAllocFailure();
        std::memcpy(text, child.Payload(), length);
    } else {
        text = static_cast<char*>(USRMalloc(1));
        if (text == nullptr)
            USRThrowAllocFailure();
        text[0] = '\0';
    }
    USRFree(destination);
    destination = text;
}

MxUID TSerAtomReader::ReadUID() const
{
    const TSerAtomRef child = NextChild(kTagUID);
    if (child.Length() < 16)
        Refuse();
    MxUID uid{};
    std::memcpy(&uid.first, child.Payload(), 8);
    std::memcpy(&uid.second, child.Payload() + 8, 8);
    return uid;
}

TSerAtom MxSerializeUID(const MxUID& uid)
{
    TSerAtom atom(kTagUID);
    atom.AppendBytes(&uid.first, 8);
    atom.AppendBytes(&uid.second, 8);
    return atom;
}
