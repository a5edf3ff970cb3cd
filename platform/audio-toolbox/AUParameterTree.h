#pragma once
// Version-3 parameters of the audio-toolbox stand-in: AUParameter and the AUParameterTree that
// holds a unit's parameters, with the implementor's value observer, value provider and
// string-from-value callback.
//
// Threads: build the tree on a non-audio thread. value() and setValue() may run on an audio
// thread when the installed callbacks allow it: they allocate nothing and take no lock
// themselves; a setValue() is announced to the unit's parameter listeners through the
// render-safe notice queue.

#include "audio-toolbox/AudioUnit.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef UInt64 AUParameterAddress;
typedef float AUValue;

class AUParameterTree;

class AUParameter {
public:
    const std::string& identifier() const { return mIdentifier; }
    const std::string& displayName() const { return mDisplayName; }
    AUParameterAddress address() const { return mAddress; }
    AUValue minValue() const { return mMin; }
    AUValue maxValue() const { return mMax; }
    AudioUnitParameterUnit unit() const { return mUnit; }
    const std::string& unitName() const { return mUnitName; }
    AudioUnitParameterOptions flags() const { return mFlags; }
    const std::vector<std::string>& valueStrings() const { return mValueStrings; }
    const std::vector<AUParameterAddress>& dependentParameters() const { return mDependents; }

    // The implementor's provider when the tree has one, else the last value set.
    AUValue value() const;
    // A change by the unit or a client: stored, passed to the implementor's observer and
    // announced to the unit's parameter listeners.
    void setValue(AUValue value);
    // As setValue, without the announcement (a host set through the version-2 calls, which
    // announces by itself when it wants to).
    void setValueFromHost(AUValue value);
    // The implementor's text for the value (null: the current value); without a callback, the
    // value with up to three decimals.
    std::string stringFromValue(const AUValue* value) const;

private:
    friend class AUParameterTree;
    AUParameter() = default;

    std::string mIdentifier;
    std::string mDisplayName;
    AUParameterAddress mAddress = 0;
    AUValue mMin = 0;
    AUValue mMax = 1;
    AudioUnitParameterUnit mUnit = kAudioUnitParameterUnit_Generic;
    std::string mUnitName;
    AudioUnitParameterOptions mFlags = 0;
    std::vector<std::string> mValueStrings;
    std::vector<AUParameterAddress> mDependents;
    std::atomic<AUValue> mValue{0};
    AUParameterTree* mTree = nullptr;
};

class AUParameterTree {
public:
    using ValueObserver = std::function<void(AUParameter*, AUValue)>;
    using ValueProvider = std::function<AUValue(AUParameter*)>;
    using StringFromValue = std::function<std::string(AUParameter*, const AUValue*)>;

    static std::unique_ptr<AUParameter> createParameter(const std::string& identifier, const std::string& name,
                                                        AUParameterAddress address, AUValue min, AUValue max,
                                                        AudioUnitParameterUnit unit, const std::string& unitName,
                                                        AudioUnitParameterOptions flags,
                                                        std::vector<std::string> valueStrings = {},
                                                        std::vector<AUParameterAddress> dependentParameters = {});
    // The tree owns its children, kept in the given order.
    static std::unique_ptr<AUParameterTree> createTree(std::vector<std::unique_ptr<AUParameter>> children);

    const std::vector<std::unique_ptr<AUParameter>>& allParameters() const { return mParameters; }
    AUParameter* parameterWithAddress(AUParameterAddress address) const;

    ValueObserver implementorValueObserver;
    ValueProvider implementorValueProvider;
    StringFromValue implementorStringFromValueCallback;

    // Set by the unit's host: the version-2 unit whose listeners hear setValue().
    void setAnnouncedUnit(AudioUnit unit) { mUnit.store(unit, std::memory_order_release); }
    AudioUnit announcedUnit() const { return mUnit.load(std::memory_order_acquire); }

private:
    std::vector<std::unique_ptr<AUParameter>> mParameters;
    std::atomic<AudioUnit> mUnit{nullptr};
};
