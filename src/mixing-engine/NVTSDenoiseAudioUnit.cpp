/*
 * Builds a stereo audio effect whose render step pulls input into its own buffer, runs the speech
 * model on those samples in place and hands them to the output. The constructor creates parameters
 * and buses, and allocateRenderResources sizes the input buffer and makes the model, so it has to
 * succeed before render can produce sound. Strength and bypass live in atomics: the parameter
 * tree's callbacks write and read them, and each unbypassed render reads the strength again. The
 * model pointer is atomic too, shared by allocation, the strength observer, the render and the
 * destructor.
 */
#include "mixing-engine/NVTSDenoiseAudioUnit.h"

#include "portable-core/log/DebugPrint.h"
#include "speech-enhancement/SpeechEnhancement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

NPL_DBG_MODULE("DenoiseAudioUnit");

namespace {
constexpr AudioComponentDescription kDescription{kAudioUnitType_Effect, FourCC("Dnse"), FourCC("NORV"),
                                                 kAudioComponentFlag_SandboxSafe | kAudioComponentFlag_IsV3AudioUnit,
                                                 0};
// Starting value only: allocateRenderResources sizes the buffers from maximumFramesToRender() as
// it stands at that moment.
constexpr AUAudioFrameCount kMaximumFramesToRender = 512;
constexpr AVAudioChannelCount kMaximumInputChannels = 8;
// The most channels a render processes: the input bus's limit.
constexpr UInt32 kMaxChannels = kMaximumInputChannels;

// Any nonzero bypass value prints as 1, so 0.3 gives "1". The largest float has 39 digits before
// the point, so 64 bytes hold every value either format can print.
std::string valueText(AUParameterAddress address, AUValue value) {
    char text[64];
    if (address == NVTSDenoiseAudioUnit::kBypassAddress)
        std::snprintf(text, sizeof text, "%d", value != 0.0f ? 1 : 0);  // NaN shows 1
    else
        std::snprintf(text, sizeof text, "%.f", double(value));
    return text;
}
}  // namespace

AudioComponentDescription DenoiseAudioUnitComponentDescription() { return kDescription; }

void registerDenoiseAudioUnit() {
    static std::once_flag once;
    // Threads that arrive while the first call is still registering wait for it, so the class is
    // registered whenever this returns.
    std::call_once(once, [] {
        AUAudioUnit::registerSubclass<NVTSDenoiseAudioUnit>(DenoiseAudioUnitComponentDescription(), "Vocara", 1);
    });
}

NVTSDenoiseAudioUnit::NVTSDenoiseAudioUnit(const AudioComponentDescription& description,
                                           AudioComponentInstantiationOptions options, OSStatus* outError)
    : AUAudioUnit(description, options, outError) {
    const AVAudioFormat defaultFormat(44100.0, 2);

    const AudioUnitParameterOptions flags =
        kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_CanRamp;
    auto strength = AUParameterTree::createParameter("enhancementStrength", "Enhancement", kStrengthAddress, 0.0f,
                                                     1.0f, kAudioUnitParameterUnit_Generic, "", flags);
    // The atomic and the parameter object are set separately because the observer that links them
    // is attached only further down. The bypass pair below follows the same pattern.
    setEnhancementStrength(0.985f);
    strength->setValue(0.985f);
    auto bypassParameter = AUParameterTree::createParameter("bypass", "Bypass", kBypassAddress, 0.0f, 1.0f,
                                                            kAudioUnitParameterUnit_Boolean, "", flags);
    setBypass(false);
    bypassParameter->setValue(0.0f);
    std::vector<std::unique_ptr<AUParameter>> parameters;
    parameters.push_back(std::move(strength));
    parameters.push_back(std::move(bypassParameter));
    auto tree = AUParameterTree::createTree(std::move(parameters));

    // The buses come before the bus arrays, which are given raw pointers to them. The unique_ptr
    // members keep ownership.
    mInputBus.bus = AUAudioUnitBus::create(defaultFormat);
    mInputBus.bus->setMaximumChannelCount(kMaximumInputChannels);
    mOutputBus = AUAudioUnitBus::create(defaultFormat);
    mInputBusArray = std::make_unique<AUAudioUnitBusArray>(this, AUAudioUnitBusTypeInput,
                                                           std::vector<AUAudioUnitBus*>{mInputBus.bus.get()});
    mOutputBusArray = std::make_unique<AUAudioUnitBusArray>(this, AUAudioUnitBusTypeOutput,
                                                            std::vector<AUAudioUnitBus*>{mOutputBus.get()});

    // Runs when a parameter is set through the tree. It captures a raw this, so the tree's
    // callbacks are valid only while the unit lives.
    tree->implementorValueObserver = [this](AUParameter* parameter, AUValue value) {
        switch (parameter->address()) {
        case kStrengthAddress:
            setEnhancementStrength(value);
            NPL_INF("setting enhancement strength to %f", double(value));
            // There is no model before the first allocation. The stored value is enough then,
            // since render passes the strength on before it processes.
            if (SpeechEnhancementModel* model = mModel.load()) SpeechEnhancementSetStrength(model, value);
            break;
        case kBypassAddress:
            setBypass(value != 0.0f);  // NaN too
            NPL_INF("setting bypass to %d", bypass() ? 1 : 0);
            break;
        default:
            break;
        }
    };
    // Reads go to the atomics, so a value set through setBypass or setEnhancementStrength also
    // shows in the tree.
    tree->implementorValueProvider = [this](AUParameter* parameter) -> AUValue {
        switch (parameter->address()) {
        case kStrengthAddress: return enhancementStrength();
        case kBypassAddress: return bypass() ? 1.0f : 0.0f;
        default: return 0.0f;
        }
    };
    tree->implementorStringFromValueCallback = [](AUParameter* parameter, const AUValue* value) -> std::string {
        // A null value pointer asks for the text of the parameter's current value.
        const AUValue v = value ? *value : parameter->value();
        const AUParameterAddress address = parameter->address();
        return address == kBypassAddress || address == kStrengthAddress ? valueText(address, v) : std::string("?");
    };
    // The callbacks are attached before this line because the move leaves tree empty.
    setParameterTree(std::move(tree));
    setMaximumFramesToRender(kMaximumFramesToRender);
}

