#include "portable-core/mx/MxCoreTypes.h"

#include "portable-core/mx/MxGenericException.h"
#include "portable-core/runtime/NPLResult.h"
#include "portable-core/runtime/USRRuntime.h"

#include <atomic>
#include <cstring>

namespace {

// Set when a spec is filled with the default allocator; the default cookie points at it.
std::atomic<int32_t> sDefaultCookie{0};

__serBlock* DefaultAllocate(__mxLTRef*, int32_t size)
{
    return size > 0 ? static_cast<__serBlock*>(USRMalloc(static_cast<unsigned>(size))) : nullptr;
}

void DefaultFree(__mxLTRef*, __serBlock* block) { USRFree(block); }

char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(USRMalloc(static_cast<unsigned>(length + 1)));
    if (copy == nullptr)
        USRThrowAllocFailure();
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace

int32_t MxStringExtent::Length(const char* text) { return text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text)); }

MxString::MxString(const char* text) : m_text(CopyText(text, text != nullptr ? std::strlen(text) : 0)) {}

MxString::MxString(const char* text, int32_t length)
    : m_text(CopyText(text, length >= 0 ? static_cast<size_t>(length) : MxStringExtent::Length(text)))
{
}

MxString& MxString::operator=(const MxString& other)
{
    if (this != &other) {
        char* copy = CopyText(other.m_text, std::strlen(other.m_text));
        USRFree(m_text);
        m_text = copy;
    }
    return *this;
}

MxString::MxString(MxString&& other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }

MxString& MxString::operator=(MxString&& other) noexcept
{
    if (this != &other) {
        USRFree(m_text);
        m_text = other.m_text;
        other.m_text = nullptr;
    }
    return *this;
}

MxString::~MxString() { USRFree(m_text); }

bool operator==(const MxString& a, const MxString& b)
{
    return USRStrcmp(a.m_text != nullptr ? a.m_text : "", b.m_text != nullptr ? b.m_text : "") == 0;
}

MxStringExtent MxPrettyFunction::GetScopedName() const
{
    const char* whole = m_text != nullptr ? m_text : "";
    const char* paren = std::strchr(whole, '(');
    if (paren == nullptr || paren == whole || paren[-1] == ' ')
        return {whole, MxStringExtent::Length(whole)};
    const char* start = paren;
    while (start > whole && start[-1] != ' ')
        --start;
    return {start, static_cast<int32_t>(paren - start)};
}

MxStringExtent MxPrettyFunction::GetFirstScopeFragment() const
{
    MxStringExtent name = GetScopedName();
    const void* colon = std::memchr(name.text, ':', static_cast<size_t>(name.length));
    if (colon != nullptr)
        name.length = static_cast<int32_t>(static_cast<const char*>(colon) - name.text);
    return name;
}

void MxEAMake(MxExternalAtomSpec& spec, int32_t size)
{
    sDefaultCookie.store(10101010, std::memory_order_relaxed);
    spec.cookie = reinterpret_cast<__mxLTRef*>(&sDefaultCookie);
    spec.allocate = &DefaultAllocate;
    spec.free = &DefaultFree;
    spec.block = DefaultAllocate(spec.cookie, size);
    if (size > 0 && spec.block == nullptr)
        USRThrowAllocFailure();
    spec.size = spec.block != nullptr ? size : 0;
}

void MxError::Throw(const int32_t& code) { throw MxGenericException(code, "MxError"); }

void MxRefuseLayout()
{
    NPLThrow(kSerErrLayout);
    throw static_cast<int>(kSerErrLayout);  // NPLThrow only returns while its guard is set
}
