#include "config-manager/NVTSRemoteChange.h"

#include <utility>

namespace {

NVTSRemoteChange* sCurrent = nullptr;  // GUI thread only

}  // namespace

NVTSRemoteChange::NVTSRemoteChange(std::function<void()> retry) : NVTSRemoteChange(std::move(retry), false) {}

NVTSRemoteChange::NVTSRemoteChange(std::function<void()> retry, bool accepted)
    : mRetry(std::move(retry)), mAccepted(accepted), mOuter(sCurrent)
{
    sCurrent = this;
}

NVTSRemoteChange::~NVTSRemoteChange() { sCurrent = mOuter; }

const NVTSRemoteChange* NVTSRemoteChange::Current() { return sCurrent; }

void NVTSRemoteChange::RunAccepted(const std::function<void()>& retry)
{
    if (!retry)
        return;
    NVTSRemoteChange accepted({}, true);
    retry();
}
