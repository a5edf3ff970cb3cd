// The vocabulary shared by the Mx runtime: text extents, owned texts, the compiler's function
// signature text, the error codes, the atom and message tags, the call package and the external
// atom descriptor.
//
// Threads: plain values; MxEAMake may be called from any thread.
#pragma once

#include "portable-core/mx/TSerAtomReader.h"

#include <cstdint>

// Four-character constants, first character in the most significant byte.
constexpr uint32_t MxFourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
           uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kMxTagUID = MxFourCC("MuID");
constexpr uint32_t kMxTagSignature = MxFourCC("mxSg");
constexpr uint32_t kMxTagDerivationTree = MxFourCC("MxDM");
constexpr uint32_t kMxTagModuleSpec = MxFourCC("MdSc");
constexpr uint32_t kMxTagModuleEntry = MxFourCC("MmEn");
constexpr uint32_t kMxTagList = MxFourCC("mxSL");
constexpr uint32_t kMxTagGenericException = MxFourCC("Egnx");
constexpr uint32_t kMxTagHandshakeRequest = MxFourCC("Qhsk");
constexpr uint32_t kMxTagHandshakeReply = MxFourCC("Rhsk");
constexpr uint32_t kMxTagBeginRequest = MxFourCC("Qbeg");
constexpr uint32_t kMxTagBeginReply = MxFourCC("Rbeg");
constexpr uint32_t kMxTagLookupRequest = MxFourCC("Qlkp");
constexpr uint32_t kMxTagLookupReply = MxFourCC("Rlkp");
constexpr uint32_t kMxTagCallRequest = MxFourCC("Qcal");
constexpr uint32_t kMxTagCallReply = MxFourCC("Rcal");
constexpr uint32_t kMxTagErrorReply = MxFourCC("Rerr");
constexpr uint32_t kMxTagExceptionReply = MxFourCC("Rexc");
constexpr uint32_t kMxTagEnabledModule = MxFourCC("mxMO");
constexpr uint32_t kMxTagEnabledClass = MxFourCC("mxEC");
constexpr uint32_t kMxTagEnabledMethod = MxFourCC("mxEM");

constexpr int32_t kMxErrNotFound = -10101010;
constexpr int32_t kMxErrHandshakeVersionLow = -10101009;
constexpr int32_t kMxErrHandshakeVersionHigh = -10101008;
constexpr int32_t kMxErrHandshakeReplyVersionLow = -10101007;
constexpr int32_t kMxErrHandshakeReplyVersionHigh = -10101006;
constexpr int32_t kMxErrConflictingImplementation = -10101001;
constexpr int32_t kMxErrExceptionVersionTooNew = -10101000;
constexpr int32_t kMxErrNoTransport = -10100999;
constexpr int32_t kMxErrUnknownMessage = -10100998;
constexpr int32_t kMxErrTransportState = -10100997;
constexpr int32_t kMxErrNotRoutable = -10100996;
constexpr int32_t kMxErrTableLimit = -10100995;
constexpr int32_t kMxErrUnregisteredCall = -10100991;
constexpr int32_t kMxErrNotSupported = -10100990;

// A text and its length; a negative length means the text runs to its NUL.
struct MxStringExtent {
    const char* text = nullptr;
    int32_t length = -1;

    // The length of a NUL-terminated text (0 for null).
    static int32_t Length(const char* text);
    // length itself, or the NUL-terminated length when it is negative.
    int32_t Size() const { return length >= 0 ? length : Length(text); }
};

// An owned, NUL-terminated text (never null).
class MxString {
public:
    MxString() : MxString(nullptr) {}
    explicit MxString(const char* text);
    MxString(const char* text, int32_t length);
    MxString(const MxString& other) : MxString(other.m_text) {}
    MxString& operator=(const MxString& other);
    MxString(MxString&& other) noexcept;
    MxString& operator=(MxString&& other) noexcept;
    ~MxString();

    const char* c_str() const { return m_text; }
    friend bool operator==(const MxString& a, const MxString& b);

private:
    char* m_text;
};

// The compiler's text for the current function: return type, qualified name, parameter list.
// Owns nothing; the extents point into the same text.
class MxPrettyFunction {
public:
    explicit MxPrettyFunction(const char* text) : m_text(text) {}

    const char* Text() const { return m_text; }
    // From just after the last space before the first "(" up to that "(".
    MxStringExtent GetScopedName() const;
    // The scoped name cut before its first ":".
    MxStringExtent GetFirstScopeFragment() const;

private:
    const char* m_text;
};

struct __mxLTRef;
struct __serBlock;

// A block handed between modules with the allocator that owns it.
struct MxExternalAtomSpec {
    __serBlock* block = nullptr;
    __mxLTRef* cookie = nullptr;
    __serBlock* (*allocate)(__mxLTRef* cookie, int32_t size) = nullptr;
    void (*free)(__mxLTRef* cookie, __serBlock* block) = nullptr;
    int32_t size = 0;
};

// Fills spec with a block of size bytes from the default allocator (no block for 0 or less).
void MxEAMake(MxExternalAtomSpec& spec, int32_t size);

// The argument of every remote method implementation.
struct MxPackage {
    TSerAtomReader reader;
    TSerAtom* output = nullptr;
};

// Throws 0x8C010001 (layout not as expected) through NPLThrow.
[[noreturn]] void MxRefuseLayout();

// The link state of a module, as its owner describes it; the runtime only passes it on.
struct MxModuleLinkState {
    int32_t state = 0;
};

// Raised by operations that cannot return a code.
struct MxError {
    // Throws MxGenericException with the code and the message "MxError".
    [[noreturn]] static void Throw(const int32_t& code);
};
