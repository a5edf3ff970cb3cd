#include "sample-recorder/Norvane_looperAudioProcessor.h"

#include "sample-recorder/Looper.h"

namespace
{
const juce::StringArray& listenedIds()
{
    static const juce::StringArray ids{Looper::ParametersId::recording, Looper::ParametersId::playing,
                                       Looper::ParametersId::hasRecording, Looper::ParametersId::reset,
                                       Looper::ParametersId::position, Looper::ParametersId::saveFile,
                                       Looper::ParametersId::bypass, Looper::ParametersId::resetPlayHead};
    return ids;
}

// Triggers act when set to 1; a restored state carries them only by accident.
bool isTrigger(const juce::String& id)
{
    return id == Looper::ParametersId::reset || id == Looper::ParametersId::saveFile
           || id == Looper::ParametersId::resetPlayHead;
}
} // namespace

Norvane_looperAudioProcessor::Norvane_looperAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "looperParams", createParameterLayout()),
      recorderSource(std::make_unique<RecorderAudioSource>(*this, getTotalNumInputChannels(), maxRecordingSeconds)),
      fileReaderSource(std::make_unique<FileReaderSource>(*this))
{
    bypass = dynamic_cast<juce::AudioParameterBool*>(apvts.getParameter(Looper::ParametersId::bypass));
    fileWorker = std::make_unique<RecorderWorker>([this](RecorderWorker::Job job) { runFileJob(job); });
    for (const auto& id : listenedIds())
        apvts.addParameterListener(id, this);
    startTimer(40);
}

Norvane_looperAudioProcessor::~Norvane_looperAudioProcessor()
{
    fileWorker.reset(); // finishes a pending save before the recording goes
    recorderSource->releaseResources();
    for (const auto& id : listenedIds())
        apvts.removeParameterListener(id, this);
    stopTimer();
}

juce::AudioProcessorValueTreeState::ParameterLayout Norvane_looperAudioProcessor::createParameterLayout()
{
    using namespace Looper;
    auto toggle = [](const juce::String& id, const juce::String& name) {
        return std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 1}, name, false);
    };
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(toggle(ParametersId::recording, ParametersName::recording));
    layout.add(toggle(ParametersId::playing, ParametersName::playingRecording));
    layout.add(toggle(ParametersId::hasRecording, ParametersName::hasRecording));
    layout.add(toggle(ParametersId::reset, ParametersName::reset));
    layout.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID{ParametersId::position, 1},
                                                         ParametersName::position, 0, 28, 0));
    layout.add(toggle(ParametersId::saveFile, ParametersName::saveFile));
    layout.add(toggle(ParametersId::bypass, ParametersName::bypass));
    layout.add(toggle(ParametersId::resetPlayHead, ParametersName::resetPlayHead));
    return layout;
}

const juce::String Norvane_looperAudioProcessor::getName() const
{
    return "Loopkeep";
}

void Norvane_looperAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    fileReaderSource->prepareToPlay(maximumExpectedSamplesPerBlock, sampleRate);
    recorderSource->prepareToPlay(maximumExpectedSamplesPerBlock, sampleRate);
    fileWorker->post(RecorderWorker::Job::reload);
}

void Norvane_looperAudioProcessor::releaseResources() {}

void Norvane_looperAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int frames = buffer.getNumSamples();
    const int outputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int channel = getTotalNumInputChannels(); channel < outputs; ++channel)
        buffer.clear(channel, 0, frames);

    if (bypass != nullptr && bypass->get())
        return;

    if (isRecording && ! isPlaying)
    {
        recorderSource->addSamples(buffer); // a block that meets a save in progress goes unrecorded
        return;
    }
    if (! isPlaying)
        return;

    const juce::AudioSourceChannelInfo info(&buffer, 0, frames);
    if (! recorderSource->playNextBlock(info))
    {
        buffer.clear(); // the recording is being reset or reloaded
        return;
    }
    const float fraction = recorderSource->getCurrentPostition();
    if (fraction < 0.0f)
        return;
    const int step = (int) (fraction * (float) positionSteps);
    const int published = playPosition;
    if (step > published || (step == 0 && published != 0))
    {
        playPosition = step;
        positionChanged = true;
    }
}

double Norvane_looperAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool Norvane_looperAudioProcessor::acceptsMidi() const
{
    return false;
}

bool Norvane_looperAudioProcessor::producesMidi() const
{
    return false;
}

