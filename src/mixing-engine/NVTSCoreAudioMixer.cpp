/*
 * Drives one multichannel mixer unit through its properties and parameters and remembers the last
 * volume set per bus. setupAudioUnit needs mMixerUnit filled in; it sizes the unit, turns metering
 * on, adds the listeners and then sets the starting volumes. Volume changes run from
 * setInputVolume or setOutputVolume into setVolume, which clamps, sets and records them. The
 * parameter listener passes changes on to the two callbacks through the run loop, until
 * releaseListeners ends that.
 */
#include "mixing-engine/NVTSCoreAudioMixer.h"

#include "appkit/CGEvent.h"
#include "core-foundation/CFRunLoop.h"
#include "portable-core/log/DebugPrint.h"

#include <cmath>
#include <limits>

namespace {
NPL_DBG_MODULE_LEVEL("AudioGraph", eDbgPrintLevelInfo);

constexpr CGEventFlags kOptionKey = kCGEventFlagMaskAlternate;
constexpr float kGainCurveExponent = 1.6f;
constexpr Float32 kNotificationInterval = 0.1f;

void logStatus(OSStatus status)
{
    const UInt32 code = static_cast<UInt32>(status);
    char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                    static_cast<char>(code), 0};
    for (int i = 0; i < 4; ++i)
        if (text[i] < 0x20 || text[i] > 0x7e) text[i] = '?';
    NPL_ERR("CoreAudio error in mixer audio graph: %d ('%s')", static_cast<int>(status), text);
}
}  // namespace

NVTSCoreAudioMixer::NVTSCoreAudioMixer(UInt32 numInputBuses, UInt32 numOutputBuses)
    : mNumInputBuses(numInputBuses), mNumOutputBuses(numOutputBuses), mLastVolumes(numInputBuses + numOutputBuses, 0.0f)
{
    // What set-up gives: inputs at unity, the output silent.
    for (UInt32 bus = 0; bus < numInputBuses; ++bus) mLastVolumes[bus] = 1.0f;
}

NVTSCoreAudioMixer::~NVTSCoreAudioMixer() = default;

OSStatus NVTSCoreAudioMixer::setupAudioUnit()
{
    // The bus count comes first: the metering and volume calls below address input buses by index,
    // and those buses must exist by then.
    UInt32 count = mNumInputBuses;
    OSStatus status = AudioUnitSetProperty(mMixerUnit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0,
                                           &count, sizeof(count));
    if (status != noErr) {
        logStatus(status);
        return status;
    }
    const UInt32 on = 1;
    status = AudioUnitSetProperty(mMixerUnit, kAudioUnitProperty_MeteringMode, kAudioUnitScope_Output, 0, &on,
                                  sizeof(on));
    if (status != noErr) {
        logStatus(status);
        return status;
    }
    for (UInt32 bus = 0; bus < mNumInputBuses; ++bus) {
        status = AudioUnitSetProperty(mMixerUnit, kAudioUnitProperty_MeteringMode, kAudioUnitScope_Input, bus, &on,
                                      sizeof(on));
        if (status != noErr) {
            logStatus(status);
            return status;
        }
    }
    // Comes before the volumes because setVolume names mEventListener as the sender, and so that
    // the parameter listener is in place when the starting values are set.
    addListeners();
    for (UInt32 bus = 0; bus < mNumInputBuses; ++bus) {
        // 1.0 raised to any power stays 1.0, so the gain curve and the Option key make no
        // difference here.
        status = setInputVolume(1.0f, bus);
        if (status != noErr) {
            logStatus(status);
            return status;
        }
    }
    for (UInt32 element = 0; element < mNumOutputBuses; ++element) {
        status = setVolume(0.0f, kAudioUnitScope_Output, element);
        if (status != noErr) {
            logStatus(status);
            return status;
        }
    }
    return noErr;
}

