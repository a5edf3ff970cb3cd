// A channel's chain of two installed LV2 effects (the packaged amplifier, one instance per
// channel, then a stereo overdrive) rendered through the registry's units, beside the same
// plug-ins run by a plain lilv loop over the same buffers: the ratio is the host's overhead
// (format conversion, the gate, parameter copies). Stereo, 48 kHz, 512 frames a cycle.

#include "audio-toolbox/AudioToolbox.h"
#include "BenchEffects.h"

#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Both benchmarks use this as buffer length and as frames per cycle, so their items per second
// compare directly. One channel's block is 512 floats, or 2048 bytes.
constexpr UInt32 kFrames = 512;
constexpr double kRate = 48000;
// The lilv loop finds its plug-ins by these URIs while the registry benchmark finds them by name,
// so the two must keep denoting the same effects.
const char* const kAmp = "http://plugin.org.uk/swh-plugins/amp";
const char* const kDrive = "http://drobilla.net/plugins/mda/Overdrive";

// One mono block, fed to left and right alike in both benchmarks.
std::vector<float> gSource(kFrames);

// Writes a sine of amplitude 0.25 that advances 0.05 radian a sample, about 382 Hz at 48 kHz.
void fillSource() {
    for (size_t i = 0; i < gSource.size(); ++i) gSource[i] = float(0.25 * std::sin(0.05 * double(i)));
}

// Feeds the first unit of the chain. Each buffer must hold one channel of 4-byte floats, and
// frames may not exceed kFrames, the length of gSource.
OSStatus source(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* io) {
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b) std::memcpy(io->mBuffers[b].mData, gSource.data(), frames * 4);
    return noErr;
}

void TwoEffectsThroughTheRegistry(benchmark::State& state) {
    fillSource();
    // Set ahead of the first lookup by name, to the same directory the lilv loop searches; the
    // final 1 replaces a value already in the environment.
    setenv("LV2_PATH", "/usr/lib/lv2", 1);
    AudioUnit amp = BenchEffects::makeStereo(BenchEffects::named(": Simple amplifier"), kRate, kFrames);
    AudioUnit drive = BenchEffects::makeStereo(BenchEffects::named(": MDA Overdrive"), kRate, kFrames);
    if (!amp || !drive) {
        state.SkipWithError("swh-lv2 and mda-lv2 are needed");
        return;
    }
    AURenderCallbackStruct callback{&source, nullptr};
    AudioUnitSetProperty(amp, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback, sizeof callback);
    // Output 0 of the amplifier feeds input 0 of the overdrive. Rendering the overdrive therefore
    // pulls the amplifier, which in turn pulls source().
    AudioUnitConnection link{amp, 0, 0};
    AudioUnitSetProperty(drive, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, &link, sizeof link);
    AudioUnitInitialize(amp);
    AudioUnitInitialize(drive);
    std::vector<float> left(kFrames), right(kFrames);
    // AudioBufferList declares room for a single AudioBuffer, so the storage is sized by hand for
    // two: with 64-bit pointers, 8 + 2 * 16 = 40 bytes.
    alignas(AudioBufferList) unsigned char storage[offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)];
    auto* list = reinterpret_cast<AudioBufferList*>(storage);
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    for (auto _ : state) {
        // The list is filled in again each cycle because a render call may change its sizes and
        // data pointers.
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, kFrames * 4, left.data()};
        (&list->mBuffers[0])[1] = {1, kFrames * 4, right.data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(drive, &flags, &time, 0, kFrames, list);
        // Sample time runs 0, 512, 1024 and so on, so each render asks for a new stretch of the
        // stream.
        time.mSampleTime += kFrames;
        benchmark::DoNotOptimize(left.data());
    }
    // The overdrive goes first because its input connection still refers to the amplifier.
    AudioComponentInstanceDispose(drive);
    AudioComponentInstanceDispose(amp);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(TwoEffectsThroughTheRegistry);

// The same plug-ins, instantiated and run with lilv alone: two amplifiers (left, right) into the
// overdrive, control ports at their defaults.
struct PlainPlugIn {
    LilvInstance* instance = nullptr;
    // One value per port, indexed by port number. The plug-in holds raw pointers into this array
    // once connected, so it must not be resized afterwards; moving the struct keeps the array in
    // place.
    std::vector<float> controls;
};

