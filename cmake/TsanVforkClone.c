/* Linked into every executable of a thread-sanitizer build.
 * ThreadSanitizer 14 handles each clone() as a fork: it detaches the calling thread before the
 * call and attaches it again in the child and in the parent. With CLONE_VM (Qt starts processes
 * with vfork semantics) the child shares the parent's memory, so the parent finds itself
 * attached already and the runtime aborts. A clone that shares memory is passed straight to the
 * C library: the parent waits until the child has exec'd, as with vfork. Any other clone keeps
 * the sanitizer's handling. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*CloneFunction)(int (*)(void*), void*, int, void*, ...);

/* The sanitizer's own handling; weak, so a program built without the sanitizer still links. */
extern int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, int* parent_tid, void* tls,
                               pid_t* child_tid) __attribute__((weak));

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    int* parent_tid = va_arg(rest, int*);
    void* tls = va_arg(rest, void*);
    pid_t* child_tid = va_arg(rest, pid_t*);
    va_end(rest);
    if (!(flags & CLONE_VM) && __interceptor_clone)
        return __interceptor_clone(fn, stack, flags, arg, parent_tid, tls, child_tid);
    static CloneFunction library;
    CloneFunction real = __atomic_load_n(&library, __ATOMIC_ACQUIRE);
    if (!real) {
        real = (CloneFunction)dlsym(RTLD_NEXT, "clone");
        __atomic_store_n(&library, real, __ATOMIC_RELEASE);
    }
    return real(fn, stack, flags, arg, parent_tid, tls, child_tid);
}