// Binds both listeners to the calling thread's run loop, so the callbacks arrive only while that
// thread runs its loop in the default mode. Notices are spaced by the 0.1 second interval, so
// quick successive changes may arrive as one.
OSStatus NVTSCoreAudioMixer::addListeners()
{
    OSStatus status = AUListenerCreate(&parameterListenerProc, this, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode,
                                       kNotificationInterval, &mParameterListener);
    if (status != noErr) {
        logStatus(status);
        return status;
    }
    for (UInt32 bus = 0; bus <= mNumInputBuses; ++bus) {
        // The input buses, then output element 0.
        const bool output = bus == mNumInputBuses;
        AudioUnitParameter parameter{mMixerUnit, kMultiChannelMixerParam_Volume,
                                     output ? kAudioUnitScope_Output : kAudioUnitScope_Input, output ? 0 : bus};
        status = AUListenerAddParameter(mParameterListener, nullptr, &parameter);
        if (status != noErr) {
            logStatus(status);
            return status;
        }
    }
    status = AUEventListenerCreate(&eventListenerProc, this, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode,
                                   kNotificationInterval, kNotificationInterval, &mEventListener);
    if (status != noErr) {
        logStatus(status);
        return status;
    }
    return noErr;
}

void NVTSCoreAudioMixer::removeListeners()
{
    if (!mParameterListener) return;
    for (UInt32 bus = 0; bus < mNumInputBuses; ++bus) {
        // Removal must name the same unit, scope, element and null object as the registration, so
        // mMixerUnit has to be unchanged since addListeners.
        AudioUnitParameter parameter{mMixerUnit, kMultiChannelMixerParam_Volume, kAudioUnitScope_Input, bus};
        AUListenerRemoveParameter(mParameterListener, nullptr, &parameter);
    }
    for (UInt32 element = 0; element < mNumOutputBuses; ++element) {
        AudioUnitParameter parameter{mMixerUnit, kMultiChannelMixerParam_Volume, kAudioUnitScope_Output, element};
        AUListenerRemoveParameter(mParameterListener, nullptr, &parameter);
    }
}

// Clearing each reference after disposal makes a second call harmless. The listeners hold a plain
// pointer to this object and the destructor does not dispose them, so call this before the mixer
// goes away.
void NVTSCoreAudioMixer::releaseListeners()
{
    if (mParameterListener) {
        removeListeners();
        AUListenerDispose(mParameterListener);
        mParameterListener = nullptr;
    }
    if (mEventListener) {
        AUListenerDispose(mEventListener);
        mEventListener = nullptr;
    }
}

// Inputs come first in mLastVolumes, then outputs: with 3 input buses, output element 0 is at
// index 3. Null for another scope or an element out of range.
float* NVTSCoreAudioMixer::lastSetVolume(AudioUnitScope scope, AudioUnitElement element)
{
    if (scope == kAudioUnitScope_Input && element < mNumInputBuses) return &mLastVolumes[element];
    if (scope == kAudioUnitScope_Output && element < mNumOutputBuses) return &mLastVolumes[mNumInputBuses + element];
    return nullptr;
}

const float* NVTSCoreAudioMixer::lastSetVolume(AudioUnitScope scope, AudioUnitElement element) const
{
    return const_cast<NVTSCoreAudioMixer*>(this)->lastSetVolume(scope, element);
}

OSStatus NVTSCoreAudioMixer::setVolume(float value, AudioUnitScope scope, AudioUnitElement element)
{
    // Without a unit the call succeeds but records nothing, so mLastVolumes keeps its earlier
    // value.
    if (!mMixerUnit) return noErr;
    if (!(value >= 0.0f)) value = 0.0f;  // NaN too
    if (value > 1.0f) value = 1.0f;
    const AudioUnitParameter parameter{mMixerUnit, kMultiChannelMixerParam_Volume, scope, element};
    // The sending listener is left out of the notification, so mEventListener does not hear this
    // change while mParameterListener does.
    const OSStatus status = AUParameterSet(mEventListener, nullptr, &parameter, value, 0);
    if (status != noErr) {
        logStatus(status);
        return status;
    }
    // Recorded only after the unit took the value, and after clamping: a request for 1.5 is
    // remembered as 1.0.
    if (float* last = lastSetVolume(scope, element)) *last = value;
    return noErr;
}

float NVTSCoreAudioMixer::volume(AudioUnitScope scope, AudioUnitElement element) const
{
    AudioUnitParameterValue value = -1.0f;
    const OSStatus status = AudioUnitGetParameter(mMixerUnit, kMultiChannelMixerParam_Volume, scope, element, &value);
    if (status == noErr) return value;
    logStatus(status);
    // Falls back to the recorded value, or to silence for a bus that has no record.
    const float* last = lastSetVolume(scope, element);
    return last ? *last : 0.0f;
}

OSStatus NVTSCoreAudioMixer::setOutputVolume(float value, AudioUnitElement element)
{
    return setVolume(value, kAudioUnitScope_Output, element);
}

