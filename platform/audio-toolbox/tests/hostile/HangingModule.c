/* A library that hangs as it is loaded: a VST3 bundle's binary whose scan must not hold the
 * program. */
#include <unistd.h>

__attribute__((constructor)) static void hangOnLoad(void)
{
    for (;;) pause();
}