bool Norvane_looperAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorParameter* Norvane_looperAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter(Looper::ParametersId::bypass);
}

juce::AudioProcessorEditor* Norvane_looperAudioProcessor::createEditor()
{
    return nullptr;
}

bool Norvane_looperAudioProcessor::hasEditor() const
{
    return false;
}

int Norvane_looperAudioProcessor::getNumPrograms()
{
    return 1;
}

int Norvane_looperAudioProcessor::getCurrentProgram()
{
    return 0;
}

void Norvane_looperAudioProcessor::setCurrentProgram(int) {}

const juce::String Norvane_looperAudioProcessor::getProgramName(int)
{
    return {};
}

void Norvane_looperAudioProcessor::changeProgramName(int, const juce::String&) {}

void Norvane_looperAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void Norvane_looperAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr)
        return;
    auto tree = juce::ValueTree::fromXml(*xml);
    if (! tree.isValid())
        return;
    // Loading a state is not a request to record or to run a trigger.
    for (auto child : tree)
    {
        const auto id = child.getProperty("id").toString();
        if (id == Looper::ParametersId::recording)
            child.setProperty("value", isRecording ? 1.0 : 0.0, nullptr);
        else if (isTrigger(id))
            child.setProperty("value", 0.0, nullptr);
    }
    apvts.replaceState(tree);
}

bool Norvane_looperAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == layouts.getMainInputChannelSet();
}

void Norvane_looperAudioProcessor::setNotifyingHost(const juce::String& parameterID, float value)
{
    if (auto* parameter = apvts.getParameter(parameterID))
        parameter->setValueNotifyingHost(value);
}

void Norvane_looperAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    using namespace Looper;
    const bool on = newValue != 0.0f;
    if (parameterID == ParametersId::recording)
    {
        isRecording = on;
        if (on)
        {
            setNotifyingHost(ParametersId::hasRecording, 1.0f);
            setNotifyingHost(ParametersId::playing, 0.0f);
        }
    }
    else if (parameterID == ParametersId::saveFile && on)
    {
        if (! fileWorker->post(RecorderWorker::Job::save))
            setNotifyingHost(ParametersId::saveFile, 0.0f);
    }
    else if (parameterID == ParametersId::playing)
    {
        isPlaying = on;
    }
    else if (parameterID == ParametersId::reset && on)
    {
        if (! fileWorker->post(RecorderWorker::Job::reset))
            setNotifyingHost(ParametersId::reset, 0.0f);
    }
    else if (parameterID == ParametersId::resetPlayHead && on)
    {
        recorderSource->resetPlayhead();
        setNotifyingHost(ParametersId::resetPlayHead, 0.0f);
    }
}

void Norvane_looperAudioProcessor::runFileJob(RecorderWorker::Job job)
{
    using namespace Looper;
    switch (job)
    {
    case RecorderWorker::Job::save:
        recorderSource->dumpToFile();
        setNotifyingHost(ParametersId::saveFile, 0.0f);
        break;
    case RecorderWorker::Job::reset:
        recorderSource->reset();
        setNotifyingHost(ParametersId::reset, 0.0f);
        setNotifyingHost(ParametersId::hasRecording, 0.0f);
        break;
    case RecorderWorker::Job::reload:
        recorderSource->reloadTempFile();
        break;
    }
}

void Norvane_looperAudioProcessor::timerCallback()
{
    if (positionChanged)
    {
        setNotifyingHost(Looper::ParametersId::position, (float) playPosition / (float) positionSteps);
        positionChanged = false;
    }
}

void Norvane_looperAudioProcessor::resetPlayHeads()
{
    fileReaderSource->resetPlayhead();
    recorderSource->resetPlayhead();
}

float Norvane_looperAudioProcessor::getParameterValueWithParameterId(const juce::String& parameterID)
{
    if (auto* parameter = apvts.getParameter(parameterID))
        return parameter->getValue();
    return 0.0f;
}

void Norvane_looperAudioProcessor::setParameterValueWithParameterId(const juce::String& parameterID, float value)
{
    if (parameterID == Looper::ParametersId::playing)
        isPlaying = value != 0.0f;
    else if (parameterID == Looper::ParametersId::recording)
        isRecording = value != 0.0f;
    setNotifyingHost(parameterID, value);
}

bool Norvane_looperAudioProcessor::waitForFileWork(int timeoutMs)
{
    return fileWorker->waitUntilIdle(timeoutMs);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Norvane_looperAudioProcessor();
}
