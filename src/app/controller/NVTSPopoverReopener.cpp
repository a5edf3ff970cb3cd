#include "app/controller/NVTSPopoverReopener.h"

#include <QCoreApplication>
#include <QTimer>

#include <map>

namespace {
std::map<std::string, std::function<void()>>& reopeners()
{
    static std::map<std::string, std::function<void()>> table;
    return table;
}
}  // namespace

void NVTSPopoverReopener::RegisterReopenerWithID(const std::string& popoverId, std::function<void()> reopen)
{
    reopeners()[popoverId] = std::move(reopen);
}

void NVTSPopoverReopener::UnregisterReopenerWithID(const std::string& popoverId)
{
    reopeners().erase(popoverId);
}

void NVTSPopoverReopener::PerformDelayedAndReopen(std::string popoverId, std::function<bool()> action)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [id = std::move(popoverId), action = std::move(action)] {
        if (!action || !action())
            return;
        const auto found = reopeners().find(id);
        if (found == reopeners().end() || !found->second)
            return;
        auto reopen = found->second;  // the reopen may register again
        reopen();
    });
}
