// The registry's plug-in interface over any JUCE processor: a JUCE message thread of the
// plug-in's own, on which processors are made and destroyed, and a function table over them.

#include "sample-recorder/JuceComponentTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace
{
// JUCE needs a message thread for its timers and asynchronous updates. The host's main thread
// belongs to the host, so the plug-in runs one of its own while any instance is open.
class MessageThread
{
public:
    static MessageThread& get()
    {
        static MessageThread instance;
        return instance;
    }

    void acquire()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        if (users++ > 0)
            return;
        std::promise<void> ready;
        auto started = ready.get_future();
        quitPosted = std::promise<void>();
        thread = std::thread([&ready, posted = quitPosted.get_future()] {
            juce::initialiseJuce_GUI();
            auto* manager = juce::MessageManager::getInstance();
            manager->setCurrentThreadAsMessageThread();
            ready.set_value();
            manager->runDispatchLoop();
            // The quit message can end the loop while its poster is still inside the queue's
            // post, which takes the queue's lock again after waking this thread: the queue is
            // deleted only once that call has returned.
            posted.wait();
            juce::shutdownJuce_GUI();
        });
        started.wait();
    }

    void release()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        if (--users > 0)
            return;
        // Stopped from its own thread: stopDispatchLoop touches the manager after posting the quit
        // message, and the loop deletes the manager as soon as it sees that message.
        juce::MessageManager::callAsync([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        quitPosted.set_value();
        thread.join();
    }

    template <typename Function>
    void call(Function function)
    {
        juce::MessageManager::getInstance()->callFunctionOnMessageThread(
            [](void* data) -> void* {
                (*static_cast<Function*>(data))();
                return nullptr;
            },
            &function);
    }

private:
    std::mutex mutex;
    int users = 0;
    std::thread thread;
    std::promise<void> quitPosted;  // set once the quit message is posted
};
} // namespace

struct AudioComponentPlugInInstance final : juce::AudioProcessorListener
{
    std::unique_ptr<juce::AudioProcessor> processor;
    // A processor whose main buses take one channel runs once per channel of a wider chain: the
    // copies beside the first, made with the same function and given its state.
    std::function<std::unique_ptr<juce::AudioProcessor>()> make;
    std::vector<std::unique_ptr<juce::AudioProcessor>> copies;
    juce::AudioBuffer<float> hostBuffer; // refers to the host's channels, never owns memory
    // How the chain's channels meet the processor's buses when they differ (direct: as they are).
    bool direct = true;
    int mainIns = 0, mainOuts = 0;
    juce::AudioBuffer<float> work;      // every bus's channels; extra input buses stay silent
    juce::AudioBuffer<float> workView;  // work cut to a cycle's frames, never owns memory
    juce::MidiBuffer midi;
    std::vector<uint32_t> flags; // by parameter index: what JUCE does not tell of a parameter
    // The parameter the host is setting and the thread setting it, so that its own change is not
    // echoed to the copies. Not a thread_local: in a loaded module that is allocated on a thread's
    // first use, which may be a render thread's.
    std::atomic<int> hostSetIndex{-1};
    std::atomic<pthread_t> hostSetter{};
    std::mutex listenerMutex;
    AudioComponentPlugInParameterListener listener = nullptr;
    void* listenerContext = nullptr;

    juce::AudioProcessorParameter* parameter(uint32_t index) const
    {
        const auto& parameters = processor->getParameters();
        return index < (uint32_t) parameters.size() ? parameters[(int) index] : nullptr;
    }

