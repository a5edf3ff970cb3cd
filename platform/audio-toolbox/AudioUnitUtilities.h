#pragma once
// Parameter and event listeners of the audio-toolbox stand-in, and the notifying parameter set.
//
// A listener is created on a thread with a run loop and a mode; its notices are delivered by a
// run-loop source on that loop, so its procedure runs only while that thread runs the loop in
// that mode. Notices come from AUParameterSet and the Notify calls, and from units that change
// one of their parameters themselves (also on a render thread: such a change is queued without
// allocating or locking and handed on by the stand-in's notice thread).
//
// Timing, on the host clock: a value change of one registration is held until the listener's
// value-change granularity has passed since the first change not yet delivered, and a listener
// delivers at most once per notification interval; changes that come before their notice is
// due replace its value (one notice, the later value). Gestures are never merged.
//
// Threads: create, add, remove and dispose on the thread that runs the listener's run loop (or
// any non-audio thread); AUParameterSet and the Notify calls on any non-audio thread.

#include "audio-toolbox/AudioUnit.h"
#include "core-foundation/CFRunLoop.h"

extern "C" {

typedef struct AUListenerBase* AUParameterListenerRef;
typedef AUParameterListenerRef AUEventListenerRef;

typedef UInt32 AudioUnitEventType;
enum : AudioUnitEventType {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};

struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter mParameter;
        AudioUnitProperty mProperty;
    } mArgument;
};

typedef void (*AUParameterListenerProc)(void* inRefCon, void* inObject, const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);
typedef void (*AUEventListenerProc)(void* inCallbackRefCon, void* inObject, const AudioUnitEvent* inEvent,
                                    UInt64 inEventHostTime, AudioUnitParameterValue inParameterValue);

OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inRefCon, CFRunLoopRef inRunLoop,
                          CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                          AUParameterListenerRef* outListener);
OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inCallbackRefCon, CFRunLoopRef inRunLoop,
                               CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                               Float32 inValueChangeGranularity, AUEventListenerRef* outListener);
// Stops delivery at once (also of notices already pending) and frees the listener.
OSStatus AUListenerDispose(AUParameterListenerRef inListener);

// Registers value changes of the parameter for the object (null is an object like any other).
OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject, const AudioUnitParameter* inParameter);
// Removes the registration with that object; a null object removes every registration of the
// parameter on this listener, whatever object it was added with.
OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter);
// Parameter events (value change, begin and end gesture) and the property event of a unit's
// kAudioUnitProperty_ParameterList (a unit whose parameters become known later sends it); any
// other property event is refused with kAudio_ParamError.
OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent);

// Sets the parameter (AudioUnitSetParameter) and, on success, notifies every listener
// registered for it except the sending listener.
OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                        const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames);
// Notifies the parameter's current value, as AUParameterSet does after setting it.
OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter);
OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                               const AudioUnitEvent* inEvent);

}  // extern "C"
