// The exception of the Mx runtime: a result code and a message. It travels between modules as an
// 'Egnx' atom (format version 1; a reader refuses versions above 100).
//
// Threads: a plain value.
#pragma once

#include "portable-core/mx/TSerAtomReader.h"

#include <cstdint>
#include <exception>

class MxGenericException : public std::exception {
public:
    // Copies the message; null gives the empty message.
    MxGenericException(int32_t code, const char* message);
    // Reads an 'Egnx' atom; another layout throws 0x8C010001 through NPLThrow, a version above
    // 100 throws MxGenericException(kMxErrExceptionVersionTooNew).
    explicit MxGenericException(const TSerAtomReader& reader);
    MxGenericException(const MxGenericException& other);
    MxGenericException& operator=(const MxGenericException& other);
    ~MxGenericException() override;

    const char* what() const noexcept override { return m_message; }
    virtual int32_t GetCode() const { return m_code; }
    // The 'Egnx' atom: version 1, the code, the message.
    virtual operator TSerAtom() const;

private:
    int32_t m_code;
    char* m_message;
};
