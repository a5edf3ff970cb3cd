/* A library that starts a process of its own as it is loaded, which keeps the scanner's output
 * open and sleeps for two minutes: a VST3 bundle's binary whose scan must end with its scanner,
 * child included. It writes the child's pid to its own path + ".child"; a library whose file
 * name holds "Hang" then hangs as well. One whose name holds "Setsid" leaves the scanner's
 * session and group first (setsid, then a second fork whose process is the one named in the
 * file), as a daemon does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static void writePid(const char* library, pid_t pid)
{
    char path[4096];
    snprintf(path, sizeof path, "%s.child", library);
    FILE* out = fopen(path, "w");
    if (out) {
        fprintf(out, "%d\n", (int) pid);
        fclose(out);
    }
}

__attribute__((constructor)) static void forkOnLoad(void)
{
    Dl_info info;
    if (!dladdr((void*) &forkOnLoad, &info) || !info.dli_fname)
        return;
    const char* base = strrchr(info.dli_fname, '/') ? strrchr(info.dli_fname, '/') : info.dli_fname;
    const int leaves = strstr(base, "Setsid") != NULL;
    const pid_t child = fork();
    if (child == 0) {
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);  /* the scanner's output alone is held, nothing of whoever started it */
        if (leaves) {
            setsid();
            const pid_t daemon = fork();
            if (daemon != 0) {
                writePid(info.dli_fname, daemon);
                _exit(0);
            }
        }
        for (int i = 0; i < 120; ++i)
            sleep(1);
        _exit(0);
    }
    if (leaves)
        waitpid(child, NULL, 0);  /* the file names the process that left */
    else
        writePid(info.dli_fname, child);
    if (strstr(strrchr(info.dli_fname, '/') ? strrchr(info.dli_fname, '/') : info.dli_fname, "Hang"))
        for (;;)
            pause();
}
