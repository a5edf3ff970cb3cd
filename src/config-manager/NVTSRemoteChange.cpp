/*
 * Keeps a stack of change scopes, linked through mOuter, with sCurrent at its top: construction
 * pushes, destruction pops, so scopes must end in reverse order.
 */
#include "config-manager/NVTSRemoteChange.h"

#include <utility>

namespace {

NVTSRemoteChange* sCurrent = nullptr;  // GUI thread only

}  // namespace

NVTSRemoteChange::NVTSRemoteChange(std::function<void()> retry, std::function<void()> afterPart)
    : NVTSRemoteChange(std::move(retry), std::move(afterPart), false)
{
}

NVTSRemoteChange::NVTSRemoteChange(std::function<void()> retry, std::function<void()> afterPart, bool accepted)
    : mRetry(std::move(retry)), mAfterPart(std::move(afterPart)), mAccepted(accepted), mOuter(sCurrent)
{
    sCurrent = this;
}

NVTSRemoteChange::~NVTSRemoteChange() { sCurrent = mOuter; }

NVTSRemoteChange::Part::Part(std::function<void()> part)
{
    const NVTSRemoteChange* change = sCurrent;
    if (!change || change->mAccepted || !change->mRetry || !part)
        return;
    // Copied, because the retry built below may run after the enclosing change is gone.
    std::function<void()> afterPart = change->mAfterPart;
    mScope = std::make_unique<NVTSRemoteChange>(
        [part = std::move(part), afterPart] {
            part();
            if (afterPart)
                afterPart();
        },
        afterPart);
}

NVTSRemoteChange::Part::~Part() = default;

const NVTSRemoteChange* NVTSRemoteChange::Current() { return sCurrent; }

void NVTSRemoteChange::RunAccepted(const std::function<void()>& retry)
{
    if (!retry)
        return;
    // Being accepted, this scope makes any Part created during the retry do nothing, so no
    // narrower question replaces it.
    NVTSRemoteChange accepted({}, {}, true);
    retry();
}
