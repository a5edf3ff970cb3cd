#include "portable-core/mx/MxModuleNotifications.h"

#include "portable-core/mx/MxMutexBase.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/runtime/SafeVar.h"

#include <vector>

namespace {

struct NotifierList {
    MxMutexBase mutex{true};
    std::vector<MxModuleNotifications::Notifier*> notifiers;

    void Add(MxModuleNotifications::Notifier* notifier)
    {
        const StMxMutexLock lock(mutex);
        notifiers.push_back(notifier);
    }

    void Remove(MxModuleNotifications::Notifier* notifier)
    {
        const StMxMutexLock lock(mutex);
        for (auto it = notifiers.begin(); it != notifiers.end(); ++it) {
            if (*it == notifier) {
                notifiers.erase(it);
                return;
            }
        }
    }

    // By index, so that a notifier may change the list while it is called.
    template <typename Call>
    void Deliver(const Call& call)
    {
        const StMxMutexLock lock(mutex);
        for (size_t i = 0; i < notifiers.size(); ++i) {
            try {
                call(*notifiers[i]);
            } catch (...) {
                // A failing notifier does not keep the others from hearing.
            }
        }
    }
};

// Never torn down: static notifiers remove themselves at exit.
NotifierList& LinkStateList()
{
    static SafeVarStorage<NotifierList> storage;
    return StSafeVarManager<NotifierList, 0>::Access(storage);
}

NotifierList& RefRegisteredPoolList()
{
    static SafeVarStorage<NotifierList> storage;
    return StSafeVarManager<NotifierList, 0>::Access(storage);
}

volatile int32_t sNonEmptyRefRegisteredLists = 0;

}  // namespace

MxModuleNotifications::LinkStateSingleton::LinkStateSingleton(Function function) : m_function(function)
{
    AddLinkStateNotifier(this);
}

MxModuleNotifications::LinkStateSingleton::~LinkStateSingleton() { RemoveLinkStateNotifier(this); }

void MxModuleNotifications::LinkStateSingleton::LinkStateChanged(const MxUID& uid, const MxModuleLinkState& state)
{
    if (m_function != nullptr)
        m_function(uid, state);
}

void MxModuleNotifications::AddLinkStateNotifier(Notifier* notifier) { LinkStateList().Add(notifier); }
void MxModuleNotifications::AddRefRegisteredPoolNotifier(Notifier* notifier) { RefRegisteredPoolList().Add(notifier); }
void MxModuleNotifications::RemoveLinkStateNotifier(Notifier* notifier) { LinkStateList().Remove(notifier); }
void MxModuleNotifications::RemoveRefRegisteredPoolNotifier(Notifier* notifier) { RefRegisteredPoolList().Remove(notifier); }

void MxModuleNotifications::ChangeModuleLinkState(const MxUID& uid, const MxModuleLinkState& state)
{
    LinkStateList().Deliver([&](Notifier& notifier) { notifier.LinkStateChanged(uid, state); });
}

void MxModuleNotifications::ChangeModuleListLinkState(const MxModuleList& list, const MxModuleLinkState& state)
{
    for (const MxModuleEntry* entry = list.First(); entry != nullptr; entry = MxModuleList::Next(entry))
        ChangeModuleLinkState(entry->GetUID(), state);
}

int32_t MxModuleNotifications::GetNonEmptyRefRegisteredListCount() { return MxAtomicAdd(0, &sNonEmptyRefRegisteredLists); }

void MxModuleNotifications::ChangeRefRegisteredListState(bool nonEmpty)
{
    const int32_t count = MxAtomicAdd(nonEmpty ? 1 : -1, &sNonEmptyRefRegisteredLists);
    if (count == (nonEmpty ? 1 : 0))
        RefRegisteredPoolList().Deliver([&](Notifier& notifier) { notifier.RefRegisteredPoolChanged(nonEmpty); });
}
