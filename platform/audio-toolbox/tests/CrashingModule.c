/* A library that crashes as it is loaded: a VST3 bundle's binary whose scan must not take the
 * registry down with it. */
#include <signal.h>

__attribute__((constructor)) static void crashOnLoad(void)
{
    raise(SIGSEGV);
}
