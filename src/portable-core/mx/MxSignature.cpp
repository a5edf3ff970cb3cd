/*
 * Builds and stores signature text in one growing, null-terminated USRMalloc block that the object
 * owns. Both kind constructors go through SetByKind, which strings together calls of Add; Add
 * reserves for the worst case, writes and then terminates. A default-made or moved-from object has
 * a null text with length and capacity 0. The deserializer skips the building and adopts the block
 * it has read.
 */
#include "portable-core/mx/MxSignature.h"

#include "portable-core/runtime/USRRuntime.h"

#include <climits>
#include <cstring>
#include <utility>

namespace {

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A visible character outside this set is a mark, after which Add puts a space. Since ':' and '~'
// are in the set, "Mixer::~Mixer" stays in one piece.
bool IsWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '$' ||
           c == '/' || c == '_' || c == '~';
}

MxStringExtent Literal(const char* text) { return {text, MxStringExtent::Length(text)}; }

}  // namespace

MxSignature::MxSignature(MxSignatureKind kind, const MxPrettyFunction& function)
{
    SetByKind(kind, function.GetScopedName(), function.GetFirstScopeFragment(), false);
}

MxSignature::MxSignature(MxSignatureKind kind, const char* text, bool isConst)
{
    const char* whole = text != nullptr ? text : "";
    SetByKind(kind, Literal(whole), MxPrettyFunction(whole).GetFirstScopeFragment(), isConst);
}

MxSignature::MxSignature(const MxSignature& other)
{
    if (other.m_text == nullptr)
        return;
    // Sized by the capacity plus one, as in Reserve, so the copy has the same room to grow. The
    // length + 1 bytes copied bring the terminator along.
    m_text = static_cast<char*>(USRMalloc(static_cast<unsigned>(other.m_capacity) + 1));
    if (m_text == nullptr)
        USRThrowAllocFailure();
    std::memcpy(m_text, other.m_text, static_cast<size_t>(other.m_length) + 1);
    m_length = other.m_length;
    m_capacity = other.m_capacity;
}

MxSignature& MxSignature::operator=(const MxSignature& other)
{
    if (this != &other) {
        // The copy is complete before the old text is freed, so a failed allocation leaves this
        // object as it was.
        MxSignature copy(other);
        *this = std::move(copy);
    }
    return *this;
}

