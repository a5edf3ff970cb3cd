#include "device-support/NVAVResult.h"

#include "portable-core/log/DebugPrint.h"

#include <cstdio>

namespace {
NPL_DBG_MODULE("NVAVResult");
}

NVAVResult::NVAVResult(int32_t code, const char* format, ...) : m_code(code)
{
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    m_message = Expand(format, args);
    va_end(args);
}

NVAVResult::NVAVResult(NVAVResultCustomType customType, int64_t customCode, const char* format, ...)
    : m_code(0), m_customType(customType), m_customCode(customCode)
{
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    m_message = Expand(format, args);
    va_end(args);
}

void NVAVResult::SetMessage(const char* format, ...)
{
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    m_message = Expand(format, args);
    va_end(args);
}

bool NVAVResult::Succeeded() const
{
    if (m_code != 0)
        return m_code > 0;
    const bool knownCustom = m_customType == kNVAVResultCustomTypeMainConcept ||
                             m_customType == kNVAVResultCustomTypeDevice || m_customType == kNVAVResultCustomTypeMac;
    return knownCustom && m_customCode == 0;
}

const char* NVAVResult::GetResultCodeString(int32_t code)
{
    switch (code) {
    case OkButIncomplete: return "OkButIncomplete";
    case OkFileNotFound: return "OkFileNotFound";
    case OkNoDataChanged: return "OkNoDataChanged";
    case Ok: return "Ok";
    case ErrCustom: return "ErrCustom";
    case ErrUnknown: return "ErrUnknown";
    case ErrNullPointer: return "ErrNullPointer";
    case ErrNotImplemented: return "ErrNotImplemented";
    case ErrInvalidCast: return "ErrInvalidCast";
    case ErrNotInitialized: return "ErrNotInitialized";
    case ErrInsufficientMemory: return "ErrInsufficientMemory";
    case ErrInvalidState: return "ErrInvalidState";
    case ErrInvalidParameter: return "ErrInvalidParameter";
    case ErrInvalidFormat: return "ErrInvalidFormat";
    case ErrEncoder: return "ErrEncoder";
    case ErrVideoScaler: return "ErrVideoScaler";
    case ErrNoData: return "ErrNoData";
    case ErrNotFound: return "ErrNotFound";
    case ErrConversionFailed: return "ErrConversionFailed";
    case ErrNotSupported: return "ErrNotSupported";
    case ErrTimeOut: return "ErrTimeOut";
    case ErrCouldNotOpenFile: return "ErrCouldNotOpenFile";
    case ErrInvalidPath: return "ErrInvalidPath";
    case ErrDeviceInUse: return "ErrDeviceInUse";
    case ErrUnknownUnit: return "ErrUnknownUnit";
    case ErrInvalidOperation: return "ErrInvalidOperation";
    default: break;
    }
    dbgCheckAssertion(false, "GetResultCodeString", __FILE__, __LINE__);
    return "UNKNOWN";
}

std::string NVAVResult::toString() const
{
    char buffer[256] = {};
    switch (m_customType) {
    case kNVAVResultCustomTypeNone:
        snprintf(buffer, sizeof buffer, "NVAVResult %d: %s", m_code, GetResultCodeString(m_code));
        break;
    case kNVAVResultCustomTypeMainConcept:
        snprintf(buffer, sizeof buffer, "MainConcept Result %d", static_cast<int32_t>(m_customCode));
        break;
    case kNVAVResultCustomTypeMac:
        snprintf(buffer, sizeof buffer, "Mac Result %d", static_cast<int32_t>(m_customCode));
        break;
    default:
        break;
    }
    return buffer;
}

std::string NVAVResult::GetMessage() const
{
    return m_message.empty() ? toString() : m_message;
}

void NVAVResult::LogError(const char* format, ...) const
{
    if (Succeeded())
        return;
    va_list args;
    va_start(args, format);
    const std::string prefix = Expand(format, args);
    va_end(args);
    LogInternal(prefix, false);
}

void NVAVResult::Log(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    const std::string prefix = Expand(format, args);
    va_end(args);
    LogInternal(prefix, true);
}

void NVAVResult::LogInternal(const std::string& prefix, bool logSuccess) const
{
    const bool failed = !Succeeded();
    if (!failed && !logSuccess)
        return;
    const std::string line = prefix + " (" + GetMessage() + ")";
    if (failed)
        NPL_ERR("%s", line.c_str());
    else
        NPL_INF("%s", line.c_str());
}

int32_t NVAVResult::_FormattedString(char* buffer, int32_t size, const char* format, va_list args)
{
    if (format == nullptr || buffer == nullptr || size <= 0)
        return 0;
    return vsnprintf(buffer, static_cast<size_t>(size), format, args);
}

std::string NVAVResult::Expand(const char* format, va_list args)
{
    char buffer[kMaxFormattedLength + 1] = {};
    _FormattedString(buffer, sizeof buffer, format, args);
    return buffer;
}