    void setFromHost(juce::AudioProcessorParameter& target, float value)
    {
        // A set racing one on another thread at worst echoes to the copies, which it sets anyway.
        hostSetter.store(pthread_self(), std::memory_order_relaxed);
        hostSetIndex.store(target.getParameterIndex(), std::memory_order_relaxed);
        target.setValue(juce::jlimit(0.0f, 1.0f, value));
        target.sendValueChangedMessageToListeners(target.getValue());
        hostSetIndex.store(-1, std::memory_order_relaxed);
        for (auto& copy : copies)
        {
            const auto& parameters = copy->getParameters();
            if (target.getParameterIndex() < parameters.size())
                parameters[target.getParameterIndex()]->setValue(juce::jlimit(0.0f, 1.0f, value));
        }
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        if (index == hostSetIndex.load(std::memory_order_relaxed) &&
            pthread_equal(hostSetter.load(std::memory_order_relaxed), pthread_self()))
            return;
        // The processor's own change (its editor's) holds for every channel.
        for (auto& copy : copies)
        {
            const auto& parameters = copy->getParameters();
            if (index >= 0 && index < parameters.size())
                parameters[index]->setValue(juce::jlimit(0.0f, 1.0f, value));
        }
        AudioComponentPlugInParameterListener callback = nullptr;
        void* context = nullptr;
        {
            const std::lock_guard<std::mutex> guard(listenerMutex);
            callback = listener;
            context = listenerContext;
        }
        if (callback != nullptr)
            callback(context, (uint32_t) index, value);
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

namespace
{

void closeInstance(AudioComponentPlugInInstance* instance)
{
    if (instance == nullptr)
        return;
    MessageThread::get().call([instance] {
        instance->processor->removeListener(instance);
        instance->copies.clear();
        instance->processor.reset();
    });
    delete instance;
    MessageThread::get().release();
}

// The layout asked for: main buses of ins and outs channels, any further bus switched off or, when
// the processor needs it, left at its own layout (an input there is fed silence).
bool setLayout(juce::AudioProcessor& processor, int ins, int outs, bool extrasOff)
{
    auto layout = processor.getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::canonicalChannelSet(ins);
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::canonicalChannelSet(outs);
    if (extrasOff)
    {
        for (int i = 1; i < layout.inputBuses.size(); ++i)
            layout.inputBuses.getReference(i) = juce::AudioChannelSet::disabled();
        for (int i = 1; i < layout.outputBuses.size(); ++i)
            layout.outputBuses.getReference(i) = juce::AudioChannelSet::disabled();
    }
    return processor.setBusesLayout(layout);
}

// On the message thread (prepare below), as are the copies it makes.
int32_t prepareHere(AudioComponentPlugInInstance* instance, double sampleRate, uint32_t maxFrames, uint32_t channelCount)
{
    if (instance == nullptr || sampleRate <= 0.0 || maxFrames == 0 || maxFrames > (uint32_t) std::numeric_limits<int>::max()
        || channelCount == 0 || channelCount > 32)
        return -1;
    auto& processor = *instance->processor;
    const int n = (int) channelCount;
    // As the desktop's hosts run an effect of another width: the chain's own width first; a mono
    // effect once per channel; a stereo effect on one channel fed it on both inputs, its outputs
    // mixed down; a mono-in, stereo-out effect fed the channels mixed down.
    struct Candidate
    {
        int ins, outs;
        bool perChannel;
    };
    std::vector<Candidate> candidates{{n, n, false}};
    if (n > 1)
        candidates.push_back({1, 1, true});
    if (n == 1)
        candidates.push_back({2, 2, false});
    if (n <= 2)
        candidates.push_back({1, 2, false});
    bool chosen = false;
    Candidate layout{};
    for (const auto& candidate : candidates)
    {
        for (const bool extrasOff : {true, false})
            if (setLayout(processor, candidate.ins, candidate.outs, extrasOff))
            {
                chosen = true;
                break;
            }
        if (chosen)
        {
            layout = candidate;
            break;
        }
    }
    if (! chosen)
        return -1;
    // The copies of a per-channel effect, each with the first one's state and layout.
    const size_t copyCount = layout.perChannel ? (size_t) n - 1 : 0;
    if (instance->copies.size() != copyCount)
    {
        juce::MemoryBlock state;
        if (copyCount > instance->copies.size())
            processor.getStateInformation(state);
        while (instance->copies.size() > copyCount)
            instance->copies.pop_back();
        while (instance->copies.size() < copyCount)
        {
            auto copy = instance->make ? instance->make() : nullptr;
            if (! copy)
            {
                instance->copies.clear();
                return -1;
            }
            if (state.getSize() > 0)
                copy->setStateInformation(state.getData(), (int) state.getSize());
            instance->copies.push_back(std::move(copy));
        }
    }
    for (auto& copy : instance->copies)
        if (! setLayout(*copy, 1, 1, true) && ! setLayout(*copy, 1, 1, false))
            return -1;
    instance->mainIns = layout.ins;
    instance->mainOuts = layout.outs;
    const int total = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    instance->direct = ! layout.perChannel && layout.ins == n && layout.outs == n && total == n;
    instance->work.setSize(std::max(total, 1), (int) maxFrames);
    instance->work.clear();
    processor.setRateAndBufferSizeDetails(sampleRate, (int) maxFrames);
    processor.prepareToPlay(sampleRate, (int) maxFrames);
    for (auto& copy : instance->copies)
    {
        copy->setRateAndBufferSizeDetails(sampleRate, (int) maxFrames);
        copy->prepareToPlay(sampleRate, (int) maxFrames);
    }
    return 0;
}

// What JUCE's VST3 hosting locks the message thread for (texts, state, preparing) runs on the
// message thread itself. Its lock from another thread is left by the waiter while the message
// thread may still be signalling the lock's event, which lives in the waiter's stack frame.
int32_t prepare(AudioComponentPlugInInstance* instance, double sampleRate, uint32_t maxFrames, uint32_t channelCount)
{
    int32_t result = -1;
    MessageThread::get().call([&] { result = prepareHere(instance, sampleRate, maxFrames, channelCount); });
    return result;
}

// One cycle of one processor on the work buffer: the chain's channels in, as its buses take them.
void processAdapted(AudioComponentPlugInInstance& instance, juce::AudioProcessor& processor, float* const* channels,
                    int n, int frames, int only)
{
    auto& work = instance.work;
    work.clear(0, frames);
    const int ins = only >= 0 ? 1 : instance.mainIns, outs = only >= 0 ? 1 : instance.mainOuts;
    for (int c = 0; c < ins; ++c)
    {
        float* to = work.getWritePointer(c);
        if (only >= 0)
            std::memcpy(to, channels[only], sizeof(float) * (size_t) frames);
        else if (ins < n) // fewer inputs than channels: the channels mixed down
            for (int k = 0; k < n; ++k)
                juce::FloatVectorOperations::addWithMultiply(to, channels[k], 1.0f / (float) n, frames);
        else
            std::memcpy(to, channels[c % n], sizeof(float) * (size_t) frames);
    }
    instance.workView.setDataToReferTo(work.getArrayOfWritePointers(), work.getNumChannels(), frames);
    {
        const juce::ScopedLock sl(processor.getCallbackLock());
        processor.processBlock(instance.workView, instance.midi);
    }
    for (int c = 0; c < (only >= 0 ? 1 : n); ++c)
    {
        float* to = channels[only >= 0 ? only : c];
        if (only < 0 && outs > n) // more outputs than channels: mixed down
        {
            juce::FloatVectorOperations::clear(to, frames);
            for (int k = c; k < outs; k += n)
                juce::FloatVectorOperations::addWithMultiply(to, work.getReadPointer(k), (float) n / (float) outs, frames);
        }
        else
            std::memcpy(to, work.getReadPointer(c % outs), sizeof(float) * (size_t) frames);
    }
}

void process(AudioComponentPlugInInstance* instance, float* const* channels, uint32_t channelCount, uint32_t frameCount)
{
    if (instance == nullptr || channels == nullptr || channelCount == 0 || channelCount > 32 || frameCount == 0
        || frameCount > (uint32_t) instance->processor->getBlockSize()
        || frameCount > (uint32_t) instance->work.getNumSamples())
        return;
    if (instance->direct)
    {
        instance->hostBuffer.setDataToReferTo(channels, (int) channelCount, (int) frameCount);
        const juce::ScopedLock sl(instance->processor->getCallbackLock());
        instance->processor->processBlock(instance->hostBuffer, instance->midi);
        return;
    }
    const int n = (int) channelCount, frames = (int) frameCount;
    if (instance->copies.empty())
    {
        processAdapted(*instance, *instance->processor, channels, n, frames, -1);
        return;
    }
    for (int k = 0; k < n; ++k)
        processAdapted(*instance, k == 0 ? *instance->processor : *instance->copies[(size_t) std::min(k - 1, (int) instance->copies.size() - 1)],
                       channels, n, frames, k);
}

uint32_t parameterCount(AudioComponentPlugInInstance* instance)
{
    return instance == nullptr ? 0 : (uint32_t) instance->processor->getParameters().size();
}

size_t parameterName(AudioComponentPlugInInstance* instance, uint32_t index, char* buffer, size_t bufferSize)
{
    auto* parameter = instance == nullptr ? nullptr : instance->parameter(index);
    if (parameter == nullptr)
    {
        if (buffer != nullptr && bufferSize > 0)
            buffer[0] = '\0';
        return 0;
    }
    const auto name = parameter->getName(1024).toStdString();
    if (buffer != nullptr && bufferSize > 0)
    {
        const size_t n = std::min(name.size(), bufferSize - 1);
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
    }
    return name.size();
}

float getParameter(AudioComponentPlugInInstance* instance, uint32_t index)
{
    auto* parameter = instance == nullptr ? nullptr : instance->parameter(index);
    return parameter == nullptr ? 0.0f : parameter->getValue();
}

void setParameter(AudioComponentPlugInInstance* instance, uint32_t index, float value)
{
    if (auto* parameter = instance == nullptr ? nullptr : instance->parameter(index))
        instance->setFromHost(*parameter, value);
}

void setParameterListener(AudioComponentPlugInInstance* instance, AudioComponentPlugInParameterListener listener, void* context)
{
    if (instance == nullptr)
        return;
    const std::lock_guard<std::mutex> guard(instance->listenerMutex);
    instance->listener = listener;
    instance->listenerContext = context;
}

void setBypass(AudioComponentPlugInInstance* instance, int32_t bypassed)
{
    if (auto* parameter = instance == nullptr ? nullptr : instance->processor->getBypassParameter())
        instance->setFromHost(*parameter, bypassed != 0 ? 1.0f : 0.0f);
    if (instance != nullptr)
        for (auto& copy : instance->copies)
            if (auto* own = copy->getBypassParameter())
                own->setValue(bypassed != 0 ? 1.0f : 0.0f);
}

int32_t getBypass(AudioComponentPlugInInstance* instance)
{
    auto* parameter = instance == nullptr ? nullptr : instance->processor->getBypassParameter();
    return parameter != nullptr && parameter->getValue() >= 0.5f ? 1 : 0;
}

size_t getState(AudioComponentPlugInInstance* instance, void* buffer, size_t capacity)
{
    if (instance == nullptr)
        return 0;
    juce::MemoryBlock state;
    MessageThread::get().call([instance, &state] { instance->processor->getStateInformation(state); });
    if (buffer != nullptr)
        std::memcpy(buffer, state.getData(), std::min(capacity, state.getSize()));
    return state.getSize();
}

void setState(AudioComponentPlugInInstance* instance, const void* data, size_t size)
{
    if (instance == nullptr || data == nullptr || size > (size_t) std::numeric_limits<int>::max())
        return;
    MessageThread::get().call([instance, data, size] {
        instance->processor->setStateInformation(data, (int) size);
        for (auto& copy : instance->copies)
            copy->setStateInformation(data, (int) size);
    });
}

int32_t parameterInfo(AudioComponentPlugInInstance* instance, uint32_t index, AudioComponentPlugInParameterInfo* info)
{
    auto* parameter = instance == nullptr ? nullptr : instance->parameter(index);
    if (parameter == nullptr || info == nullptr)
        return -1;
    *info = {};
    const int steps = parameter->getNumSteps();
    // A hosted VST3 switch is a parameter of one step; JUCE does not call it boolean.
    const bool boolean = parameter->isBoolean() || (parameter->isDiscrete() && steps == 2);
    info->flags = boolean ? (uint32_t) AUDIO_COMPONENT_PARAMETER_BOOLEAN : 0u;
    if (index < instance->flags.size())
        info->flags |= instance->flags[index] & (AUDIO_COMPONENT_PARAMETER_READ_ONLY | AUDIO_COMPONENT_PARAMETER_HIDDEN);
    info->stepCount = boolean ? 1u : parameter->isDiscrete() && steps > 1 ? (uint32_t) steps - 1 : 0u;
    info->defaultValue = parameter->getDefaultValue();
    const auto unit = parameter->getLabel().toStdString().substr(0, sizeof info->unit - 1);
    std::memcpy(info->unit, unit.data(), unit.size());
    return 0;
}

size_t parameterText(AudioComponentPlugInInstance* instance, uint32_t index, float value, char* buffer, size_t bufferSize)
{
    auto* parameter = instance == nullptr ? nullptr : instance->parameter(index);
    std::string text;
    if (parameter != nullptr)
        MessageThread::get().call([parameter, value, &text] {
            text = parameter->getText(juce::jlimit(0.0f, 1.0f, value), 1024).toStdString();
        });
    if (buffer != nullptr && bufferSize > 0)
    {
        const size_t n = std::min(text.size(), bufferSize - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

int32_t parameterValueForText(AudioComponentPlugInInstance* instance, uint32_t index, const char* text, float* value)
{
    auto* parameter = instance == nullptr ? nullptr : instance->parameter(index);
    if (parameter == nullptr || text == nullptr || value == nullptr)
        return -1;
    const auto typed = juce::String::fromUTF8(text).trim();
    if (typed.isEmpty())
        return -1;
    MessageThread::get().call([parameter, &typed, value] { *value = juce::jlimit(0.0f, 1.0f, parameter->getValueForText(typed)); });
    return 0;
}

const AudioComponentPlugInInterface plugInInterface{
    AUDIO_COMPONENT_PLUGIN_INTERFACE_VERSION,
    nullptr,
    closeInstance,
    prepare,
    process,
    parameterCount,
    parameterName,
    getParameter,
    setParameter,
    setParameterListener,
    setBypass,
    getBypass,
    getState,
    setState,
    parameterInfo,
    parameterText,
    parameterValueForText,
};
} // namespace

namespace JuceComponentTable
{
AudioComponentPlugInInstance* open(const std::function<std::unique_ptr<juce::AudioProcessor>()>& make,
                                   const ParameterFlags& flags)
{
    MessageThread::get().acquire();
    auto* instance = new AudioComponentPlugInInstance();
    instance->make = make;
    MessageThread::get().call([instance, &make, &flags] {
        instance->processor = make();
        if (instance->processor)
        {
            instance->processor->addListener(instance);
            if (flags)
                instance->flags = flags(*instance->processor);
        }
    });
    if (instance->processor)
        return instance;
    delete instance;
    MessageThread::get().release();
    return nullptr;
}

AudioComponentPlugInInterface interface()
{
    return plugInInterface;
}

juce::AudioProcessor* processorOf(AudioComponentPlugInInstance* instance)
{
    return instance == nullptr ? nullptr : instance->processor.get();
}

void callOnMessageThread(const std::function<void()>& function)
{
    MessageThread::get().call([&function] { function(); });
}
} // namespace JuceComponentTable
