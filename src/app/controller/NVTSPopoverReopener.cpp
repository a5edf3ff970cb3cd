/*
 * Keeps a table of callbacks by popover identifier and runs a popover's action from a zero-delay
 * timer, calling the matching callback if the action returns true. The table is looked up after
 * the action, so registrations the action makes or empties take effect.
 */
#include "app/controller/NVTSPopoverReopener.h"

#include <QTimer>

NVTSPopoverReopener::NVTSPopoverReopener(std::function<void()> reopen) : mReopen(std::move(reopen)) {}

NVTSPopoverReopener::~NVTSPopoverReopener() = default;

void NVTSPopoverReopener::Reopen()
{
    if (mReopen)
        mReopen();
}

std::map<std::string, std::shared_ptr<NVTSPopoverReopener>>& NVTSPopoverReopener::reopeners()
{
    static std::map<std::string, std::shared_ptr<NVTSPopoverReopener>> table;
    return table;
}

void NVTSPopoverReopener::RegisterReopenerWithID(const std::string& popoverId, std::function<void()> reopen)
{
    reopeners()[popoverId] = std::make_shared<NVTSPopoverReopener>(std::move(reopen));
}

void NVTSPopoverReopener::UnregisterReopenerWithID(const std::string& popoverId)
{
    // Looked up with find, so an unknown identifier adds no entry.
    const auto found = reopeners().find(popoverId);
    if (found != reopeners().end())
        found->second.reset();
}

void NVTSPopoverReopener::PerformDelayedAndReopen(const std::string& popoverId, std::function<bool()> action)
{
    QTimer::singleShot(0, Qt::PreciseTimer, [id = popoverId, action = std::move(action)] {
        // An empty action counts as false: nothing is reopened.
        if (!action || !action())
            return;
        // Held for the call: a registration made by the reopen cannot free it underneath.
        const std::shared_ptr<NVTSPopoverReopener> reopener = reopeners()[id];
        if (reopener)
            reopener->Reopen();
    });
}
