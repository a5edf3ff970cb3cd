// Serialization atoms: a tagged, length-prefixed block (32-bit tag, 32-bit payload length, then the
// payload) whose payload is raw bytes or a run of child atoms back to back. The Mx runtime writes
// and reads every value it exchanges as an atom.
//
//     TSerAtom list(kMxTagList);
//     list.AppendChild(TSerAtom::MakeText("abc"));
//     list.AppendChild(TSerAtom::MakeDatum(8, int32_t{7}));
//
// Threads: atoms and refs have no locks; one thread builds or reads an atom at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The header: tag, then the number of payload bytes that follow it.
struct CSerAtomLayout {
    uint32_t tag;
    uint32_t length;
    static constexpr uint32_t kHeaderSize = 8;
    // The largest atom (header plus payload) that a 32-bit signed capacity can hold.
    static constexpr uint64_t kMaxAtomSize = 0x7FFFFFFFu;
};

// Datum atoms carry one scalar: tag 0x44000000 + type, the value as the whole payload.
struct CSerDatumType {
    static constexpr uint32_t kTagBase = 0x44000000u;
    static constexpr uint32_t kBool = 2;
    static constexpr uint32_t kInt32 = 8;
    static constexpr uint32_t kInt64 = 9;
    static constexpr uint32_t kRawPointer = 33;
    static constexpr uint32_t kText = 48;
    static constexpr uint32_t kLastSized = 47;
    // Payload sizes of types 0 to 47; types above 47 have no fixed size, type 0 is invalid.
    static const int8_t sStandardSizes[48];

    static constexpr uint32_t Tag(uint32_t type) { return kTagBase + type; }
};

constexpr uint32_t kSerTagText = 0x44000030u;
constexpr uint32_t kSerTagRawPointer = 0x44000021u;

// The serialization facility's result codes.
constexpr int32_t kSerializationResultFacility = 3073;
constexpr int32_t kSerErrLayout = static_cast<int32_t>(0x8C010001u);
constexpr int32_t kSerErrCountedMissing = static_cast<int32_t>(0x8C010002u);
constexpr int32_t kSerErrCountedWrong = static_cast<int32_t>(0x8C010003u);
constexpr int32_t kSerErrCountedNotSubclass = static_cast<int32_t>(0x8C010004u);
constexpr int32_t kSerErrTooLarge = static_cast<int32_t>(0x8C010005u);
constexpr int32_t kSerErrCountedFailed = static_cast<int32_t>(0x8C010006u);

// A borrowed pointer to an atom header inside some buffer; null means no atom.
class TSerAtomRef {
public:
    TSerAtomRef() = default;
    explicit TSerAtomRef(const void* header) : m_header(static_cast<const uint8_t*>(header)) {}

    // The atom at the start of a buffer of size bytes from outside (a transport): null when the
    // header or the payload it announces does not fit.
    static TSerAtomRef FromBuffer(const void* bytes, size_t size);

    bool IsNull() const { return m_header == nullptr; }
    explicit operator bool() const { return m_header != nullptr; }

    uint32_t Tag() const { return ReadWord(0); }
    uint32_t Length() const { return ReadWord(4); }
    const uint8_t* Header() const { return m_header; }
    const uint8_t* Payload() const { return m_header + CSerAtomLayout::kHeaderSize; }
    // Header plus payload.
    uint64_t Size() const { return uint64_t{CSerAtomLayout::kHeaderSize} + Length(); }

private:
    uint32_t ReadWord(size_t offset) const
    {
        uint32_t word;
        std::memcpy(&word, m_header + offset, sizeof word);
        return word;
    }

    const uint8_t* m_header = nullptr;
};

// An atom under construction or in transit, owned by value. Atoms of up to 24 bytes live in the
// inline store; larger ones in a USRMalloc block of exactly the capacity. A capacity of 0 with
// data marks a borrowed view whose bytes belong to somebody else.
//
// Growth that would pass kMaxAtomSize throws kSerErrTooLarge through NPLThrow; a refused
// allocation throws through USRThrowAllocFailure and leaves the atom as it was.
class TSerAtom {
public:
    static constexpr int32_t kInlineSize = 24;

    // No atom: data null, capacity 0.
    TSerAtom() = default;
    // An empty atom of that kind: header inline, capacity 8, length 0.
    explicit TSerAtom(uint32_t tag);
    // A view of bytes that belong to somebody else; nothing is copied or freed.
    static TSerAtom Borrow(TSerAtomRef atom);

    TSerAtom(TSerAtom&& other) noexcept;
    TSerAtom& operator=(TSerAtom&& other) noexcept;
    TSerAtom(const TSerAtom&) = delete;
    TSerAtom& operator=(const TSerAtom&) = delete;
    ~TSerAtom() { Release(); }

    static TSerAtom MakeDatum(uint32_t type, const void* value, uint32_t size);
    template <typename T>
    static TSerAtom MakeDatum(uint32_t type, const T& value)
    {
        return MakeDatum(type, &value, sizeof(T));
    }
    // The characters and the terminating NUL; a null text has length 0.
    static TSerAtom MakeText(const char* text);

    // Copies the child's header and payload to the end of this atom's payload.
    TSerAtom& AppendChild(const TSerAtom& child) { return AppendChild(child.Ref()); }
    TSerAtom& AppendChild(TSerAtomRef child);
    // Appends raw payload bytes.
    TSerAtom& AppendBytes(const void* bytes, uint32_t size);

    // Frees an owned heap block; the atom becomes empty (data null, capacity 0).
    void Release();
    // Releases the current block and takes a USRMalloc block of capacity bytes holding an atom
    // (a module's default allocator makes such blocks). Null or a capacity under 8: no atom.
    void Adopt(void* block, int32_t capacity);

    TSerAtomRef Ref() const { return TSerAtomRef(m_data); }
    const uint8_t* Data() const { return m_data; }
    int32_t Capacity() const { return m_capacity; }
    bool IsInline() const { return m_data == m_inline; }
    bool IsBorrowed() const { return m_data != nullptr && m_capacity == 0; }
    uint32_t Tag() const { return m_data != nullptr ? Ref().Tag() : 0; }
    uint32_t Length() const { return m_data != nullptr ? Ref().Length() : 0; }
    // Header plus payload; 0 when there is no atom.
    uint64_t Size() const { return m_data != nullptr ? Ref().Size() : 0; }

private:
    static TSerAtom MakeSized(uint32_t tag, const void* payload, uint64_t size);
    void Reserve(uint64_t needed);
    void SetLength(uint32_t length);

    uint8_t* m_data = nullptr;
    int32_t m_capacity = 0;
    alignas(8) uint8_t m_inline[kInlineSize] = {};
};
