/*
 * Creates event objects that capture the simulated modifier flags at creation. The flags live in
 * one atomic, so setting and reading them needs no lock.
 */
#include "appkit/CGEvent.h"

#include "appkit/Simulation.h"
#include "core-foundation/CFObject.h"

#include <atomic>

namespace {
constexpr CFTypeID kEventTypeID = 120;
std::atomic<CGEventFlags> gModifierFlags{0};
}  // namespace

struct CGEventImpl : cfimpl::Object {
    explicit CGEventImpl(CGEventFlags f) : cfimpl::Object(kEventTypeID), flags(f) {}
    // Const, so a later setModifierFlags does not alter events that already exist.
    const CGEventFlags flags;
};

CGEventRef CGEventCreate(CGEventSourceRef) { return new CGEventImpl(gModifierFlags.load()); }

CGEventFlags CGEventGetFlags(CGEventRef event) {
    const auto* e = cfimpl::cast<CGEventImpl>(event, kEventTypeID);
    // A reference that does not cast to an event reads as no modifiers held.
    return e ? e->flags : 0;
}

CFTypeID CGEventGetTypeID(void) { return kEventTypeID; }

namespace AppKitSimulation {
void setModifierFlags(uint64_t flags) { gModifierFlags.store(flags); }
}  // namespace AppKitSimulation
