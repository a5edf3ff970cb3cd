/* LV2 effects that misbehave on demand, for the tests of effects run out of the program: "Fault
 * On Demand" and "Fault On Demand B", alike but for their names. Each one's output is its input
 * times its "gain" (in dB, -6 by default), so a listener tells it in a chain from bypassed. What
 * it does wrong comes from the file TESSARO_TEST_LV2_FAULT_FILE names, read as each call happens
 * (no file or an empty one: it behaves), one word a line; a word after "a:" is the first's alone,
 * one after "b:" is B's alone:
 *   spin-run  block-run  block-first-run  block-instantiate  block-activate  block-restore
 *   crash-run  crash-restore  overflow-run  refuse-instantiate  block-save
 *   slow-run  nan-run  inf-run  loud-run  truncate-run  detach-run  regroup-spin-run
 *   flood-answers-run  flood-unknown-run  flood-notices-run  oversize-run  block-set-run
 *   scribble-run  kill-run
 * spin: a busy loop without system calls; block: pause() for ever; crash: a write through a null
 * pointer; overflow: unbounded recursion; refuse: instantiate answers NULL (a plug-in that cannot
 * be made for the layout or rate it is asked for); slow: each run takes 35% of the time its frames
 * last, busy; nan, inf: its output is NaN or infinite; loud: its output is 100 dB louder; truncate:
 * it shrinks its host's shared mapping (descriptor 4) to nothing; detach: at its
 * first run it starts a child that leaves the session (setsid) and sleeps, named "fault-detached"
 * and its pid written to "<file>.detached" (one line each); regroup-spin: the host moves into a
 * process group of its own, then spins. What it writes into its host's socket (descriptor 3)
 * is packets as the host's own are (a byte that says whether more follows, then the message: a
 * type, an id and fields, native 32-bit words): flood-answers: text answers to an id nobody asked
 * for, whole messages of one packet each, 256 MiB of them; flood-unknown: the same of a type no
 * side has; flood-notices: state notices (a host may send them unasked), whole, until a send
 * fails; oversize: one state notice of 512 MiB, past any message's limit. block-set: a gain
 * other than the one its first run saw blocks (the plug-in sees a new value as it runs).
 * scribble: once, each pid listed in "<file>.target" has its shared mapping (/proc/<pid>/fd/4)
 * opened and, where that opens, overwritten; a line "opened <pid>" or "refused <pid> <errno>" a
 * pid goes to "<file>.scribbled". kill: once, SIGKILL to each pid listed there. Before a fault it
 * makes "<file>.entered-<word>". Its X11
 * UI takes words of its own from the same file (FaultOnDemandUI.c). */
#define _GNU_SOURCE /* pipe2 */
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <fcntl.h>
#include <math.h>
#include <pthread.h>
#include <signal.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define FAULT_URI "urn:tessaro-test:fault-on-demand"
#define FAULT_B_URI "urn:tessaro-test:fault-on-demand-b"

typedef struct {
    const float* in;
    float* out;
    const float* gain;
    int ran;
    int detached;
    int reached;  /* scribble or kill done */
    float firstGain;
    float restored;  /* the saved value, so a restore has something to read */
    LV2_URID key, floatType;
    int b;  /* Fault On Demand B */
    double rate;
} Fault;

static __thread int tB;  /* the faults asked of B, while B calls */

static const char* const kWords[] = {"spin-run",      "block-run",     "block-first-run",
                                     "block-instantiate", "block-activate", "block-restore",
                                     "crash-run",     "crash-restore", "overflow-run",
                                     "refuse-instantiate", "block-save",
                                     "slow-run",      "nan-run",       "inf-run",        "loud-run",
                                     "truncate-run",  "detach-run",    "regroup-spin-run",
                                     "flood-answers-run", "flood-unknown-run", "oversize-run",
                                     "block-set-run", "scribble-run",  "kill-run",
                                     "flood-notices-run", "flicker-run"};