NVTSDenoiseAudioUnit::~NVTSDenoiseAudioUnit() {
    // The exchange takes the pointer out of the member, so the model is freed once.
    if (SpeechEnhancementModel* model = mModel.exchange(nullptr)) SpeechEnhancementFree(model);
}

bool NVTSDenoiseAudioUnit::shouldChangeToFormat(const AVAudioFormat& format, AUAudioUnitBus*) {
    // The cast drops the fraction: 44100.5 Hz counts as 44100 and is accepted, while 22050 is
    // refused. The bus argument is ignored, so input and output obey the same rule.
    const auto rate = static_cast<long long>(format.sampleRate());
    const bool rateAccepted = rate == 44100 || rate == 48000 || rate == 96000;
    // The render block hands float channel pointers to the library and sizes its buffers for
    // 32-bit samples, one buffer per channel.
    const bool samplesAccepted = format.commonFormat() == AVAudioPCMFormatFloat32 && !format.isInterleaved();
    return rateAccepted && format.channelCount() == 2 && samplesAccepted;
}

bool NVTSDenoiseAudioUnit::allocateRenderResources(OSStatus* outError) {
    // The base class goes first. Once it has succeeded, each failure below must clear the
    // allocated state again before returning false.
    if (!AUAudioUnit::allocateRenderResources(outError)) return false;
    const AVAudioFormat& inputFormat = mInputBus.bus->format();
    if (mOutputBus->format().channelCount() != inputFormat.channelCount()) {
        if (outError) *outError = kAudioUnitErr_FailedInitialization;
        setRenderResourcesAllocated(false);
        return false;
    }

    mInputBus.maxFrames = maximumFramesToRender();
    mInputBus.pcmBuffer = AVAudioPCMBuffer::create(inputFormat, mInputBus.maxFrames);
    if (!mInputBus.pcmBuffer) {
        if (outError) *outError = kAudioUnitErr_FormatNotSupported;
        setRenderResourcesAllocated(false);
        return false;
    }
    // The full length makes the buffer list's byte sizes cover the whole capacity.
    mInputBus.pcmBuffer->setFrameLength(mInputBus.maxFrames);
    mInputBus.originalAudioBufferList = mInputBus.pcmBuffer->audioBufferList();
    const UInt32 buffers = mInputBus.originalAudioBufferList->mNumberBuffers;
    // AudioBufferList declares one trailing entry but holds mNumberBuffers of them. On a 64-bit
    // platform stereo needs 8 + 2 * 16 = 40 bytes.
    const size_t listBytes = offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * std::max<UInt32>(buffers, 1);
    mInputBus.mutableListStorage.reset(new UInt8[listBytes]());
    mInputBus.mutableAudioBufferList = reinterpret_cast<AudioBufferList*>(mInputBus.mutableListStorage.get());
    // Copies the list, not the samples: both lists point at the PCM buffer's memory.
    std::memcpy(mInputBus.mutableAudioBufferList, mInputBus.originalAudioBufferList, listBytes);

    if (SpeechEnhancementModel* old = mModel.exchange(nullptr)) SpeechEnhancementFree(old);
    SpeechEnhancementModel* model = SpeechEnhancementCreate();
    SpeechEnhancementInitialize(model, inputFormat.channelCount(), static_cast<uint64_t>(inputFormat.sampleRate()),
                                mInputBus.maxFrames);
    // Published only after it is initialized, so the strength observer never picks up a half-made
    // model.
    mModel.store(model);
    return true;
}

