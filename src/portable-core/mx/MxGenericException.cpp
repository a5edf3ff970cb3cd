/*
 * Holds a result code and an owned copy of a message, and moves both into an atom and back. The
 * operator writes version, code and message as three children and the reader constructor takes
 * them in that order, so the two must change together.
 */
#include "portable-core/mx/MxGenericException.h"

#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/runtime/USRRuntime.h"

#include <utility>

namespace {

constexpr int32_t kFormatVersion = 1;
constexpr int32_t kNewestReadableVersion = 100;

}  // namespace

MxGenericException::MxGenericException(int32_t code, const char* message)
    : m_code(code), m_message(USRStrdup(message))
{
    if (m_message == nullptr)
        USRThrowAllocFailure();
}

MxGenericException::MxGenericException(const TSerAtomReader& reader) : m_code(0), m_message(nullptr)
{
    reader.ExpectTag(kMxTagGenericException);
    const int32_t version = reader.ReadInt32();
    // Versions up to 100 are read with the layout of version 1: a 100 passes, a 101 throws.
    if (version > kNewestReadableVersion)
        throw MxGenericException(kMxErrExceptionVersionTooNew, "MxGenericException version too new");
    m_code = reader.ReadInt32();
    try {
        reader.ReadText(m_message);
    } catch (...) {
        // A constructor that throws runs no destructor, so text already stored here has to be
        // freed by hand.
        USRFree(m_message);
        throw;
    }
}

MxGenericException::MxGenericException(const MxGenericException& other)
    : std::exception(other), m_code(other.m_code), m_message(USRStrdup(other.m_message))
{
    if (m_message == nullptr)
        USRThrowAllocFailure();
}

MxGenericException& MxGenericException::operator=(const MxGenericException& other)
{
    if (this != &other) {
        // Copied before the old message is freed, so a failed allocation leaves this object
        // unchanged.
        char* copy = USRStrdup(other.m_message);
        if (copy == nullptr)
            USRThrowAllocFailure();
        USRFree(m_message);
        m_message = copy;
        m_code = other.m_code;
    }
    return *this;
}

MxGenericException::~MxGenericException() { USRFree(m_message); }

MxGenericException::operator TSerAtom() const
{
    TSerAtom atom(kMxTagGenericException);
    atom.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, kFormatVersion));
    atom.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, m_code));
    atom.AppendChild(TSerAtom::MakeText(m_message));
    return atom;
}
