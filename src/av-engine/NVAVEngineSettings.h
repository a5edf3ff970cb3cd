// The engine settings record. So far only its two static name queries.
//
// Threads: the queries read the product names, which are set once at start-up; any thread.
#pragma once

#include "av-engine/AppDataDirectory.h"

class NVAVEngineSettings {
public:
    // "Norvane" for the short form, "Norvane Systems" otherwise.
    static NVAVUTF8String GetCompanyName(bool shortForm);
    // PRODUCT_NAME_SHORT for the short form, PRODUCT_NAME_LONG otherwise.
    static NVAVUTF8String GetProductName(bool shortForm);
};
