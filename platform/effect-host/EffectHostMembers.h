#pragma once
// The effect host's members (EffectHost.cpp): each effect it makes, its unit and the values it
// last published, and the render thread that renders the members of each hand-off in series
// (EffectHostRender.cpp). Parameters reach a plug-in under its unit's gate, inside a record the
// program watches; what a plug-in changes itself is published back.

#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/EffectHostWire.h"

#include <atomic>
#include <vector>

namespace EffectHostProcess {

using AudioToolboxInternal::EffectHostWire::Call;

struct Member {
    AudioUnit unit = nullptr;
    AudioToolboxInternal::AudioUnitBase* base = nullptr;
    AudioComponentDescription description{};
    std::atomic<bool> configured{false};
    // Ids by slot (the values last published are kept beside, EffectHostRender.cpp); written by the main thread
    // while the member is not rendered (before it is configured, or with its gate held).
    std::vector<AudioUnitParameterID> ids;
    const float* source = nullptr;  // the render thread's planes for the member's input
    uint32_t sourceStride = 0;      // floats between two channels' planes
};

extern AudioToolboxInternal::EffectHostWire::Shared* gShared;
extern Member gMembers[AudioToolboxInternal::EffectHostWire::kMaxMembers];
extern std::atomic<uint32_t> gMemberCount;  // members made so far: indices below it
// The call this thread is inside and for which member, for the fatal-signal handler.
extern thread_local Call tInside;
extern thread_local uint32_t tInsideMember;

// Around every call into a plug-in's code made from the main thread.
struct Inside {
    Inside(Call call, uint32_t member);
    ~Inside();
};

void useAlternateSignalStack(char* stack, size_t size);
[[noreturn]] void leave(int code);

// Main thread, the member's gate not needed (not configured yet, or called with it held by the
// caller's order): the ids of the member's parameters, by slot.
void setParameterIds(Member& m, const std::vector<AudioUnitParameterID>& ids);
// Every value of the member as it stands, published to the program.
void publishAll(Member& m, uint32_t index);
// Main thread: the values the program changed, applied while nothing renders them.
void applyFromMainThread();
// The render callback of a member's input: the planes it was given for this cycle.
OSStatus feedMember(void* member, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                    AudioBufferList* io);
// Starts the render thread once (real-time priority); stopRendering ends its loop.
void startRendering();
void stopRendering();

}  // namespace EffectHostProcess
