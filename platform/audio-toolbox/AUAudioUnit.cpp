/*
 * Implements the base side of a version-3 unit: buses that vet their formats, and the unit state
 * that decides when configuration may change. A bus starts without an owner, and an
 * AUAudioUnitBusArray links it to its unit, after which format changes also consult that unit.
 * Allocating render resources freezes formats and the maximum frame count until they are
 * deallocated.
 */
#include "audio-toolbox/AUAudioUnit.h"

#include "audio-toolbox/ComponentRegistry.h"

namespace {
void report(OSStatus* outError, OSStatus status) {
    if (outError) *outError = status;
}
}  // namespace

// ---- buses ---------------------------------------------------------------------------------

std::unique_ptr<AUAudioUnitBus> AUAudioUnitBus::create(const AVAudioFormat& format, OSStatus* outError) {
    if (format.commonFormat() == AVAudioOtherFormat) {
        report(outError, kAudioUnitErr_FormatNotSupported);
        return nullptr;
    }
    report(outError, noErr);
    return std::unique_ptr<AUAudioUnitBus>(new AUAudioUnitBus(format));
}

bool AUAudioUnitBus::setFormat(const AVAudioFormat& format, OSStatus* outError) {
    if (mOwner && mOwner->renderResourcesAllocated()) {
        report(outError, kAudioUnitErr_Initialized);
        return false;
    }
    // The order matters: the owner is asked last, so it sees only PCM formats within the channel
    // limit, while the bus still holds its old format. A bus with no owner skips that question.
    if (format.commonFormat() == AVAudioOtherFormat || format.channelCount() > mMaximumChannelCount ||
        (mOwner && !mOwner->shouldChangeToFormat(format, this))) {
        report(outError, kAudioUnitErr_FormatNotSupported);
        return false;
    }
    mFormat = format;
    report(outError, noErr);
    return true;
}

AUAudioUnitBusArray::AUAudioUnitBusArray(AUAudioUnit* owner, AUAudioUnitBusType type, std::vector<AUAudioUnitBus*> buses)
    : mOwner(owner), mType(type), mBuses(std::move(buses)) {
    // Entries must be non-null. Each bus takes its position as its index, and joining another
    // array later overwrites all three links.
    for (UInt32 i = 0; i < mBuses.size(); ++i) {
        mBuses[i]->mOwner = owner;
        mBuses[i]->mType = type;
        mBuses[i]->mIndex = i;
    }
}

// ---- unit ----------------------------------------------------------------------------------

void AUAudioUnit::registerFactory(Factory factory, const AudioComponentDescription& description,
                                  const std::string& name, UInt32 version) {
    AudioToolboxInternal::ComponentRegistry::get().registerVersion3(description, name, version, factory);
}

AUAudioUnit::AUAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions,
                         OSStatus* outError)
    : mDescription(description) {
    // Runs before a subclass constructor's body, so an error stored there is not overwritten by
    // this noErr.
    report(outError, noErr);
}

AUAudioUnit::~AUAudioUnit() = default;

bool AUAudioUnit::setMaximumFramesToRender(AUAudioFrameCount frames) {
    if (mRenderResourcesAllocated || frames == 0) return false;
    mMaximumFramesToRender = frames;
    return true;
}

bool AUAudioUnit::allocateRenderResources(OSStatus* outError) {
    for (AUAudioUnitBusArray* array : {inputBusses(), outputBusses()}) {
        if (array == nullptr) continue;
        for (UInt32 i = 0; i < array->count(); ++i) {
            const AUAudioUnitBus* bus = (*array)[i];
            // Rechecked because setMaximumChannelCount does not look at the current format: a
            // 2-channel bus whose limit is later lowered to 1 fails here.
            if (bus->format().channelCount() > bus->maximumChannelCount()) {
                report(outError, kAudioUnitErr_FormatNotSupported);
                return false;
            }
        }
    }
    mRenderResourcesAllocated = true;
    report(outError, noErr);
    return true;
}

void AUAudioUnit::deallocateRenderResources() { mRenderResourcesAllocated = false; }

bool AUAudioUnit::shouldChangeToFormat(const AVAudioFormat&, AUAudioUnitBus*) { return true; }

void AUAudioUnit::setParameterTree(std::unique_ptr<AUParameterTree> tree) {
    // Read before the move below, which destroys the old tree, so the replacement keeps the same
    // announced unit.
    AudioUnit announced = mParameterTree ? mParameterTree->announcedUnit() : nullptr;
    mParameterTree = std::move(tree);
    if (mParameterTree) mParameterTree->setAnnouncedUnit(announced);
}
