#include "sockets/buffers/CLogBuffer.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/runtime/USRRuntime.h"

#include <cstring>

namespace {

const char* const kLevelPrefixes[] = {"", "Bin:", "V:", "", "WARNING:", "ERROR:"};

Int64 MessageLength(const char* message, int length)
{
    if (message == nullptr)
        return 0;
    return length >= 0 ? length : static_cast<Int64>(std::strlen(message));
}

}  // namespace

CLogBuffer::CLogBuffer(int32_t level, const char* functionName, const char* message, int length)
    : CDataBuffer(CFrameConstPointer(CDataTraits::Raw(1), message), MessageLength(message, length), 0, CSidebandList()),
      m_level(level >= 0 && level <= 5 ? level : 0)
{
    if (functionName != nullptr) {
        m_functionName = CopyFunc(functionName);
        m_ownsName = m_functionName != nullptr;
    }
}

CLogBuffer::~CLogBuffer()
{
    FreeFunc();
}

char* CLogBuffer::CopyFunc(const char* text)
{
    if (text == nullptr)
        text = "";
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(USRMalloc(static_cast<unsigned>(length + 1)));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void CLogBuffer::FreeFunc()
{
    if (m_ownsName && m_functionName != nullptr)
        USRFree(m_functionName);
    m_functionName = nullptr;
    m_ownsName = false;
}

CRelayBuffer CLogBuffer::ToString(bool withLevel, bool withName) const
{
    CRelayBuffer text;
    if (withName && m_functionName != nullptr) {
        text.AddString(m_functionName);
        text.AddString(": ");
    }
    if (withLevel)
        text.AddString(kLevelPrefixes[m_level]);
    const Int64 bytes = GetFrameTotal() * GetDataTraits().GetFrameSize();
    if (bytes > 0)
        text.AddString(static_cast<const char*>(GetFrames().address), static_cast<int>(bytes));
    return text;
}

void CLogBuffer::GetDescription(CRelayBuffer& buffer) const
{
    const CRelayBuffer text = ToString(true, true);
    buffer.AddString(text.GetText());
}
