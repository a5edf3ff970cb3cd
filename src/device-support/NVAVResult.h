// The engine's result value: a code from one fixed table, or a code of an outside numbering
// (codec library, operating system) with its custom type, plus an optional message. Prints
// itself and writes itself to the log module "NVAVResult".
//
// Threads: a plain value, used on whatever thread holds it. Building from a plain code does
// not allocate; the formatting constructors, SetMessage and the log calls do, so keep them
// off audio threads.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

enum NVAVResultCustomType : int32_t {
    kNVAVResultCustomTypeNone = 0,
    kNVAVResultCustomTypeMainConcept = 3,
    kNVAVResultCustomTypeDevice = 4,
    kNVAVResultCustomTypeMac = 5,
};

class NVAVResult {
public:
    enum : int32_t {
        OkButIncomplete = 4,
        OkFileNotFound = 3,
        OkNoDataChanged = 2,
        Ok = 1,
        ErrCustom = 0,
        ErrUnknown = -1,
        ErrNullPointer = -2,
        ErrNotImplemented = -3,
        ErrInvalidCast = -4,
        ErrNotInitialized = -5,
        ErrInsufficientMemory = -6,
        ErrInvalidState = -7,
        ErrInvalidParameter = -8,
        ErrInvalidFormat = -9,
        ErrEncoder = -10,
        ErrVideoScaler = -11,
        ErrNoData = -12,
        ErrNotFound = -13,
        ErrConversionFailed = -14,
        ErrNotSupported = -15,
        ErrTimeOut = -16,
        ErrCouldNotOpenFile = -100,
        ErrInvalidPath = -101,
        ErrDeviceInUse = -108,
        ErrUnknownUnit = -200,
        ErrInvalidOperation = -300,
    };

    NVAVResult(int32_t code) : m_code(code) {}  // NOLINT: built from plain codes everywhere
    NVAVResult(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    NVAVResult(NVAVResultCustomType customType, int64_t customCode)
        : m_code(0), m_customType(customType), m_customCode(customCode)
    {
    }
    NVAVResult(NVAVResultCustomType customType, int64_t customCode, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // A null format leaves the message unchanged.
    void SetMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool Succeeded() const;

    // Sets the code and clears the custom type; the custom code and message stay.
    NVAVResult& operator=(int32_t code)
    {
        m_code = code;
        m_customType = kNVAVResultCustomTypeNone;
        return *this;
    }
    // Code, custom type and custom code; the message is ignored.
    bool operator==(NVAVResult other) const
    {
        return m_code == other.m_code && m_customType == other.m_customType && m_customCode == other.m_customCode;
    }
    bool operator!=(NVAVResult other) const { return !(*this == other); }
    // The code alone.
    bool operator==(int32_t code) const { return m_code == code; }
    bool operator!=(int32_t code) const { return m_code != code; }

    int32_t GetCode() const { return m_code; }
    NVAVResultCustomType GetCustomType() const { return m_customType; }
    int64_t GetCustomCode() const { return m_customCode; }

    // The name of a code from the table, "UNKNOWN" for any other.
    static const char* GetResultCodeString(int32_t code);
    const char* GetResultCodeString() const { return GetResultCodeString(m_code); }
    // "NVAVResult %d: %s", "MainConcept Result %d", "Mac Result %d" or "" by custom type.
    std::string toString() const;
    // The message, or toString() when there is none.
    std::string GetMessage() const;

    // Logs "<prefix> (<message>)" at ERR for a failure; a success writes nothing and skips
    // the expansion.
    void LogError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Logs failures at ERR and successes at INF.
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogInternal(const std::string& prefix, bool logSuccess) const;

    // printf into buffer (always terminated within size); returns the length of the whole
    // expansion, as vsnprintf does.
    static int32_t _FormattedString(char* buffer, int32_t size, const char* format, va_list args);

    // Expansions are cut at this many characters.
    static constexpr int kMaxFormattedLength = 511;

private:
    static std::string Expand(const char* format, va_list args);

    int32_t m_code;
    NVAVResultCustomType m_customType = kNVAVResultCustomTypeNone;
    int64_t m_customCode = 0;
    std::string m_message;
};
