/* The tests' graphic equaliser (Equaliser.ttl): every control is connected, the output gain is
 * applied while the switch is on; the bands are for the editor only. */
#include <lv2/core/lv2.h>

#include <math.h>
#include <stdlib.h>

#define EQUALISER_URI "urn:tessaro-test:equaliser"
#define PORT_COUNT 40

typedef struct {
    const float* ports[PORT_COUNT];
} Equaliser;

static LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundle,
                              const LV2_Feature* const* features)
{
    (void) descriptor;
    (void) rate;
    (void) bundle;
    (void) features;
    return calloc(1, sizeof(Equaliser));
}

static void connect(LV2_Handle instance, uint32_t port, void* data)
{
    if (port < PORT_COUNT)
        ((Equaliser*) instance)->ports[port] = (const float*) data;
}

static void run(LV2_Handle instance, uint32_t frames)
{
    const Equaliser* e = (const Equaliser*) instance;
    const float* in = e->ports[0];
    float* out = (float*) e->ports[1];
    const float gain = *e->ports[2] > 0.5f ? powf(10.0f, *e->ports[7] / 20.0f) : 1.0f;
    for (uint32_t i = 0; i < frames; ++i)
        out[i] = in[i] * gain;
}

static void cleanup(LV2_Handle instance)
{
    free(instance);
}

static const LV2_Descriptor descriptor = {EQUALISER_URI, instantiate, connect, NULL, run, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