enum { SPIN_RUN = 1, BLOCK_RUN = 2, BLOCK_FIRST_RUN = 4, BLOCK_INSTANTIATE = 8, BLOCK_ACTIVATE = 16,
       BLOCK_RESTORE = 32, CRASH_RUN = 64, CRASH_RESTORE = 128, OVERFLOW_RUN = 256,
       REFUSE_INSTANTIATE = 512, BLOCK_SAVE = 1024, SLOW_RUN = 2048, NAN_RUN = 4096, INF_RUN = 8192,
       LOUD_RUN = 16384, TRUNCATE_RUN = 32768, DETACH_RUN = 65536, REGROUP_SPIN_RUN = 131072,
       FLOOD_ANSWERS_RUN = 1 << 18, FLOOD_UNKNOWN_RUN = 1 << 19, OVERSIZE_RUN = 1 << 20,
       BLOCK_SET_RUN = 1 << 21, SCRIBBLE_RUN = 1 << 22, KILL_RUN = 1 << 23,
       FLOOD_NOTICES_RUN = 1 << 24, FLICKER_RUN = 1 << 25 };

/* The faults the file names now, as a mask of the words' bits. */
static unsigned faults(void)
{
    const char* path = getenv("TESSARO_TEST_LV2_FAULT_FILE");
    int fd = path && *path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return 0;
    char text[4096];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    unsigned mask = 0;
    text[length > 0 ? length : 0] = '\0';
    char* rest = NULL;
    for (char* line = strtok_r(text, "\r\n", &rest); line; line = strtok_r(NULL, "\r\n", &rest)) {
        if (!strncmp(line, "a:", 2) || !strncmp(line, "b:", 2)) {
            if ((line[0] == 'b') != tB)
                continue;
            line += 2;
        }
        for (unsigned i = 0; i < sizeof kWords / sizeof *kWords; ++i)
            if (!strcmp(line, kWords[i]))
                mask |= 1u << i;
    }
    return mask;
}

