/*
 * Holds at most one latency-critical system activity, from Begin until End or destruction.
 */
#include "devices/NVTSProcessActivity.h"

#include "appkit/NSProcessInfo.h"

NVTSProcessActivity::NVTSProcessActivity() = default;

NVTSProcessActivity::~NVTSProcessActivity()
{
    End();
}

int NVTSProcessActivity::Begin()
{
    // Repeated calls keep the running activity, so a single End finishes it.
    if (mActivity)
        return 0;
    if (NSProcessInfo* info = NSProcessInfo::processInfo())
        mActivity = info->beginActivityWithOptions(NSActivityUserInitiated | NSActivityLatencyCritical, "Tessaro Mixer");
    return 0;
}

void NVTSProcessActivity::End()
{
    if (!mActivity)
        return;
    if (NSProcessInfo* info = NSProcessInfo::processInfo())
        info->endActivity(mActivity);
    // Cleared so that a later Begin can start a new one.
    mActivity.reset();
}
