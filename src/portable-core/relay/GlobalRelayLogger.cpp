#include "portable-core/relay/GlobalRelayLogger.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/runtime/SafeVar.h"
#include "portable-core/runtime/USRRuntime.h"

#include <new>

namespace {

// Zero at start: no object. The record's state word is the reference count (see the header).
SafeVarStorage<GlobalRelayLogger> sGlobalRelayLoggerStorage;

std::atomic<int32_t>& State() { return sGlobalRelayLoggerStorage.record.state; }

// Raises the state by one once nobody is making or destroying the object; the previous state.
int32_t RaiseWhenSettled()
{
    std::atomic<int32_t>& state = State();
    int32_t current = state.load();
    for (;;) {
        if (current == 1) {
            USRSleepUs(10);
            current = state.load();
            continue;
        }
        if (state.compare_exchange_weak(current, current + 1))
            return current;
    }
}

}  // namespace

CCountedPtr<CRelayLogger> GlobalRelayLogger::Acquire()
{
    GlobalRelayLogger* object = sGlobalRelayLoggerStorage.Object();
    if (RaiseWhenSettled() == 0) {
        try {
            ::new (object) GlobalRelayLogger();
        } catch (...) {
            State().store(0);
            return CCountedPtr<CRelayLogger>();
        }
        sGlobalRelayLoggerStorage.record.storage = &sGlobalRelayLoggerStorage;
        State().store(2);
    }
    CCountedPtr<CRelayLogger> result(object);
    object->rc_Unref();  // drops the temporary raise that kept the object alive
    return result;
}

int GlobalRelayLogger::WriteLogBytes(const char* tag, CRelayLogLevel level, const char* bytes, int length) const
{
    if (level >= 2 && level <= 5 && length > 0 && bytes != nullptr) {
        const char* function = tag != nullptr && tag[0] != '\0'
                                   ? tag
                                   : "virtual int GlobalRelayLogger::WriteLogBytes(const char *, CRelayLogLevel, "
                                     "const char *, int) const";
        dbgprintf_(5 - level, "npl", "CRelayLogger", function, "%.*s\n", length, bytes);
    }
    return length;
}

void GlobalRelayLogger::CrashWorthyError() const {}

uint32_t GlobalRelayLogger::rc_Ref() const noexcept { return static_cast<uint32_t>(RaiseWhenSettled() - 1); }

uint32_t GlobalRelayLogger::rc_Unref() const noexcept
{
    const int32_t previous = State().fetch_sub(1);
    if (previous == 2) {
        // State is now 1 (busy): nobody can take a reference while the object goes.
        rc_WillPlacementDestruct();
        this->~GlobalRelayLogger();
        State().store(0);
        return 0;
    }
    return static_cast<uint32_t>(previous - 2);
}

uint32_t GlobalRelayLogger::rc_GetRefCount() const
{
    const int32_t state = State().load();
    return static_cast<uint32_t>(state >= 2 ? state - 1 : state);
}

SafeVarRecord* GlobalRelayLogger::rc_GetSafeVarRecord() const { return &sGlobalRelayLoggerStorage.record; }
