// A cursor over the children of one atom. Atoms that come through a transport are outside input:
// every child is checked against what remains of its parent (in 64 bits), and every refusal
// throws kSerErrLayout (0x8C010001) through NPLThrow.
//
// Threads: one thread reads at a time. The reader is passed by const reference; its cursor and
// index still advance as children are taken.
#pragma once

#include "portable-core/mx/TSerAtom.h"

#include <cstdint>

struct MxUID;

class TSerAtomReader {
public:
    TSerAtomReader() = default;
    explicit TSerAtomReader(TSerAtomRef atom) : m_atom(atom) {}

    TSerAtomRef Atom() const { return m_atom; }
    uint32_t Cursor() const { return m_cursor; }
    uint32_t Index() const { return m_index; }
    // True while the cursor is below the atom's length (a list read goes on).
    bool HasMore() const { return !m_atom.IsNull() && m_cursor < m_atom.Length(); }

    // Refuses a missing atom or one of another kind.
    void ExpectTag(uint32_t tag) const;

    // The next child, or a null ref when none fits.
    TSerAtomRef NextChild() const;
    // The next child, refused unless it has that tag.
    TSerAtomRef NextChild(uint32_t tag) const;
    // A reader over the next child, refused unless it has that tag.
    TSerAtomReader ReadNested(uint32_t tag) const;

    // The next child as a datum of that type into size bytes: the tag must match, types 1 to 47
    // must have their standard size, and the payload must hold size bytes.
    void ReadDatum(uint32_t type, void* destination, uint32_t size) const;
    bool ReadBool() const;
    int32_t ReadInt32() const;
    int64_t ReadInt64() const;
    // The next child as a text: a USRMalloc copy of the payload that replaces (and frees with
    // USRFree) the destination's text. A text of length 0 or without its NUL reads as "".
    void ReadText(char*& destination) const;
    // The next child as a 'MuID' atom; under 16 payload bytes is refused.
    MxUID ReadUID() const;

private:
    TSerAtomRef m_atom;
    mutable uint32_t m_cursor = 0;
    mutable uint32_t m_index = 0;
};

// Atom form of an MxUID: 'MuID' with the first word, then the second.
TSerAtom MxSerializeUID(const MxUID& uid);
