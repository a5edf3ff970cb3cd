// One log message as a data buffer of bytes, with its relay log level (0 to 5) and the name of
// the function that logged it.
//
// Threads: see CDataBuffer.
#pragma once

#include "sockets/buffers/CDataBuffer.h"

class CRelayBuffer;

class CLogBuffer : public CDataBuffer {
public:
    // Copies the message (length bytes; negative: up to its terminator) and the name (may be
    // null). A level outside 0 to 5 counts as 0.
    CLogBuffer(int32_t level, const char* functionName, const char* message, int length = -1);
    ~CLogBuffer() override;

    // A copy of text (an empty text for null) from USRMalloc; null when memory runs out.
    static char* CopyFunc(const char* text);
    void FreeFunc();

    // withName and a name: the name and ": "; withLevel: the level's prefix ("ERROR:", ...);
    // then the message bytes.
    CRelayBuffer ToString(bool withLevel, bool withName) const;
    void GetDescription(CRelayBuffer& buffer) const override;

    int32_t GetLevel() const { return m_level; }

private:
    int32_t m_level;
    char* m_functionName = nullptr;
    bool m_ownsName = false;
};
