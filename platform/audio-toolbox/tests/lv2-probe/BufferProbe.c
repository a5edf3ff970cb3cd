/* The tests' buffer probe (BufferProbe.ttl): the input times its level, and silence whenever the
 * host's atom output buffer is smaller than the 65536 bytes it asks for. */
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <stdlib.h>
#include <string.h>

#define PROBE_URI "urn:tessaro-test:buffer-probe"
#define PORT_COUNT 5
#define WANTED_BYTES 65536u

typedef struct {
    void* ports[PORT_COUNT];
} Probe;

static LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundle,
                              const LV2_Feature* const* features)
{
    (void) descriptor;
    (void) rate;
    (void) bundle;
    (void) features;
    return calloc(1, sizeof(Probe));
}

static void connect(LV2_Handle instance, uint32_t port, void* data)
{
    if (port < PORT_COUNT)
        ((Probe*) instance)->ports[port] = data;
}

static void run(LV2_Handle instance, uint32_t frames)
{
    const Probe* p = (const Probe*) instance;
    const float* in = (const float*) p->ports[0];
    float* out = (float*) p->ports[1];
    LV2_Atom* notify = (LV2_Atom*) p->ports[4];
    /* The host gives the buffer's room in the atom's size; the whole buffer is written as a host
     * that trusted the minimum would let it. */
    const uint32_t room = notify ? notify->size + (uint32_t) sizeof(LV2_Atom) : 0;
    if (room >= WANTED_BYTES)
        memset((char*) notify + sizeof(LV2_Atom), 0, WANTED_BYTES - sizeof(LV2_Atom));
    const float gain = room >= WANTED_BYTES ? *(const float*) p->ports[2] : 0.0f;
    for (uint32_t i = 0; i < frames; ++i)
        out[i] = in[i] * gain;
    if (notify) {
        notify->size = sizeof(LV2_Atom_Sequence_Body);
        ((LV2_Atom_Sequence*) notify)->body.unit = 0;
        ((LV2_Atom_Sequence*) notify)->body.pad = 0;
    }
}

static void cleanup(LV2_Handle instance)
{
    free(instance);
}

static const LV2_Descriptor descriptor = {PROBE_URI, instantiate, connect, NULL, run, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
