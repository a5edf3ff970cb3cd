/* A small LV2 effect for the host's tests of the worker and state interfaces. Its output is its
 * input times a level that only its worker sets: when run sees a new "gain" value it schedules
 * work, the worker answers with the value, and the answer, delivered after a later run, becomes
 * the level. The state interface saves and restores the level itself. Its work takes a while,
 * and an instance whose activation or deactivation ran beside its work (which the worker
 * extension forbids) goes silent for good. With TESSARO_TEST_LV2_CRASH_IN_WORK set its work
 * crashes (an invalid write). Built with WORKER_STATE_URI and WORKER_STATE_NO_INTERFACE it is
 * another plug-in that lists the worker interface and gives none; a refused request's value
 * then becomes the level at once. */
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifdef WORKER_STATE_URI
#define TEST_URI WORKER_STATE_URI
#else
#define TEST_URI "urn:tessaro-test:worker-state"
#endif
#define LEVEL_URI TEST_URI "#level"

typedef struct {
    const float* input;
    float* output;
    const float* gain;
    float level;
    float requested;
    LV2_Worker_Schedule* schedule;
    LV2_URID levelKey;
    LV2_URID floatType;
    int working;    /* work under way (atomic) */
    int overlapped; /* activation ran beside work (atomic) */
} Plugin;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* bundle, const LV2_Feature* const* features)
{
    (void) d;
    (void) rate;
    (void) bundle;
    LV2_URID_Map* map = NULL;
    LV2_Worker_Schedule* schedule = NULL;
    for (int i = 0; features && features[i]; ++i) {
        if (!strcmp(features[i]->URI, LV2_URID__map))
            map = (LV2_URID_Map*) features[i]->data;
        else if (!strcmp(features[i]->URI, LV2_WORKER__schedule))
            schedule = (LV2_Worker_Schedule*) features[i]->data;
    }
    if (!map || !schedule)
        return NULL;
    Plugin* p = (Plugin*) calloc(1, sizeof(Plugin));
    p->level = 1.0f;
    p->requested = -1.0f;
    p->schedule = schedule;
    p->levelKey = map->map(map->handle, LEVEL_URI);
    p->floatType = map->map(map->handle, LV2_ATOM__Float);
    return p;
}

static void connect(LV2_Handle h, uint32_t port, void* data)
{
    Plugin* p = (Plugin*) h;
    if (port == 0)
        p->input = (const float*) data;
    else if (port == 1)
        p->output = (float*) data;
    else if (port == 2)
        p->gain = (const float*) data;
}

static void activation(LV2_Handle h)
{
    Plugin* p = (Plugin*) h;
    if (__atomic_load_n(&p->working, __ATOMIC_SEQ_CST))
        __atomic_store_n(&p->overlapped, 1, __ATOMIC_SEQ_CST);
}

static void run(LV2_Handle h, uint32_t frames)
{
    Plugin* p = (Plugin*) h;
    if (__atomic_load_n(&p->overlapped, __ATOMIC_SEQ_CST)) {
        memset(p->output, 0, frames * sizeof(float));
        return;
    }
    if (*p->gain != p->requested) {
        p->requested = *p->gain;
        if (p->schedule->schedule_work(p->schedule->handle, sizeof(float), &p->requested) == LV2_WORKER_ERR_UNKNOWN)
            p->level = p->requested;
    }
    for (uint32_t i = 0; i < frames; ++i)
        p->output[i] = p->input[i] * p->level;
}

static LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                              uint32_t size, const void* data)
{
    Plugin* p = (Plugin*) h;
    if (getenv("TESSARO_TEST_LV2_CRASH_IN_WORK")) {
        volatile int* volatile nowhere = NULL;
        *nowhere = 1;
    }
    __atomic_store_n(&p->working, 1, __ATOMIC_SEQ_CST);
    usleep(50000);
    const LV2_Worker_Status status = respond(handle, size, data);
    __atomic_store_n(&p->working, 0, __ATOMIC_SEQ_CST);
    return status;
}

static LV2_Worker_Status workResponse(LV2_Handle h, uint32_t size, const void* data)
{
    if (size == sizeof(float))
        memcpy(&((Plugin*) h)->level, data, sizeof(float));
    return LV2_WORKER_SUCCESS;
}

static LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                             const LV2_Feature* const* features)
{
    (void) flags;
    (void) features;
    Plugin* p = (Plugin*) h;
    return store(handle, p->levelKey, &p->level, sizeof(float), p->floatType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

static LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                uint32_t flags, const LV2_Feature* const* features)
{
    (void) flags;
    (void) features;
    Plugin* p = (Plugin*) h;
    size_t size = 0;
    uint32_t type = 0, valueFlags = 0;
    const void* value = retrieve(handle, p->levelKey, &size, &type, &valueFlags);
    if (value && size == sizeof(float) && type == p->floatType)
        memcpy(&p->level, value, sizeof(float));
    return LV2_STATE_SUCCESS;
}

static const void* extensionData(const char* uri)
{
    static const LV2_Worker_Interface worker = {work, workResponse, NULL};
    static const LV2_State_Interface state = {save, restore};
#ifndef WORKER_STATE_NO_INTERFACE
    if (!strcmp(uri, LV2_WORKER__interface))
        return &worker;
#else
    (void) worker;
#endif
    if (!strcmp(uri, LV2_STATE__interface))
        return &state;
    return NULL;
}

static void cleanup(LV2_Handle h)
{
    free(h);
}

static const LV2_Descriptor descriptor = {TEST_URI, instantiate, connect, activation, run, activation, cleanup,
                                          extensionData};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
