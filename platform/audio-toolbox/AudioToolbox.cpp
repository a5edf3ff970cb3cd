// The C entry points of the registry and the units.

#include "audio-toolbox/AudioComponent.h"
#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/ComponentRegistry.h"

using AudioToolboxInternal::AudioUnitBase;
using AudioToolboxInternal::Component;
using AudioToolboxInternal::ComponentRegistry;

namespace {
// A component handle is the Component pointer itself, so this cast checks nothing. Functions that
// read a component's fields ask the registry's valid() first.
Component* component(AudioComponent c) { return static_cast<Component*>(c); }
AudioUnitBase* unit(AudioUnit u) { return AudioUnitBase::from(u); }
}  // namespace

extern "C" {

// The component returned by one call is handed back as inComponent to continue the walk to the
// next match.
AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc) {
    return ComponentRegistry::get().findNext(component(inComponent), inDesc);
}

UInt32 AudioComponentCount(const AudioComponentDescription* inDesc) { return ComponentRegistry::get().count(inDesc); }

OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc) {
    if (outDesc == nullptr) return kAudio_ParamError;
    // The registry must know the pointer before it is read through; a stale or foreign handle gets
    // badComponentType and outDesc stays untouched.
    if (!ComponentRegistry::get().valid(component(inComponent))) return badComponentType;
    *outDesc = component(inComponent)->description;
    return noErr;
}

// The name follows the Create rule: the caller releases the string.
OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName) {
    if (outName == nullptr) return kAudio_ParamError;
    if (!ComponentRegistry::get().valid(component(inComponent))) return badComponentType;
    *outName = CFStringCreateWithCString(nullptr, component(inComponent)->name.c_str(), kCFStringEncodingUTF8);
    // CFStringCreateWithCString returns null when the bytes are not valid UTF-8, and that becomes
    // an error here. The casts give both branches of the conditional the same type.
    return *outName ? OSStatus(noErr) : OSStatus(kAudio_ParamError);
}

OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion) {
    if (outVersion == nullptr) return kAudio_ParamError;
    if (!ComponentRegistry::get().valid(component(inComponent))) return badComponentType;
    *outVersion = component(inComponent)->version;
    return noErr;
}

// The result is cleared before anything can fail, so after an error past the first check the
// caller finds null and not an old instance.
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance) {
    if (outInstance == nullptr) return kAudio_ParamError;
    *outInstance = nullptr;
    if (inComponent == nullptr) return badComponentType;
    OSStatus status = noErr;
    AudioUnitBase* u = ComponentRegistry::get().instantiate(component(inComponent), &status);
    // A null unit is a failure even when the registry left status at noErr; otherwise the caller
    // would get success with no instance.
    if (u == nullptr) return status != noErr ? status : OSStatus(kAudioUnitErr_FailedInitialization);
    *outInstance = u->handle();
    return noErr;
}

// The order matters: the unit first prepares, then uninitialises while the whole object still
// exists, and is deleted last. In the base destructor a subclass's part would already be gone, so
// its cleanup could not run from there. The handle must not be used afterwards.
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance) {
    AudioUnitBase* u = unit(inInstance);
    if (u == nullptr) return badComponentInstance;
    u->prepareForDisposal();
    u->uninitialize();
    delete u;
    return noErr;
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance) {
    return inInstance ? unit(inInstance)->component() : nullptr;
}

// Here and in the calls below a null handle gives badComponentInstance. Any other handle is
// followed without a check, so the caller must not pass one that was disposed of.
OSStatus AudioUnitInitialize(AudioUnit inUnit) { return inUnit ? unit(inUnit)->initialize() : badComponentInstance; }

OSStatus AudioUnitUninitialize(AudioUnit inUnit) { return inUnit ? unit(inUnit)->uninitialize() : badComponentInstance; }

OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable) {
    // Either out pointer may be null; getPropertyInfo skips the one that is missing.
    return inUnit ? unit(inUnit)->getPropertyInfo(inID, inScope, inElement, outDataSize, outWritable)
                  : badComponentInstance;
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
    return inUnit ? unit(inUnit)->getProperty(inID, inScope, inElement, outData, ioDataSize) : badComponentInstance;
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    return inUnit ? unit(inUnit)->setProperty(inID, inScope, inElement, inData, inDataSize) : badComponentInstance;
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue) {
    return inUnit ? unit(inUnit)->getParameter(inID, inScope, inElement, outValue) : badComponentInstance;
}

// The buffer offset is not passed on: a change asked for 128 frames into the buffer reaches the
// unit exactly as one asked for at frame 0.
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue, UInt32) {
    return inUnit ? unit(inUnit)->setParameter(inID, inScope, inElement, inValue) : badComponentInstance;
}

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                         UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) {
    // This runs on the audio thread, so nothing is locked or allocated on the way; the unit's own
    // gate decides whether the cycle is rendered or silent.
    return inUnit ? unit(inUnit)->render(ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData)
                  : badComponentInstance;
}

// Scope and element are ignored: a reset covers the whole unit, whichever element was named.
OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope, AudioUnitElement) {
    return inUnit ? unit(inUnit)->reset() : badComponentInstance;
}

OSStatus AudioOutputUnitStart(AudioUnit ci) { return ci ? unit(ci)->start() : badComponentInstance; }

OSStatus AudioOutputUnitStop(AudioUnit ci) { return ci ? unit(ci)->stop() : badComponentInstance; }

}  // extern "C"
