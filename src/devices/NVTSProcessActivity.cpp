#include "devices/NVTSProcessActivity.h"

#include "appkit/NSProcessInfo.h"

NVTSProcessActivity::NVTSProcessActivity() : token(std::make_unique<std::shared_ptr<NSActivity>>()) {}

NVTSProcessActivity::~NVTSProcessActivity() { End(); }

int NVTSProcessActivity::Begin()
{
    if (*token)
        return 0;
    if (NSProcessInfo* info = NSProcessInfo::processInfo())
        *token = info->beginActivityWithOptions(NSActivityUserInitiated | NSActivityLatencyCritical, "Tessaro Mixer");
    return 0;
}

void NVTSProcessActivity::End()
{
    if (!*token)
        return;
    if (NSProcessInfo* info = NSProcessInfo::processInfo())
        info->endActivity(*token);
    token->reset();
}

bool NVTSProcessActivity::IsActive() const { return *token != nullptr; }
