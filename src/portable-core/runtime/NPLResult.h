// Result codes laid out like HRESULT (bit 31 failure, bits 16-28 facility, bits 0-15 code), the
// int exception that carries them, and their names from per-facility providers.
//
// Threads: every function may be called from any thread. Providers link themselves in lock-free;
// NPLGetResultName reads the list without a lock.
#pragma once

#include <cstdint>

using NPLResult = int32_t;

constexpr NPLResult kNPLResultSuccess = 0;
constexpr NPLResult kNPLResultNotImplemented = static_cast<NPLResult>(0x80004001u);
constexpr NPLResult kNPLResultInvalidPointer = static_cast<NPLResult>(0x80004003u);
constexpr NPLResult kNPLResultAborted = static_cast<NPLResult>(0x80004004u);
constexpr NPLResult kNPLResultFailure = static_cast<NPLResult>(0x80004005u);
constexpr NPLResult kNPLResultUnexpected = static_cast<NPLResult>(0x8000FFFFu);
constexpr NPLResult kNPLResultFileNotFound = static_cast<NPLResult>(0x80070002u);
constexpr NPLResult kNPLResultInvalidHandle = static_cast<NPLResult>(0x80070006u);
constexpr NPLResult kNPLResultOutOfMemory = static_cast<NPLResult>(0x8007000Eu);
constexpr NPLResult kNPLResultInvalidArgument = static_cast<NPLResult>(0x80070057u);
constexpr NPLResult kNPLResultFunctionNotImplemented = static_cast<NPLResult>(0x80070078u);
constexpr NPLResult kNPLResultExceptionNotHandled = static_cast<NPLResult>(0x8007023Eu);

extern "C" {
// 0 at start and never written; lets NPLThrow look conditional to the optimiser.
extern int32_t sNPLThisVariableMustAlwaysBe0;

int32_t NPLAlwaysReturnZero();
// Never null; "UnknownError" for anything without a name.
const char* NPLGetResultName(NPLResult result);
// Builds the unit record and the two core providers, each once.
void NPLErrors_StaticInits();
}

// Throws a non-zero code as an int exception; returns for 0.
void NPLThrow(NPLResult result);
void _NPLThrow(NPLResult result);

// Names the codes of a facility range. Constructing links the provider in as the newest (asked
// first); destroying unlinks only this provider, so destroy one only while no other thread is
// naming codes (in practice: at exit).
class NPLResultNameProvider {
public:
    // Covers firstFacility up to endFacility (exclusive). A negative end means just the first
    // facility; a negative first means facility 0, or every facility when end is negative too.
    NPLResultNameProvider(int firstFacility, int endFacility);
    virtual ~NPLResultNameProvider();
    NPLResultNameProvider(const NPLResultNameProvider&) = delete;
    NPLResultNameProvider& operator=(const NPLResultNameProvider&) = delete;

    // The name of the code, or null when this provider has none.
    virtual const char* GetResultName(NPLResult result) const = 0;

    int FirstFacility() const { return m_firstFacility; }
    int EndFacility() const { return m_endFacility; }

    static NPLResultNameProvider* Head();

private:
    friend const char* NPLGetResultName(NPLResult);
    NPLResultNameProvider* m_next = nullptr;
    int32_t m_firstFacility;
    int32_t m_endFacility;  // exclusive
};

// Names of the base facility 0.
class NplBaseErrors_kBaseResultFacility final : public NPLResultNameProvider {
public:
    NplBaseErrors_kBaseResultFacility() : NPLResultNameProvider(0, -1) {}
    const char* GetResultName(NPLResult result) const override;
};

// Names of the Win32-style facility 7.
class NplWin32Errors_kWin32ResultFacility final : public NPLResultNameProvider {
public:
    NplWin32Errors_kWin32ResultFacility() : NPLResultNameProvider(7, -1) {}
    const char* GetResultName(NPLResult result) const override;
};