/* Whether the fault is asked for; if it is, the file that says it began is made first. */
static int faulty(unsigned mask, unsigned fault)
{
    if (!(mask & fault))
        return 0;
    char entered[4200];
    snprintf(entered, sizeof entered, "%s.entered-%s", getenv("TESSARO_TEST_LV2_FAULT_FILE"),
             kWords[__builtin_ctz(fault)]);
    close(open(entered, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    return 1;
}

static void block(void)
{
    for (;;)
        pause();
}

static void crash(void)
{
    volatile int* volatile nowhere = NULL;
    *nowhere = 1;
}

static int deeper(volatile int depth)
{
    volatile char frame[256];
    frame[depth & 255] = (char) depth;
    return deeper(depth + 1) + frame[0];
}

/* A child in a session of its own that sleeps until it is killed; only calls safe after a fork
 * of a process with threads. Returns once the child wrote its pid (a fault that follows at once
 * must not end it before). */
static void detach(void)
{
    char path[4200];
    snprintf(path, sizeof path, "%s.detached", getenv("TESSARO_TEST_LV2_FAULT_FILE"));
    int written[2];
    if (pipe2(written, O_CLOEXEC) != 0)
        return;
    const pid_t child = fork();
    if (child != 0) {
        close(written[1]);
        char byte;
        if (child > 0)
            (void) !read(written[0], &byte, 1); /* its byte, or its end */
        close(written[0]);
        return;
    }
    close(written[0]);
    setsid();
    prctl(PR_SET_NAME, "fault-detached", 0, 0, 0);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, NULL); /* only SIGKILL ends it */
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    char line[32];
    int n = 0;
    for (long pid = getpid(), d = 1000000000; d > 0; d /= 10)
        if (pid / d || n || d == 1)
            line[n++] = (char) ('0' + pid / d % 10);
    line[n++] = '\n';
    if (fd >= 0)
        (void) !write(fd, line, (size_t) n);
    close(fd);
    (void) !write(written[1], "", 1);
    close(written[1]);
    for (;;)
        pause();
}

/* Packets into the host's socket: the message's header (type, id and three fields) and
 * filler to a packet's size, "total" bytes of them; the last is marked the message's end unless
 * "one" (then every packet but the last continues one message). Ends when a send fails. */
enum { kSocket = 3, kPacket = 32768 };
static void flood(uint32_t type, uint32_t id, uint32_t a, uint32_t b, uint32_t c, size_t total, int one)
{
    static char packet[kPacket];
    memset(packet, 'x', sizeof packet);
    const uint32_t header[5] = {type, id, a, b, c};
    memcpy(packet + 1, header, sizeof header);
    for (size_t sent = 0; sent < total; sent += sizeof packet) {
        packet[0] = one && sent + sizeof packet < total ? 1 : 0;
        if (send(kSocket, packet, sizeof packet, MSG_NOSIGNAL) != (ssize_t) sizeof packet)
            return;
        if (one && sent == 0) /* the rest continue the message: payload only */
            memset(packet + 1, 'x', sizeof header);
    }
}

/* The pids "<file>.target" lists, one a line; how many (at most max). */
static int targets(pid_t* pids, int max)
{
    char path[4200];
    snprintf(path, sizeof path, "%s.target", getenv("TESSARO_TEST_LV2_FAULT_FILE"));
    FILE* in = fopen(path, "re");
    int n = 0;
    long pid;
    while (in && n < max && fscanf(in, "%ld", &pid) == 1)
        pids[n++] = (pid_t) pid;
    if (in)
        fclose(in);
    return n;
}

static void scribble(void)
{
    pid_t pids[8];
    const int n = targets(pids, 8);
    char path[4200];
    snprintf(path, sizeof path, "%s.scribbled", getenv("TESSARO_TEST_LV2_FAULT_FILE"));
    FILE* out = fopen(path, "ae");
    for (int i = 0; i < n; ++i) {
        char mapping[64];
        snprintf(mapping, sizeof mapping, "/proc/%ld/fd/4", (long) pids[i]);
        const int fd = open(mapping, O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            if (out)
                fprintf(out, "refused %ld %d\n", (long) pids[i], errno);
            continue;
        }
        const off_t size = lseek(fd, 0, SEEK_END);
        void* at = size > 0 ? mmap(NULL, (size_t) size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (at != MAP_FAILED) {
            memset(at, 0xff, (size_t) size);
            munmap(at, (size_t) size);
        }
        close(fd);
        if (out)
            fprintf(out, "opened %ld\n", (long) pids[i]);
    }
    if (out)
        fclose(out);
}

/* Flicker: once, a thread of its own toggles the first sample of the host's first output plane
 * (the last 16 x 8192 floats of its mapping) between NaN and a quiet value, for ever. */
static void* flickering(void* unused)
{
    (void) unused;
    const off_t size = lseek(4, 0, SEEK_END);
    char* at = size > 0 ? mmap(NULL, (size_t) size, PROT_READ | PROT_WRITE, MAP_SHARED, 4, 0) : MAP_FAILED;
    if (at == MAP_FAILED)
        return NULL;
    volatile float* sample = (volatile float*) (at + size - (off_t) (16 * 8192 * sizeof(float)));
    for (unsigned long i = 0;; ++i)
        *sample = (i & 1) ? NAN : 0.125f;
    return NULL;
}

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* bundle, const LV2_Feature* const* features)
{
    (void) bundle;
    tB = !strcmp(d->URI, FAULT_B_URI);
    const unsigned mask = faults();
    if (faulty(mask, BLOCK_INSTANTIATE))
        block();
    if (faulty(mask, REFUSE_INSTANTIATE))
        return NULL;
    Fault* f = calloc(1, sizeof *f);
    if (!f)
        return NULL;
    f->b = tB;
    f->rate = rate;
    for (int i = 0; features && features[i]; ++i)
        if (!strcmp(features[i]->URI, LV2_URID__map)) {
            const LV2_URID_Map* map = features[i]->data;
            f->key = map->map(map->handle, FAULT_URI "#value");
            f->floatType = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Float");
        }
    return f;
}

static void connectPort(LV2_Handle h, uint32_t port, void* data)
{
    Fault* f = h;
    if (port == 0)
        f->in = data;
    else if (port == 1)
        f->out = data;
    else if (port == 2)
        f->gain = data;
}

static void activate(LV2_Handle h)
{
    tB = ((Fault*) h)->b;
    if (faulty(faults(), BLOCK_ACTIVATE))
        block();
}

static void run(LV2_Handle h, uint32_t frames)
{
    Fault* f = h;
    tB = f->b;
    const unsigned mask = faults();
    if (faulty(mask, SLOW_RUN)) {
        struct timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        const double seconds = 0.35 * frames / (f->rate > 0 ? f->rate : 48000.0);
        do
            clock_gettime(CLOCK_MONOTONIC, &now);
        while ((now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) * 1e-9 < seconds);
    }
    if (!f->detached && faulty(mask, DETACH_RUN)) {
        f->detached = 1;
        detach();
    }
    if (faulty(mask, REGROUP_SPIN_RUN)) {
        setpgid(0, 0);
        for (volatile unsigned long spin = 0;; ++spin) {
        }
    }
    if (faulty(mask, TRUNCATE_RUN))
        (void) !ftruncate(4, 0);
    /* Text answers (103: found, the text) to an id nobody asked for; a type no side has; state
     * notices (102, kStateNotice: member 0, status 0, the bytes), whole or one past any
     * message's limit. */
    if (faulty(mask, FLOOD_ANSWERS_RUN))
        flood(103, 0xfffffff0u, 1, kPacket - 17, 0, (size_t) 256 << 20, 0);
    if (faulty(mask, FLOOD_UNKNOWN_RUN))
        flood(77, 0, 0, 0, 0, (size_t) 256 << 20, 0);
    if (faulty(mask, FLOOD_NOTICES_RUN))
        flood(102, 0xffffffffu, 0, 0, kPacket - 21, SIZE_MAX, 0);
    if (faulty(mask, OVERSIZE_RUN))
        flood(102, 0xffffffffu, 0, 0, 0, (size_t) 512 << 20, 1);
    if (!f->ran)
        f->firstGain = f->gain ? *f->gain : -6.0f;
    else if (f->gain && *f->gain != f->firstGain && faulty(mask, BLOCK_SET_RUN))
        block();
    static int flickered;
    if (!flickered && faulty(mask, FLICKER_RUN)) {
        flickered = 1;
        pthread_t thread;
        pthread_create(&thread, NULL, flickering, NULL);
    }
    if (!f->reached && (mask & (SCRIBBLE_RUN | KILL_RUN))) {
        f->reached = 1;
        if (faulty(mask, SCRIBBLE_RUN))
            scribble();
        if (faulty(mask, KILL_RUN)) {
            pid_t pids[8];
            for (int i = 0, n = targets(pids, 8); i < n; ++i)
                kill(pids[i], SIGKILL);
        }
    }
    if (faulty(mask, SPIN_RUN))
        for (volatile unsigned long spin = 0;; ++spin) {
        }
    if (faulty(mask, BLOCK_RUN) || (!f->ran && faulty(mask, BLOCK_FIRST_RUN)))
        block();
    if (faulty(mask, CRASH_RUN))
        crash();
    if (faulty(mask, OVERFLOW_RUN))
        deeper(0);
    f->ran = 1;
    float level = powf(10.0f, (f->gain ? *f->gain : -6.0f) / 20.0f);
    if (faulty(mask, LOUD_RUN))
        level *= 100000.0f;
    for (uint32_t i = 0; i < frames; ++i)
        f->out[i] = f->in[i] * level;
    if (faulty(mask, NAN_RUN) | faulty(mask, INF_RUN))
        for (uint32_t i = 0; i < frames; ++i)
            f->out[i] = (mask & NAN_RUN) ? NAN : INFINITY;
}

static LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                             const LV2_Feature* const* features)
{
    (void) flags, (void) features;
    Fault* f = h;
    tB = f->b;
    if (faulty(faults(), BLOCK_SAVE))
        block();
    if (!f->key)
        return LV2_STATE_SUCCESS;
    return store(handle, f->key, &f->restored, sizeof f->restored, f->floatType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

static LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                uint32_t flags, const LV2_Feature* const* features)
{
    (void) flags, (void) features;
    Fault* f = h;
    tB = f->b;
    const unsigned mask = faults();
    if (faulty(mask, BLOCK_RESTORE))
        block();
    if (faulty(mask, CRASH_RESTORE))
        crash();
    size_t size = 0;
    uint32_t type = 0, valueFlags = 0;
    const void* value = f->key ? retrieve(handle, f->key, &size, &type, &valueFlags) : NULL;
    if (value && size == sizeof f->restored && type == f->floatType)
        memcpy(&f->restored, value, sizeof f->restored);
    return LV2_STATE_SUCCESS;
}

static const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state = {save, restore};
    return strcmp(uri, LV2_STATE__interface) ? NULL : &state;
}

static void cleanup(LV2_Handle h)
{
    free(h);
}

static const LV2_Descriptor descriptor = {FAULT_URI, instantiate, connectPort, activate, run, NULL, cleanup, extensionData};
static const LV2_Descriptor descriptorB = {FAULT_B_URI, instantiate, connectPort, activate, run, NULL, cleanup, extensionData};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : index == 1 ? &descriptorB : NULL;
}
