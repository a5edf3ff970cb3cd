#pragma once
// The least of the dispatch library that callers need: the global concurrent queues, async
// work on them and delayed work (dispatch_after). Work runs on a small pool of real threads.
// Any thread may call these functions. Blocks are replaced by std::function.

#include "dispatch/MachTime.h"

#include <cstdint>
#include <functional>

extern "C" {

typedef struct DispatchQueueImpl* dispatch_queue_t;
typedef uint64_t dispatch_time_t;
typedef void (*dispatch_function_t)(void* context);

#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)
#define NSEC_PER_SEC 1000000000ull
#define NSEC_PER_MSEC 1000000ull
#define NSEC_PER_USEC 1000ull

#define DISPATCH_QUEUE_PRIORITY_HIGH 2
#define DISPATCH_QUEUE_PRIORITY_DEFAULT 0
#define DISPATCH_QUEUE_PRIORITY_LOW (-2)
#define DISPATCH_QUEUE_PRIORITY_BACKGROUND (-32768)

// One of the process-wide concurrent queues; all priorities share one pool of threads.
dispatch_queue_t dispatch_get_global_queue(long identifier, unsigned long flags);
// The serial queue of the main thread. Its work runs only when the main thread drains it
// (DispatchSimulation::drainMainQueue, called by the event loop or a test).
dispatch_queue_t dispatch_get_main_queue(void);
// A point on the host clock delta nanoseconds after when (DISPATCH_TIME_NOW: the current time).
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
void dispatch_after_f(dispatch_time_t when, dispatch_queue_t queue, void* context, dispatch_function_t work);

}  // extern "C"

void dispatch_async(dispatch_queue_t queue, std::function<void()> work);
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, std::function<void()> work);
