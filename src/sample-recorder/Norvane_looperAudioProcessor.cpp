#include "sample-recorder/Norvane_looperAudioProcessor.h"

#include "sample-recorder/Looper.h"

#include <cmath>
#include <cstdlib>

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

// "Position" counts steps: hosts show it as 28 steps rather than a continuous value. It is what the
// plug-in reports, like a meter: read-only and not automatable, and its moves are never announced
// as edits, so that a host reads it as an output and keeps it out of the session.
class PositionParameter final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
    bool isAutomatable() const override { return false; }
    Category getCategory() const override { return otherMeter; }
};

// An announcement slot: bits 0-1 the value (0 none, 1 off, 2 on), bits 2-3 the kind of request
// it waits for, bit 4 whether that request clears the file, the rest the request's ticket.
using Request = RecorderAudioSource::Request;

std::uint64_t encodeAnnouncement(float value, const Request& after)
{
    return (value != 0.0f ? 2u : 1u) | ((std::uint64_t) after.kind << 2) | ((std::uint64_t) after.clearsFile << 4)
           | (after.ticket << 5);
}

Request requestOf(std::uint64_t slot)
{
    return {(Request::Kind) ((slot >> 2) & 3u), slot >> 5, ((slot >> 4) & 1u) != 0};
}

// Set while the timer hands the plug-in's own changes to the host, so they are not taken for
// host writes.
thread_local bool announcing = false;
} // namespace

// JUCE's VST3 wrapper turns a parameter change it hears on the message thread into an edit
// (performEdit), and one heard on any other thread into an output parameter change of the next
// block: the position is told from this thread so that a VST3 host reads it as an output.
class Norvane_looperAudioProcessor::PositionOutput final : public juce::HighResolutionTimer
{
public:
    explicit PositionOutput(Norvane_looperAudioProcessor& owner) : processor(owner) { startTimer(40); }
    ~PositionOutput() override { stopTimer(); } // waits for a tick under way
    void hiResTimerCallback() override
    {
        // Told only while the host's edit controller listens, as the announcements are.
        const std::lock_guard<std::mutex> guard(processor.announcingLock);
        if (! processor.announcingPaused)
            processor.publishPosition(true);
    }

private:
    Norvane_looperAudioProcessor& processor;
};

Norvane_looperAudioProcessor::Norvane_looperAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "looperParams", createParameterLayout()),
      recorderSource(std::make_unique<RecorderAudioSource>(*this, getTotalNumInputChannels(), maxRecordingSeconds)),
      fileReaderSource(std::make_unique<FileReaderSource>(*this))
{
    bypass = dynamic_cast<juce::AudioParameterBool*>(apvts.getParameter(Looper::ParametersId::bypass));
    positionParameter = apvts.getParameter(Looper::ParametersId::position);
    for (const auto& id : listenedIds())
        apvts.addParameterListener(id, this);
    if (wrapperType == wrapperType_VST3)
        positionOutput = std::make_unique<PositionOutput>(*this);
    startTimer(40);
}

Norvane_looperAudioProcessor::~Norvane_looperAudioProcessor()
{
    positionOutput.reset();
    stopTimer();
    {
        const std::lock_guard<std::mutex> guard(announcingLock);  // a tick under way ends first
        announcingPaused = true;
    }
    for (const auto& id : listenedIds())
        apvts.removeParameterListener(id, this);
    recorderSource->waitForFileWork(60000); // a pending save still finds the recording
    recorderSource->releaseResources();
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
    layout.add(std::make_unique<PositionParameter>(juce::ParameterID{ParametersId::position, 1}, ParametersName::position,
                                               0, 28, 0));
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
    if (recorderSource->getReloadedSamples() > 0)
        announce(Looper::ParametersId::hasRecording, 1.0f);
    const std::lock_guard<std::mutex> guard(announcingLock);
    announcingPaused = false;
}

void Norvane_looperAudioProcessor::releaseResources()
{
    // A host deactivates the plug-in before it tears its edit controller down: from here until the
    // next prepareToPlay the timer announces nothing, and a tick under way has ended when this
    // returns. What is still to announce waits in its slot.
    const std::lock_guard<std::mutex> guard(announcingLock);
    announcingPaused = true;
}

void Norvane_looperAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int frames = buffer.getNumSamples();
    const int outputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int channel = getTotalNumInputChannels(); channel < outputs; ++channel)
        buffer.clear(channel, 0, frames);

    recorderSource->serviceRequests(); // resets and rewinds asked for since the last block
    if (bypass != nullptr && bypass->get())
        return;

    if (isRecording && ! isPlaying)
    {
        recorderSource->addSamples(buffer);
        return;
    }
    if (! isPlaying)
        return;

    recorderSource->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, frames));
    const float fraction = recorderSource->getCurrentPostition();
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
    if (xml == nullptr || ! isOwnState(*xml))
        return; // nothing decodes: every parameter stays as it is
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