float NVTSCoreAudioMixer::outputVolume() const
{
    return volume(kAudioUnitScope_Output, 0);
}

OSStatus NVTSCoreAudioMixer::setInputVolume(float value, UInt32 bus)
{
    // An event made without a source carries the modifier keys held now. If none can be made, no
    // key counts as held and the curve applies.
    CGEventRef event = CGEventCreate(nullptr);
    const CGEventFlags flags = event ? CGEventGetFlags(event) : 0;
    if (event) CFRelease(event);
    // The curve gives finer control at low levels: 0.5 becomes about 0.33, while 0 and 1 stay put.
    // With Option held, 0.5 stays 0.5. Negative values and NaN skip the power and end as 0 in
    // setVolume.
    if (value >= 0.0f && (flags & kOptionKey) == 0) {
        value = std::pow(value, kGainCurveExponent);
        if (value < 0.0f) value = 0.0f;
    }
    NPL_DBG("setting gain for bus %d to %f\n", static_cast<int>(bus), static_cast<double>(value));
    return setVolume(value, kAudioUnitScope_Input, bus);
}

// Gives the gain the unit holds, after the curve: setting 0.5 reads back as about 0.33. Passing
// that to setInputVolume would apply the curve a second time.
float NVTSCoreAudioMixer::inputVolume(UInt32 bus) const
{
    return volume(kAudioUnitScope_Input, bus);
}

float NVTSCoreAudioMixer::outputPower(SInt32 channel) const
{
    AudioUnitParameterValue value = 0.0f;
    // The meters are one parameter per channel with consecutive IDs, so the zero-based channel is
    // added to the ID of the first.
    const OSStatus status = AudioUnitGetParameter(
        mMixerUnit, kMultiChannelMixerParam_PostAveragePower + static_cast<UInt32>(channel), kAudioUnitScope_Output,
        0, &value);
    if (status == noErr) return value;
    logStatus(status);
    return std::numeric_limits<float>::quiet_NaN();
}

// Reads the level ahead of the bus volume, so lowering the gain does not lower this meter. Unlike
// outputPower, a refused read is not logged.
float NVTSCoreAudioMixer::inputPower(UInt32 bus, SInt32 channel) const
{
    AudioUnitParameterValue value = 0.0f;
    const OSStatus status = AudioUnitGetParameter(
        mMixerUnit, kMultiChannelMixerParam_PreAveragePower + static_cast<UInt32>(channel), kAudioUnitScope_Input,
        bus, &value);
    return status == noErr ? value : std::numeric_limits<float>::quiet_NaN();
}

void NVTSCoreAudioMixer::parameterListenerProc(void* context, void* object, const AudioUnitParameter* parameter,
                                               AudioUnitParameterValue value)
{
    auto* mixer = static_cast<NVTSCoreAudioMixer*>(context);
    if (!mixer || !parameter || parameter->mAudioUnit != mixer->mMixerUnit ||
        parameter->mParameterID != kMultiChannelMixerParam_Volume)
        return;
    // The object handed on is null, as registered in addListeners. The input callback gets the
    // gain after the curve, not the value given to setInputVolume.
    if (mixer->mOutputVolumeCallback && parameter->mScope == kAudioUnitScope_Output)
        mixer->mOutputVolumeCallback(mixer->mOutputVolumeContext, object, parameter, value);
    else if (mixer->mInputVolumeCallback && parameter->mScope == kAudioUnitScope_Input)
        mixer->mInputVolumeCallback(parameter->mElement, mixer->mInputVolumeContext, value);
}

void NVTSCoreAudioMixer::eventListenerProc(void*, void*, const AudioUnitEvent*, UInt64, AudioUnitParameterValue) {}

// Registers one parameter for gesture begin, gesture end and value change. The caller fills in the
// event's parameter; only its type is overwritten here, and it is left at the last type tried. A
// failure stops the loop, and types already added stay registered.
OSStatus NVTSCoreAudioMixer::addParamListener(AUEventListenerRef listener, void* object, AudioUnitEvent* event)
{
    for (AudioUnitEventType type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_EndParameterChangeGesture,
                                    kAudioUnitEvent_ParameterValueChange}) {
        event->mEventType = type;
        const OSStatus status = AUEventListenerAddEventType(listener, object, event);
        if (status != noErr) {
            logStatus(status);
            return status;
        }
    }
    return noErr;
}
