// The registry's plug-in interface over any JUCE processor: a JUCE message thread of the
// plug-in's own, on which processors are made and destroyed, and a function table over them.

#include "sample-recorder/JuceComponentTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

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

// The parameter index the host is setting on this thread, so its own change is not echoed.
thread_local int hostSetIndex = -1;
} // namespace

struct AudioComponentPlugInInstance final : juce::AudioProcessorListener
{
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioBuffer<float> hostBuffer; // refers to the host's channels, never owns memory
    juce::MidiBuffer midi;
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
        const int previous = hostSetIndex;
        hostSetIndex = target.getParameterIndex();
        target.setValue(juce::jlimit(0.0f, 1.0f, value));
        target.sendValueChangedMessageToListeners(target.getValue());
        hostSetIndex = previous;
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        if (index == hostSetIndex)
            return;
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
        instance->processor.reset();
    });
    delete instance;
    MessageThread::get().release();
}

int32_t prepare(AudioComponentPlugInInstance* instance, double sampleRate, uint32_t maxFrames, uint32_t channelCount)
{
    if (instance == nullptr || sampleRate <= 0.0 || maxFrames == 0 || maxFrames > (uint32_t) std::numeric_limits<int>::max()
        || channelCount == 0 || channelCount > 32)
        return -1;
    auto& processor = *instance->processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet((int) channelCount));
    layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet((int) channelCount));
    if (! processor.setBusesLayout(layout))
        return -1;
    processor.setRateAndBufferSizeDetails(sampleRate, (int) maxFrames);
    processor.prepareToPlay(sampleRate, (int) maxFrames);
    return 0;
}

void process(AudioComponentPlugInInstance* instance, float* const* channels, uint32_t channelCount, uint32_t frameCount)
{
    if (instance == nullptr || channels == nullptr || channelCount == 0 || channelCount > 32 || frameCount == 0
        || frameCount > (uint32_t) instance->processor->getBlockSize())
        return;
    instance->hostBuffer.setDataToReferTo(channels, (int) channelCount, (int) frameCount);
    const juce::ScopedLock sl(instance->processor->getCallbackLock());
    instance->processor->processBlock(instance->hostBuffer, instance->midi);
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
    instance->processor->getStateInformation(state);
    if (buffer != nullptr)
        std::memcpy(buffer, state.getData(), std::min(capacity, state.getSize()));
    return state.getSize();
}

void setState(AudioComponentPlugInInstance* instance, const void* data, size_t size)
{
    if (instance == nullptr || data == nullptr || size > (size_t) std::numeric_limits<int>::max())
        return;
    instance->processor->setStateInformation(data, (int) size);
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
    info->stepCount = boolean ? 1u : parameter->isDiscrete() && steps > 1 ? (uint32_t) steps - 1 : 0u;
    info->defaultValue = parameter->getDefaultValue();
    const auto unit = parameter->getLabel().toStdString().substr(0, sizeof info->unit - 1);
    std::memcpy(info->unit, unit.data(), unit.size());
    return 0;
}

size_t parameterText(AudioComponentPlugInInstance* instance, uint32_t index, float value, char* buffer, size_t bufferSize)
{
    auto* parameter = instance == nullptr ? nullptr : instance->parameter(index);
    const auto text = parameter == nullptr ? std::string() : parameter->getText(juce::jlimit(0.0f, 1.0f, value), 1024).toStdString();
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
    *value = juce::jlimit(0.0f, 1.0f, parameter->getValueForText(typed));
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
AudioComponentPlugInInstance* open(const std::function<std::unique_ptr<juce::AudioProcessor>()>& make)
{
    MessageThread::get().acquire();
    auto* instance = new AudioComponentPlugInInstance();
    MessageThread::get().call([instance, &make] {
        instance->processor = make();
        if (instance->processor)
            instance->processor->addListener(instance);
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
} // namespace JuceComponentTable