void TwoEffectsInAPlainLilvLoop(benchmark::State& state) {
    fillSource();
    LilvWorld* world = lilv_world_new();
    LilvNode* path = lilv_new_string(world, "/usr/lib/lv2");
    // The path has to be set before lilv_world_load_all, which does the searching.
    lilv_world_set_option(world, LILV_OPTION_LV2_PATH, path);
    lilv_node_free(path);
    lilv_world_load_all(world);
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{&ids, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                         auto& m = *static_cast<std::map<std::string, LV2_URID>*>(h);
                         // The first URI gets 1, the next 2, and 0 stays free because LV2 reserves
                         // it for failure. emplace leaves an existing entry alone, so a repeated
                         // URI gets its earlier number back.
                         return m.emplace(uri, LV2_URID(m.size() + 1)).first->second;
                     }};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    // The signal runs from in through the amplifiers to mid, then through the overdrive to out.
    std::vector<float> in[2], mid[2], out[2];
    // Sized before any port is connected, since the plug-ins keep the addresses of these arrays.
    for (int c = 0; c < 2; ++c) {
        in[c].assign(kFrames, 0);
        mid[c].assign(kFrames, 0);
        out[c].assign(kFrames, 0);
    }
    // Makes the plug-in and connects its audio inputs to from[] and its outputs to to[].
    auto make = [&](const char* uri, std::vector<float>* from, std::vector<float>* to) {
        PlainPlugIn p;
        LilvNode* node = lilv_new_uri(world, uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
        lilv_node_free(node);
        if (!plugin) return p;
        p.instance = lilv_plugin_instantiate(plugin, kRate, features);
        const uint32_t n = lilv_plugin_get_num_ports(plugin);
        p.controls.resize(n);
        std::vector<float> mins(n), maxs(n);
        // The defaults land straight in the array that the control ports are connected to below.
        lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), p.controls.data());
        // Count audio ports in port order: the overdrive takes mid[0] then mid[1], while an
        // amplifier uses only the first element it is given. from and to must have a vector for
        // each such port.
        int audioIn = 0, audioOut = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            // Control outputs take this branch too and write into their own slot.
            if (!lilv_port_is_a(plugin, port, audio))
                lilv_instance_connect_port(p.instance, i, &p.controls[i]);
            else if (lilv_port_is_a(plugin, port, input))
                lilv_instance_connect_port(p.instance, i, from[audioIn++].data());
            else
                lilv_instance_connect_port(p.instance, i, to[audioOut++].data());
        }
        // Follows the port connections and precedes the first run; the loop at the end pairs it
        // with a deactivate.
        lilv_instance_activate(p.instance);
        return p;
    };
    PlainPlugIn ampLeft = make(kAmp, &in[0], &mid[0]);
    PlainPlugIn ampRight = make(kAmp, &in[1], &mid[1]);
    PlainPlugIn drive = make(kDrive, mid, out);
    if (!ampLeft.instance || !ampRight.instance || !drive.instance) {
        state.SkipWithError("swh-lv2 and mda-lv2 are needed");
        return;
    }
    for (auto _ : state) {
        // Copies the source once per channel, as the callback does in the other benchmark, so that
        // cost is on both sides.
        std::memcpy(in[0].data(), gSource.data(), kFrames * 4);
        std::memcpy(in[1].data(), gSource.data(), kFrames * 4);
        // Both amplifiers must run before the overdrive, which reads the mid buffers they fill in
        // this cycle.
        lilv_instance_run(ampLeft.instance, kFrames);
        lilv_instance_run(ampRight.instance, kFrames);
        lilv_instance_run(drive.instance, kFrames);
        benchmark::DoNotOptimize(out[0].data());
    }
    // Instances are released before the world their plug-in descriptions belong to.
    for (PlainPlugIn* p : {&ampLeft, &ampRight, &drive}) {
        lilv_instance_deactivate(p->instance);
        lilv_instance_free(p->instance);
    }
    lilv_node_free(audio);
    lilv_node_free(input);
    lilv_world_free(world);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(TwoEffectsInAPlainLilvLoop);

}  // namespace
