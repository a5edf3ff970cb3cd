#include "portable-core/mx/TSerAtom.h"

#include "portable-core/runtime/NPLResult.h"
#include "portable-core/runtime/USRRuntime.h"

#include <algorithm>

const int8_t CSerDatumType::sStandardSizes[48] = {
    0,                         // 0: invalid
    1, 1, 1, 1,                // 1-4
    2, 2,                      // 5, 6
    4, 4,                      // 7, 8
    8, 8,                      // 9, 10
    4,                         // 11
    8, 8, 8, 8, 8, 8, 8,       // 12-18
    16, 16,                    // 19, 20
    8, 8, 8, 8, 8, 8,          // 21-26
    4, 4, 4,                   // 27-29
    2,                         // 30
    1,                         // 31
    8,                         // 32
    1,                         // 33
    8, 8, 8, 8, 8, 8, 8,       // 34-40
    16, 16,                    // 41, 42
    32, 32,                    // 43, 44
    4, 4,                      // 45, 46
    2,                         // 47
};

TSerAtomRef TSerAtomRef::FromBuffer(const void* bytes, size_t size)
{
    if (bytes == nullptr || size < CSerAtomLayout::kHeaderSize)
        return {};
    TSerAtomRef atom(bytes);
    if (atom.Tag() == 0 || atom.Size() > size)
        return {};
    return atom;
}

TSerAtom::TSerAtom(uint32_t tag) : m_data(m_inline), m_capacity(CSerAtomLayout::kHeaderSize)
{
    const CSerAtomLayout header{tag, 0};
    std::memcpy(m_data, &header, sizeof header);
}

TSerAtom TSerAtom::Borrow(TSerAtomRef atom)
{
    TSerAtom view;
    view.m_data = const_cast<uint8_t*>(atom.Header());
    view.m_capacity = 0;
    return view;
}

TSerAtom::TSerAtom(TSerAtom&& other) noexcept { *this = std::move(other); }

TSerAtom& TSerAtom::operator=(TSerAtom&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    if (other.IsInline()) {
        std::memcpy(m_inline, other.m_inline, sizeof m_inline);
        m_data = m_inline;
    } else {
        m_data = other.m_data;
    }
    m_capacity = other.m_capacity;
    other.m_data = nullptr;
    other.m_capacity = 0;
    return *this;
}

void TSerAtom::Release()
{
    if (m_data != nullptr && m_data != m_inline && m_capacity > 0)
        USRSizedFree(m_data, static_cast<unsigned>(m_capacity));
    m_data = nullptr;
    m_capacity = 0;
}

void TSerAtom::Adopt(void* block, int32_t capacity)
{
    Release();
    if (block == nullptr || capacity < static_cast<int32_t>(CSerAtomLayout::kHeaderSize)) {
        if (block != nullptr)
            USRFree(block);
        return;
    }
    m_data = static_cast<uint8_t*>(block);
    m_capacity = capacity;
}

void TSerAtom::SetLength(uint32_t length) { std::memcpy(m_data + 4, &length, sizeof length); }

void TSerAtom::Reserve(uint64_t needed)
{
    if (needed <= static_cast<uint64_t>(m_capacity))
        return;
    if (needed > CSerAtomLayout::kMaxAtomSize)
        NPLThrow(kSerErrTooLarge);
    const uint64_t capacity = std::min<uint64_t>(std::max<uint64_t>(needed, uint64_t{2} * static_cast<uint64_t>(m_capacity)),
                                                 CSerAtomLayout::kMaxAtomSize);
    // The bytes in use: a borrowed view has capacity 0 but a whole atom behind its pointer.
    const uint64_t used = m_data != nullptr ? Size() : 0;
    uint8_t* block;
    if (capacity <= kInlineSize) {
        block = m_inline;  // an inline, empty or small borrowed atom
        if (m_data != nullptr && m_data != m_inline)
            std::memcpy(block, m_data, used);
    } else {
        block = static_cast<uint8_t*>(USRMalloc(static_cast<unsigned>(capacity)));
        if (block == nullptr)
            USRThrowAllocFailure();
        if (used != 0)
            std::memcpy(block, m_data, used);
        if (m_data != nullptr && m_data != m_inline && m_capacity > 0)
            USRSizedFree(m_data, static_cast<unsigned>(m_capacity));
    }
    if (m_data == nullptr) {
        const CSerAtomLayout header{0, 0};
        std::memcpy(block, &header, sizeof header);
    }
    m_data = block;
    m_capacity = static_cast<int32_t>(capacity);
}

TSerAtom TSerAtom::MakeSized(uint32_t tag, const void* payload, uint64_t size)
{
    if (size > CSerAtomLayout::kMaxAtomSize - CSerAtomLayout::kHeaderSize)
        NPLThrow(kSerErrTooLarge);
    TSerAtom atom;
    atom.Reserve(CSerAtomLayout::kHeaderSize + size);  // exactly header plus payload
    const CSerAtomLayout header{tag, static_cast<uint32_t>(size)};
    std::memcpy(atom.m_data, &header, sizeof header);
    if (size != 0)
        std::memcpy(atom.m_data + CSerAtomLayout::kHeaderSize, payload, size);
    return atom;
}

TSerAtom TSerAtom::MakeDatum(uint32_t type, const void* value, uint32_t size)
{
    return MakeSized(CSerDatumType::Tag(type), value, size);
}

TSerAtom TSerAtom::MakeText(const char* text)
{
    return MakeSized(kSerTagText, text, text != nullptr ? std::strlen(text) + 1 : 0);
}

TSerAtom& TSerAtom::AppendBytes(const void* bytes, uint32_t size)
{
    if (size == 0)
        return *this;
    const uint64_t length = Length();
    Reserve(uint64_t{CSerAtomLayout::kHeaderSize} + length + size);
    std::memcpy(m_data + CSerAtomLayout::kHeaderSize + length, bytes, size);
    SetLength(static_cast<uint32_t>(length + size));
    return *this;
}

TSerAtom& TSerAtom::AppendChild(TSerAtomRef child)
{
    if (child.IsNull())
        return *this;
    const uint64_t childSize = child.Size();
    if (childSize > CSerAtomLayout::kMaxAtomSize)
        NPLThrow(kSerErrTooLarge);
    if (m_data != nullptr && child.Header() >= m_data && child.Header() < m_data + Size()) {
        // Growth may free the bytes the child lives in: copy them first.
        TSerAtom copy = MakeSized(0, nullptr, 0);
        copy.AppendBytes(child.Header(), static_cast<uint32_t>(childSize));
        return AppendBytes(copy.Data() + CSerAtomLayout::kHeaderSize, static_cast<uint32_t>(childSize));
    }
    return AppendBytes(child.Header(), static_cast<uint32_t>(childSize));
}
