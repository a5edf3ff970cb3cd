// Method signatures: the canonical text by which a method of one module is known to the others,
// built from the method's kind and the compiler's function text (or a qualified name), so that
// separately built modules arrive at the same text. The serializer and deserializer carry it in
// an 'mxSg' atom.
//
//     MxSignature sig(kMxSigMethod, "Mixer::SetGain", false);
//     sig << "int" << "double";            // "Mixer::SetGain/int/double"
//
// Threads: a plain value.
#pragma once

#include "portable-core/mx/MxCoreTypes.h"

#include <cstdint>

enum MxSignatureKind : int32_t {
    kMxSigConstructor = 1,
    kMxSigDestructor = 2,
    kMxSigMethod = 3,
    kMxSigStaticMethod = 4,
    kMxSigVirtualMethod = 5,
    kMxSigClassGr = 6,
    kMxSigClassVd = 7,
    kMxSigClassPc = 8,
    kMxSigClassSd = 9,
    kMxSigClassSv = 10,
    kMxSigClassSc = 11,
    kMxSigClassQh = 12,
    kMxSigClassGi = 13,
    kMxSigClassSq = 14,
};

class MxSignature {
public:
    MxSignature() = default;
    // N is the function's scoped name, K its first scope fragment; not const.
    MxSignature(MxSignatureKind kind, const MxPrettyFunction& function);
    // N is the whole text, K its first scope fragment.
    MxSignature(MxSignatureKind kind, const char* text, bool isConst);
    MxSignature(const MxSignature& other);
    MxSignature& operator=(const MxSignature& other);
    MxSignature(MxSignature&& other) noexcept;
    MxSignature& operator=(MxSignature&& other) noexcept;
    ~MxSignature();

    // Empties the text and builds it for the kind; kinds outside 1 to 14 give the empty text.
    void SetByKind(MxSignatureKind kind, MxStringExtent scopedName, MxStringExtent className, bool isConst);
    // Appends the extent, unchanged when raw, else normalised (one space between words, one
    // after every mark, no leading or trailing whitespace).
    MxSignature& Add(MxStringExtent extent, bool raw);
    // Appends "/" and the normalised type text.
    MxSignature& operator<<(const char* typeText);
    // Cuts the text before its first "/", if any.
    MxSignature& DropPars();

    // The text ("" when there is none).
    const char* Text() const { return m_text != nullptr ? m_text : ""; }
    // The text pointer itself, for tables keyed by it (null when there is no text).
    const char* const* TextSlot() const { return &m_text; }
    bool HasText() const { return m_text != nullptr; }
    int32_t Length() const { return m_length; }
    int32_t Capacity() const { return m_capacity; }

    // Takes a text of length characters in a USRMalloc block of at least length + 1 bytes.
    void Adopt(char* text, int32_t length, int32_t capacity);

private:
    void Reserve(int64_t addedLength);
    void Append(char c) { m_text[m_length++] = c; }
    void Terminate();
    void Free();

    char* m_text = nullptr;
    int32_t m_length = 0;
    int32_t m_capacity = 0;
};

// Writes a signature as an 'mxSg' atom holding its text.
class MxSignatureSerializer {
public:
    explicit MxSignatureSerializer(const MxSignature& signature) : m_signature(signature) {}
    operator TSerAtom() const;

private:
    const MxSignature& m_signature;
};

// Reads an 'mxSg' atom; a missing atom or another tag throws 0x8C010001 through NPLThrow.
class MxSignatureDeserializer {
public:
    explicit MxSignatureDeserializer(const TSerAtomReader& reader);

    const MxSignature& Get() const { return m_signature; }
    MxSignature& Get() { return m_signature; }

private:
    MxSignature m_signature;
};
