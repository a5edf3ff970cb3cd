/* A library that starts a process of its own as it is loaded, which keeps the scanner's output
 * open and sleeps for two minutes: a VST3 bundle's binary whose scan must end with its scanner,
 * child included. It writes the child's pid to its own path + ".child"; a library whose file
 * name holds "Hang" then hangs as well. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void forkOnLoad(void)
{
    Dl_info info;
    if (!dladdr((void*) &forkOnLoad, &info) || !info.dli_fname)
        return;
    const pid_t child = fork();
    if (child == 0) {
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);  /* the scanner's output alone is held, nothing of whoever started it */
        for (int i = 0; i < 120; ++i)
            sleep(1);
        _exit(0);
    }
    char path[4096];
    snprintf(path, sizeof path, "%s.child", info.dli_fname);
    FILE* out = fopen(path, "w");
    if (out) {
        fprintf(out, "%d\n", (int) child);
        fclose(out);
    }
    if (strstr(strrchr(info.dli_fname, '/') ? strrchr(info.dli_fname, '/') : info.dli_fname, "Hang"))
        for (;;)
            pause();
}
