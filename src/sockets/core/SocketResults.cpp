#include "sockets/core/SocketResults.h"

#include "portable-core/runtime/SafeVar.h"

namespace {

const char* const kNames[] = {
    "Socket operation timed out",
    "End of socket stream",
    "Socket I/O error",
    "Socket parameter error",
    "Socket state error",
    "Socket unblocked",
    "Socket operation completed partially",
    "Socket reentrancy check failed",
};

NPL_SAFE_VAR_UNIT_RECORD(sDataSocketUnit, "CDataSocket", 0)
NPL_SAFE_VAR(SocketResultNames_kSocketResultFacility, sSocketResultNames)

[[maybe_unused]] const bool sStaticInits = (CDataSocket_StaticInits(), true);

}  // namespace

const char* SocketResultNames_kSocketResultFacility::GetResultName(NPLResult result) const
{
    const uint32_t code = static_cast<uint32_t>(result);
    if (code < 0x8C000001u || code > 0x8C000008u)
        return nullptr;
    return kNames[code - 0x8C000001u];
}

void CDataSocket_StaticInits()
{
    sDataSocketUnit_svi();
    sSocketResultNames_svi();
}
