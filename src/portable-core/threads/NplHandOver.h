// Tells the thread sanitizer about a hand-over between threads that it cannot see: data passed
// through a library built without it (Qt's event queues and timers synchronise inside Qt).
// NplHandOverSend(key) on the sending thread after the last write of what is handed over,
// NplHandOverReceive(key) on the receiving thread before the first read; key is any address
// both sides share (the object that carries the job). Compiles to nothing in other builds.
//
// Threads: any thread.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define NPL_HAND_OVER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NPL_HAND_OVER_TSAN 1
#endif
#endif

#if defined(NPL_HAND_OVER_TSAN)
#include <sanitizer/tsan_interface.h>

inline void NplHandOverSend(const void* key) { __tsan_release(const_cast<void*>(key)); }
inline void NplHandOverReceive(const void* key) { __tsan_acquire(const_cast<void*>(key)); }
#else
inline void NplHandOverSend(const void*) {}
inline void NplHandOverReceive(const void*) {}
#endif
