/*
 * Holds parameter values and passes changes on through the owning tree's callbacks. createTree
 * gives each parameter a plain back pointer to its tree, and value(), the setters and
 * stringFromValue() look there for the implementor's callbacks. A parameter outside a tree just
 * stores its value.
 */
#include "audio-toolbox/AUParameterTree.h"

#include "audio-toolbox/ParameterNotices.h"

#include <cstdio>

AUValue AUParameter::value() const {
    if (mTree && mTree->implementorValueProvider) return mTree->implementorValueProvider(const_cast<AUParameter*>(this));
    return mValue.load(std::memory_order_relaxed);
}

void AUParameter::setValueFromHost(AUValue value) {
    mValue.store(value, std::memory_order_relaxed);
    if (mTree && mTree->implementorValueObserver) mTree->implementorValueObserver(this, value);
}

void AUParameter::setValue(AUValue value) {
    // Storing and observing come before the announcement, so a listener that reads back finds the
    // new value. Without an announced unit nothing is sent. The address is narrowed to a 32-bit
    // parameter ID, which listeners must have registered.
    setValueFromHost(value);
    if (mTree == nullptr) return;
    if (AudioUnit unit = mTree->announcedUnit())
        AudioToolboxInternal::ParameterNotices::unitChanged(
            {unit, AudioUnitParameterID(mAddress), kAudioUnitScope_Global, 0}, value);
}

std::string AUParameter::stringFromValue(const AUValue* value) const {
    if (mTree && mTree->implementorStringFromValueCallback)
        return mTree->implementorStringFromValueCallback(const_cast<AUParameter*>(this), value);
    char text[32];
    // This gives three significant digits, not three decimals: 0.5 becomes "0.5" and 1234.5
    // becomes "1.23e+03".
    std::snprintf(text, sizeof text, "%.3g", double(value ? *value : this->value()));
    return text;
}

std::unique_ptr<AUParameter> AUParameterTree::createParameter(const std::string& identifier, const std::string& name,
                                                              AUParameterAddress address, AUValue min, AUValue max,
                                                              AudioUnitParameterUnit unit,
                                                              const std::string& unitName,
                                                              AudioUnitParameterOptions flags,
                                                              std::vector<std::string> valueStrings,
                                                              std::vector<AUParameterAddress> dependentParameters) {
    std::unique_ptr<AUParameter> p(new AUParameter());
    p->mIdentifier = identifier;
    p->mDisplayName = name;
    p->mAddress = address;
    p->mMin = min;
    p->mMax = max;
    p->mUnit = unit;
    p->mUnitName = unitName;
    p->mFlags = flags;
    p->mValueStrings = std::move(valueStrings);
    p->mDependents = std::move(dependentParameters);
    // A new parameter starts at its minimum, with no observer called.
    p->mValue.store(min);
    return p;
}

std::unique_ptr<AUParameterTree> AUParameterTree::createTree(std::vector<std::unique_ptr<AUParameter>> children) {
    auto tree = std::make_unique<AUParameterTree>();
    tree->mParameters = std::move(children);
    // Children must not be null. The back pointers refer to the heap object, so they stay valid
    // when the unique_ptr is moved.
    for (auto& p : tree->mParameters) p->mTree = tree.get();
    return tree;
}

AUParameter* AUParameterTree::parameterWithAddress(AUParameterAddress address) const {
    // Linear search; with duplicate addresses the first child wins.
    for (const auto& p : mParameters)
        if (p->address() == address) return p.get();
    return nullptr;
}
