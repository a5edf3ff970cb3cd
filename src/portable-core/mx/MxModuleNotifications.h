// Observers of two process-wide events of the Mx runtime: a module's link state changing, and
// the number of non-empty ref-registered lists leaving or returning to zero. Whoever owns those
// states raises the events; the lists do not own their notifiers.
//
// Threads: any thread. Each list is changed and delivered under its own recursive mutex, so a
// notifier may add or remove notifiers of the same list while it is being called.
#pragma once

#include "portable-core/mx/MxModuleSpec.h"
#include "portable-core/mx/MxUID.h"

class MxModuleNotifications {
public:
    class Notifier {
    public:
        virtual ~Notifier() = default;
        virtual void LinkStateChanged(const MxUID&, const MxModuleLinkState&) {}
        virtual void RefRegisteredPoolChanged(bool) {}
    };

    // Forwards link-state changes to a plain function; on the link-state list while it lives.
    class LinkStateSingleton : public Notifier {
    public:
        using Function = void (*)(const MxUID&, const MxModuleLinkState&);
        explicit LinkStateSingleton(Function function);
        ~LinkStateSingleton() override;
        LinkStateSingleton(const LinkStateSingleton&) = delete;
        LinkStateSingleton& operator=(const LinkStateSingleton&) = delete;

        void LinkStateChanged(const MxUID& uid, const MxModuleLinkState& state) override;

    private:
        Function m_function;
    };

    // Appends the notifier; one added twice is called twice.
    static void AddLinkStateNotifier(Notifier* notifier);
    static void AddRefRegisteredPoolNotifier(Notifier* notifier);
    // Removes the first entry of the notifier, if any.
    static void RemoveLinkStateNotifier(Notifier* notifier);
    static void RemoveRefRegisteredPoolNotifier(Notifier* notifier);

    // Calls every link-state notifier in list order; an exception from one is dropped.
    static void ChangeModuleLinkState(const MxUID& uid, const MxModuleLinkState& state);
    // ChangeModuleLinkState for every entry of the list, in order.
    static void ChangeModuleListLinkState(const MxModuleList& list, const MxModuleLinkState& state);

    static int32_t GetNonEmptyRefRegisteredListCount();
    // True: one more non-empty list; the change to 1 notifies true. False: one fewer; the
    // change to 0 notifies false.
    static void ChangeRefRegisteredListState(bool nonEmpty);
};
