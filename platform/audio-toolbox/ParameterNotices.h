#pragma once
// Internal: where parameter notices meet the listeners (AudioUnitUtilities.h).
//
// unitChanged is for units that change a parameter themselves, on any thread including a
// render thread: it allocates nothing and takes no lock. The change goes into a fixed-size
// queue (a full queue drops it and counts the drop) and a semaphore wakes the notice thread,
// which hands it to the listeners (and logs drops).

#include "audio-toolbox/AudioUnitUtilities.h"

#include <cstdint>

namespace AudioToolboxInternal::ParameterNotices {

// Any thread; never blocks or allocates.
void unitChanged(const AudioUnitParameter& parameter, AudioUnitParameterValue value);

// Non-audio threads: a notice to every listener registered for the event but the sender.
void notify(AUListenerBase* sender, const AudioUnitEvent& event, AudioUnitParameterValue value, uint64_t hostTime);

// Tests: while held, the notice thread takes nothing from the queue.
void holdNoticeThread(bool hold);
// Changes dropped because the queue was full.
uint64_t droppedCount();
// True when the notice thread has handed on every queued change (for tests).
bool queueDrained();

}  // namespace AudioToolboxInternal::ParameterNotices