AUInternalRenderBlock NVTSDenoiseAudioUnit::internalRenderBlock() {
    // The block keeps a raw this and must not be called after the unit is destroyed.
    return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, AUAudioFrameCount frames, long,
                  AudioBufferList* output, const AURenderEvent*, const AURenderPullInputBlock& pullInput) {
        return render(flags, time, frames, output, pullInput);
    };
}

AUAudioUnitStatus NVTSDenoiseAudioUnit::render(AudioUnitRenderActionFlags*, const AudioTimeStamp* time,
                                               AUAudioFrameCount frames, AudioBufferList* output,
                                               const AURenderPullInputBlock& pullInput) {
    if (!pullInput) return kAudioUnitErr_NoConnection;
    InputBus& input = mInputBus;
    if (input.mutableAudioBufferList == nullptr) return kAudioUnitErr_Uninitialized;
    // The input buffer holds maxFrames; a longer slice would overrun it.
    if (frames > input.maxFrames) return kAudioUnitErr_TooManyFramesToProcess;

    const AudioBufferList* original = input.originalAudioBufferList;
    AudioBufferList* pulled = input.mutableAudioBufferList;
    // A pull may change the counts, sizes and data pointers in the list it is given, so they are
    // restored from the untouched original before every pull.
    pulled->mNumberBuffers = original->mNumberBuffers;
    for (UInt32 i = 0; i < original->mNumberBuffers; ++i) {
        pulled->mBuffers[i].mNumberChannels = original->mBuffers[i].mNumberChannels;
        pulled->mBuffers[i].mData = original->mBuffers[i].mData;
        // Four bytes per 32-bit sample: 512 frames give 2048 bytes per buffer.
        pulled->mBuffers[i].mDataByteSize = input.maxFrames * 4;
    }

    AudioUnitRenderActionFlags pullFlags = 0;
    const AUAudioUnitStatus status = pullInput(&pullFlags, time, frames, 0, pulled);
    if (status != noErr) return status;

    // Bypass skips only the processing. The input is still pulled and passed on, so the stream
    // keeps moving.
    if (!bypass()) {
        float* channels[kMaxChannels];
        const UInt32 count = std::min(pulled->mNumberBuffers, kMaxChannels);
        // The pointers are read after the pull, which may have replaced them with its own.
        for (UInt32 i = 0; i < count; ++i) channels[i] = static_cast<float*>(pulled->mBuffers[i].mData);
        SpeechEnhancementModel* model = mModel.load(std::memory_order_relaxed);
        SpeechEnhancementSetStrength(model, enhancementStrength());
        SpeechEnhancementProcess(model, channels, count, frames);
    }

    // A null first pointer means the caller brought no memory, so it gets pointers to the pulled
    // samples. These stay meaningful only until the next render reuses the buffer.
    if (output->mNumberBuffers > 0 && output->mBuffers[0].mData == nullptr) {
        for (UInt32 i = 0; i < output->mNumberBuffers && i < pulled->mNumberBuffers; ++i)
            output->mBuffers[i].mData = pulled->mBuffers[i].mData;
    } else {
        for (UInt32 i = 0; i < output->mNumberBuffers && i < pulled->mNumberBuffers; ++i) {
            // The output may already be the pulled memory, and memcpy must not be given
            // overlapping ranges.
            if (output->mBuffers[i].mData == pulled->mBuffers[i].mData) continue;
            // The smaller of the two sizes keeps the copy inside both buffers.
            const UInt32 bytes = std::min(pulled->mBuffers[i].mDataByteSize, output->mBuffers[i].mDataByteSize);
            std::memcpy(output->mBuffers[i].mData, pulled->mBuffers[i].mData, bytes);
        }
    }
    return noErr;
}