MxSignature::MxSignature(MxSignature&& other) noexcept
    : m_text(std::exchange(other.m_text, nullptr)),
      m_length(std::exchange(other.m_length, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

MxSignature& MxSignature::operator=(MxSignature&& other) noexcept
{
    if (this != &other) {
        Free();
        m_text = std::exchange(other.m_text, nullptr);
        m_length = std::exchange(other.m_length, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

MxSignature::~MxSignature() { Free(); }

void MxSignature::Free()
{
    USRFree(m_text);
    m_text = nullptr;
    m_length = 0;
    m_capacity = 0;
}

void MxSignature::Adopt(char* text, int32_t length, int32_t capacity)
{
    // The old block goes first, so the argument must not be this object's own text. Nothing is
    // terminated here: the new text must already end in a null at length.
    Free();
    m_text = text;
    m_length = length;
    m_capacity = capacity;
}

void MxSignature::Terminate()
{
    if (m_text != nullptr)
        m_text[m_length] = '\0';
}

void MxSignature::Reserve(int64_t addedLength)
{
    // Normalising adds at most one space per character, so twice the added length covers both
    // modes. The capacity doubles, or passes the need when doubling is too little: an empty text
    // adding 14 characters needs 28 and gets 256, one adding 300 needs 600 and gets 1202.
    const int64_t needed = int64_t{m_length} + 2 * addedLength;
    if (needed + 1 < m_capacity)
        return;
    const int64_t doubled = m_capacity == 0 ? 256 : 2 * int64_t{m_capacity};
    const int64_t capacity = doubled > needed ? doubled : 2 * needed + 2;
    if (capacity >= INT_MAX)
        USRThrowAllocFailure();
    char* grown = static_cast<char*>(USRMalloc(static_cast<unsigned>(capacity) + 1));
    if (grown == nullptr)
        USRThrowAllocFailure();
    if (m_text != nullptr)
        std::memcpy(grown, m_text, static_cast<size_t>(m_length) + 1);
    else
        grown[0] = '\0';
    // The old block is freed only now, so the throws above leave the text intact.
    USRFree(m_text);
    m_text = grown;
    m_capacity = static_cast<int32_t>(capacity);
}

void MxSignature::SetByKind(MxSignatureKind kind, MxStringExtent scopedName, MxStringExtent className, bool isConst)
{
    // Only the content is dropped; the block is kept for the new text.
    if (m_text != nullptr) {
        m_length = 0;
        m_text[0] = '\0';
    }
    static const char* const kClassSuffixes[] = {"::$gr", "::$vd", "::$pc", "::$sd", "::$sv",
                                                  "::$sc", "::$qh", "::$gi", "::$sq"};
    switch (kind) {
    case kMxSigConstructor:
        Add(className, true).Add(Literal("::"), true).Add(className, true);
        break;
    case kMxSigDestructor:
        Add(className, true).Add(Literal("::~"), true).Add(className, true);
        break;
    case kMxSigMethod:
        Add(scopedName, false);
        if (isConst)
            Add(Literal("$c"), true);
        break;
    case kMxSigStaticMethod:
        Add(scopedName, false).Add(Literal("$st"), true);
        break;
    case kMxSigVirtualMethod:
        // The const mark comes before the virtual one: a const "Mixer::Get" gives
        // "Mixer::Get$c$vi".
        Add(scopedName, false);
        if (isConst)
            Add(Literal("$c"), true);
        Add(Literal("$vi"), true);
        break;
    default:
        // The suffix table follows the enum's order: kMxSigClassPc is 8, and 8 - 6 gives index 2,
        // "::$pc". A new class kind needs its suffix at the matching place.
        if (kind >= kMxSigClassGr && kind <= kMxSigClassSq)
            Add(className, true).Add(Literal(kClassSuffixes[kind - kMxSigClassGr]), true);
        break;
    }
}

MxSignature& MxSignature::Add(MxStringExtent extent, bool raw)
{
    const int32_t size = extent.text != nullptr ? extent.Size() : 0;
    if (size == 0)
        return *this;
    Reserve(size);
    if (raw) {
        std::memcpy(m_text + m_length, extent.text, static_cast<size_t>(size));
        m_length += size;
    } else {
        // A space is held back until the next visible character, so a run of whitespace shrinks to
        // one and none is left at the end: "A<B,C >" becomes "A< B, C >". The flags start afresh
        // in each call, so no space separates this extent from earlier text.
        bool wrote = false;
        bool afterMark = false;
        bool afterSpace = false;
        for (int32_t i = 0; i < size; ++i) {
            const char c = extent.text[i];
            if (IsWhitespace(c)) {
                afterSpace = true;
                continue;
            }
            if (wrote && (afterMark || afterSpace))
                Append(' ');
            Append(c);
            wrote = true;
            afterMark = !IsWordCharacter(c);
            afterSpace = false;
        }
    }
    Terminate();
    return *this;
}

MxSignature& MxSignature::operator<<(const char* typeText)
{
    // Added on its own, so an empty type text still leaves its "/".
    Add(Literal("/"), true);
    return Add(Literal(typeText), false);
}

MxSignature& MxSignature::DropPars()
{
    if (m_text != nullptr) {
        // In "Mixer::SetGain/int" the slash is at index 14, which becomes the new length; the
        // capacity stays.
        if (char* slash = static_cast<char*>(std::memchr(m_text, '/', static_cast<size_t>(m_length)))) {
            m_length = static_cast<int32_t>(slash - m_text);
            Terminate();
        }
    }
    return *this;
}

MxSignatureSerializer::operator TSerAtom() const
{
    TSerAtom atom(kMxTagSignature);
    atom.AppendChild(TSerAtom::MakeText(m_signature.Text()));
    return atom;
}

MxSignatureDeserializer::MxSignatureDeserializer(const TSerAtomReader& reader)
{
    reader.ExpectTag(kMxTagSignature);
    char* text = nullptr;
    // The block ReadText hands out passes to the signature, which frees it later.
    reader.ReadText(text);
    const int32_t length = MxStringExtent::Length(text);
    m_signature.Adopt(text, length, length + 1);
}