bool Norvane_looperAudioProcessor::isOwnState(const juce::XmlElement& xml) const
{
    // The parameter tree as getStateInformation writes it: each entry that names one of the
    // parameters holds a number. Entries for parameters this version lacks are passed over.
    if (! xml.hasTagName(apvts.state.getType().toString()))
        return false;
    for (const auto* entry : xml.getChildIterator())
    {
        if (apvts.getParameter(entry->getStringAttribute("id")) == nullptr)
            continue;
        const auto text = entry->getStringAttribute("value").trim();
        const auto* start = text.toRawUTF8();
        char* end = nullptr;
        const double value = std::strtod(start, &end);
        if (text.isEmpty() || end == nullptr || *end != '\0' || ! std::isfinite(value))
            return false;
    }
    return true;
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

int Norvane_looperAudioProcessor::indexOf(const juce::String& parameterID) const
{
    if (auto* parameter = apvts.getParameter(parameterID))
        return parameter->getParameterIndex();
    return -1;
}

void Norvane_looperAudioProcessor::announce(const juce::String& parameterID, float value, Request after)
{
    const int index = indexOf(parameterID);
    if (index >= 0 && index < parameterCount)
        announcements[index] = encodeAnnouncement(value, after);
}

void Norvane_looperAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    using namespace Looper;
    // A host write stands over what the plug-in still meant to announce for that parameter. A
    // trigger's fall-back is announced all the same: hosts may hand an older value of their own
    // back to the plug-in, and must still learn that the action is over.
    if (! announcing && ! isTrigger(parameterID))
        if (const int index = indexOf(parameterID); index >= 0 && index < parameterCount)
            announcements[index] = 0;

    const bool on = newValue != 0.0f;
    if (parameterID == ParametersId::recording)
    {
        isRecording = on;
        if (on)
        {
            isPlaying = false;
            announce(ParametersId::hasRecording, 1.0f);
            announce(ParametersId::playing, 0.0f);
        }
    }
    else if (parameterID == ParametersId::saveFile && on)
    {
        announce(ParametersId::saveFile, 0.0f, recorderSource->requestSave());
    }
    else if (parameterID == ParametersId::playing)
    {
        isPlaying = on;
    }
    else if (parameterID == ParametersId::reset && on)
    {
        // The temp file is emptied only while there is a recording, counting one that is about
        // to be announced.
        const int index = indexOf(ParametersId::hasRecording);
        const auto pending = index >= 0 && index < parameterCount ? announcements[index].load() & 3u : 0u;
        const bool hasOne = pending != 0 ? pending == 2
                                         : getParameterValueWithParameterId(ParametersId::hasRecording) == 1.0f;
        const auto request = recorderSource->reset(hasOne);
        announce(ParametersId::reset, 0.0f, request);
        announce(ParametersId::hasRecording, 0.0f, request);
    }
    else if (parameterID == ParametersId::resetPlayHead && on)
    {
        announce(ParametersId::resetPlayHead, 0.0f, recorderSource->resetPlayhead());
    }
}

void Norvane_looperAudioProcessor::publishPosition(bool asOutput)
{
    // Cleared before the step is read: a step the audio thread publishes meanwhile is taken by the
    // next tick.
    if (positionParameter == nullptr || ! positionChanged.exchange(false))
        return;
    const float value = (float) playPosition / (float) positionSteps;
    positionParameter->setValue(value);
    if (asOutput)
        positionParameter->sendValueChangedMessageToListeners(value);
}

void Norvane_looperAudioProcessor::timerCallback()
{
    if (positionOutput == nullptr)
        publishPosition(false);
    const std::lock_guard<std::mutex> guard(announcingLock);
    if (announcingPaused)
        return;
    const auto& parameters = getParameters();
    for (int index = 0; index < parameterCount && index < parameters.size(); ++index)
    {
        auto slot = announcements[index].load();
        if ((slot & 3u) == 0 || ! recorderSource->isFinished(requestOf(slot)))
            continue;
        if (! announcements[index].compare_exchange_strong(slot, 0))
            continue; // replaced meanwhile: the next tick takes the newer value
        const float value = (slot & 3u) == 2 ? 1.0f : 0.0f;
        auto* parameter = parameters[index];
        if (parameter->getValue() == value && requestOf(slot).kind == Request::Kind::none)
            continue;
        announcing = true;
        parameter->setValueNotifyingHost(value);
        announcing = false;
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
    return recorderSource->waitForFileWork(timeoutMs);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Norvane_looperAudioProcessor();
}
