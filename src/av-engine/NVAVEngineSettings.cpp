#include "av-engine/NVAVEngineSettings.h"

#include "av-engine/NVAVEngineSettingsConstants.h"

NVAVUTF8String NVAVEngineSettings::GetCompanyName(bool shortForm)
{
    return shortForm ? kNVAVCompanyNameShort : kNVAVCompanyNameLong;
}

NVAVUTF8String NVAVEngineSettings::GetProductName(bool shortForm)
{
    return shortForm ? PRODUCT_NAME_SHORT : PRODUCT_NAME_LONG;
}
