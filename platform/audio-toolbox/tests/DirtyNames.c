/* A plug-in of the registry's interface whose texts carry what a menu or a log line must never
 * show: a line break, a tab, an escape, a right-to-left override (U+202E) and a byte that is not
 * UTF-8, in its parameter's name, unit and value texts. It passes its input on unchanged. */
#include "audio-toolbox/AudioComponentPlugIn.h"

#include <stdio.h>
#include <string.h>

static const char kDirty[] = "Level\n\tnext\x1b[31m\xe2\x80\xae!\xff";

static int gInstance;

static AudioComponentPlugInInstance* open_(void) { return (AudioComponentPlugInInstance*)&gInstance; }
static void close_(AudioComponentPlugInInstance* i) { (void)i; }
static int32_t prepare(AudioComponentPlugInInstance* i, double rate, uint32_t frames, uint32_t channels)
{
    (void)i, (void)rate, (void)frames, (void)channels;
    return 0;
}
static void process(AudioComponentPlugInInstance* i, float* const* c, uint32_t n, uint32_t f)
{
    (void)i, (void)c, (void)n, (void)f;
}
static uint32_t count(AudioComponentPlugInInstance* i)
{
    (void)i;
    return 1;
}
static size_t name(AudioComponentPlugInInstance* i, uint32_t index, char* buffer, size_t size)
{
    (void)i, (void)index;
    snprintf(buffer, size, "%s", kDirty);
    return strlen(kDirty);
}
static float gValue = 0.5f;
static float get(AudioComponentPlugInInstance* i, uint32_t index)
{
    (void)i, (void)index;
    return gValue;
}
static void set(AudioComponentPlugInInstance* i, uint32_t index, float value)
{
    (void)i, (void)index;
    gValue = value;
}
static int32_t info(AudioComponentPlugInInstance* i, uint32_t index, AudioComponentPlugInParameterInfo* out)
{
    (void)i, (void)index;
    memset(out, 0, sizeof *out);
    out->stepCount = 2;
    out->defaultValue = 0.5f;
    snprintf(out->unit, sizeof out->unit, "d\nB\x1b");
    return 0;
}
static size_t text(AudioComponentPlugInInstance* i, uint32_t index, float value, char* buffer, size_t size)
{
    (void)i, (void)index;
    snprintf(buffer, size, "%d\n\xe2\x80\xae%s", (int)(value * 2), "\x07step");
    return strlen(buffer);
}

static const AudioComponentPlugInInterface kTable = {
    .interfaceVersion = 2, .open = open_, .close = close_, .prepare = prepare, .process = process,
    .parameterCount = count, .parameterName = name, .getParameter = get, .setParameter = set,
    .parameterInfo = info, .parameterText = text,
};

__attribute__((visibility("default"))) const AudioComponentPlugInInterface* DirtyNamesFactory(
    const AudioComponentPlugInDescription* description)
{
    (void)description;
    return &kTable;
}
